#pragma once
// The viewer's decode worker of a window, attached to its compositor: the
// stopped viewer's pictures at the viewer's size come from it. The holder
// detaches the worker from the compositor before it stops it.

#include <functional>
#include <memory>

struct NVGcontext;

namespace quor {
class Compositor;
}

namespace cq::app {

// `wake` is called from the worker after each picture.
std::shared_ptr<void> attachViewerWorker(quor::Compositor& compositor, NVGcontext* vg, std::function<void()> wake);

}  // namespace cq::app
