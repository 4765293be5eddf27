#include "cq/app/headless_shell.h"

#include "cq/app/context_menu.h"

#include "cq/app/doc_window.h"
#include "cq/app/headless_tool_windows.h"
#include "cq/gpu/gpu.h"
#include "cq/app/input_translate.h"
#include "cq/app/main_loop.h"
#include "quor/app/args.h"
#include "cq/app/window_records.h"

namespace cq::app {

HeadlessShell::HeadlessShell()
    : records_(std::make_unique<ShellRecords>()), toolWindows_(std::make_unique<HeadlessToolWindows>()) {}
HeadlessShell::~HeadlessShell() = default;

ShellRecords& HeadlessShell::records() { return *records_; }

ToolWindowPlatform* HeadlessShell::toolWindowPlatform() { return toolWindows_.get(); }

bool HeadlessShell::createWindow(DocWindow& window, bool) {
    records_->add(window);
    // A window never shown has no client area: the size asked for, else the
    // usual start size.
    const quor::QuorOptions& options = launchOptions();
    PixelSize size = graphicsStartSize(0, 0, 48);
    if (options.windowWidth > 0 && options.windowHeight > 0) size = PixelSize{options.windowWidth, options.windowHeight};
    float scale = 1.0f;
    if (!options.snapshot.dir.empty()) {
        // A snapshot run's pictures are the frame buffer itself: drawn at
        // their pixel size, the window's points times the snapshot's scale.
        scale = float(quor::snapshotScale(options.snapshot));
        size = PixelSize{options.snapshot.width, options.snapshot.height};
    }
    if (!startGraphics(window, [](int w, int h) { return cq::gpu::offscreenFrameBuffer(w, h); }, size.width, size.height, scale))
        return false;
    scheduleTick(1);
    return true;
}

void HeadlessShell::destroyWindow(DocWindow& window) { records_->remove(window); }

void HeadlessShell::setTitle(DocWindow& window, const std::string& title) {
    if (ShellRecords::of(window)) window.graphics->title = title;
}

void HeadlessShell::setCursor(DocWindow& window, int kind) {
    if (ShellRecord* r = ShellRecords::of(window)) r->cursor = kind;
}

void HeadlessShell::wake() {
    if (MainLoop* loop = mainLoop()) loop->wake();
}

void HeadlessShell::focusWindow(DocWindow& window) {
    if (ShellRecords::of(window)) setCurrentWindow(&window);
}

// No menu can be shown without a display: nothing is chosen, and the app
// hears so after the frame rather than waiting for a choice.
void HeadlessShell::showContextMenu(DocWindow& window, const ContextMenu&, float, float) {
    const int id = window.id;
    queueLater([id] { deliverContextChoice(id, 0); });
}

void HeadlessShell::toggleFullScreen(DocWindow& window) {
    if (ShellRecord* r = ShellRecords::of(window)) r->fullScreen = !r->fullScreen;
}

bool HeadlessShell::isFullScreen(DocWindow& window) {
    ShellRecord* r = ShellRecords::of(window);
    return r && r->fullScreen;
}

void HeadlessShell::quit(int code) {
    exitCode = code;
    if (MainLoop* loop = mainLoop()) loop->quit();
}

}  // namespace cq::app
