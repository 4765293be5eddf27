#pragma once
// The functions the viewer's decode worker works with: the movie frame at a
// time, the still reader and images in the window's vector context.

#include "quor/viewer/viewer_decode.h"

struct NVGcontext;

namespace cq::app {

quor::VideoWindowWorker::Services viewerDecodeServices(NVGcontext* vg);

}  // namespace cq::app
