#pragma once
// A test suite whose tests share one nanovg context on the GPU, made once.

#include <gtest/gtest.h>

#include "cq/gpu/vg_context.h"

namespace quor::testing {

class VgSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
        vg_ = cq::gpu::createVgContext();
        ASSERT_NE(vg_, nullptr);
    }
    static void TearDownTestSuite() {
        cq::gpu::deleteVgContext(vg_);
        vg_ = nullptr;
    }

    static inline NVGcontext* vg_ = nullptr;
};

}  // namespace quor::testing
