#pragma once
// The export tests' render queue: the shared fake, without the process's
// queue and its threads.

#include "tests/quor/compositor/render_jobs_fake.h"

namespace quor::testing {

using FakeRenderQueue = test::FakeRenderJobs;

}  // namespace quor::testing
