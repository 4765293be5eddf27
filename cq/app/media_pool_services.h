#pragma once
// The functions a window's media pools work with: the media decoders, the
// gyro summary, images in the window's vector context and the memory
// watchdog's hold.

#include "cadrell/media_pool.h"

struct NVGcontext;

namespace cq::app {

// Until the decoders are part of this build, every opening and frame fails
// with "no decoder yet"; the gyro summary stays zero.
cadrell::MediaPool::Services mediaPoolServices(NVGcontext* vg);

}  // namespace cq::app
