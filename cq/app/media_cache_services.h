#pragma once
// The functions a window's media cache works with: the media pool's and the
// sound decoders' description of a sound file.

#include "quor/library/media_cache.h"

struct NVGcontext;

namespace cq::app {

quor::MediaCache::Services mediaCacheServices(NVGcontext* vg);

}  // namespace cq::app
