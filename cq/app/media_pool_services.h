#pragma once
// The functions a window's media pools work with: the media decoders, the
// gyro summary, images in the window's vector context and the memory
// watchdog's hold.

#include "cadrell/media_pool.h"

struct NVGcontext;

namespace cq::app {

// Stills through the still reader, movies through the media probe and the
// frame at a time; the gyro summary stays zero.
cadrell::MediaPool::Services mediaPoolServices(NVGcontext* vg);

}  // namespace cq::app
