#include "cq/app/headless_tool_windows.h"

#include "cq/app/context_menu.h"
#include "cq/app/doc_window.h"
#include "cq/gpu/gpu.h"

#include <algorithm>

namespace cq::app {

HeadlessFrame* HeadlessToolWindows::frameOf(const ToolWindow& window) {
    return static_cast<HeadlessFrame*>(window.frame);
}

bool HeadlessToolWindows::createFrame(ToolWindow& window, const ToolRect& rect, std::string&) {
    auto frame = std::make_unique<HeadlessFrame>();
    frame->rect = rect;
    frame->title = window.title;
    window.frame = frame.get();
    frames_.push_back(std::move(frame));
    return true;
}

void HeadlessToolWindows::destroyFrame(ToolWindow& window) {
    HeadlessFrame* f = frameOf(window);
    frames_.erase(std::remove_if(frames_.begin(), frames_.end(), [&](const auto& p) { return p.get() == f; }),
                  frames_.end());
    window.frame = nullptr;
}

void HeadlessToolWindows::setTitle(ToolWindow& window, const std::string& title) {
    if (HeadlessFrame* f = frameOf(window)) f->title = title;
}

void HeadlessToolWindows::hide(ToolWindow& window) {
    if (HeadlessFrame* f = frameOf(window)) f->visible = false;
}

void HeadlessToolWindows::raise(ToolWindow& window) {
    if (HeadlessFrame* f = frameOf(window)) ++f->raises;
}

ToolRect HeadlessToolWindows::frameRect(const ToolWindow& window) {
    HeadlessFrame* f = frameOf(window);
    return f ? f->rect : ToolRect{};
}

void HeadlessToolWindows::setFrameRect(ToolWindow& window, const ToolRect& rect) {
    if (HeadlessFrame* f = frameOf(window)) f->rect = rect;
}

gpu::Target* HeadlessToolWindows::makeSwapChain(ToolWindow&, int width, int height) {
    return gpu::offscreenFrameBuffer(width, height);
}

bool HeadlessToolWindows::showContextMenu(ToolWindow& window, const ContextMenu&, float, float) {
    HeadlessFrame* f = frameOf(window);
    if (!f || !window.document) return false;
    ++f->menus;
    // Nobody to choose: the document hears that nothing was, as with its own menus.
    const int id = window.document->id;
    queueLater([id] { deliverContextChoice(id, 0); });
    return true;
}

void HeadlessToolWindows::placeVideoWindow(ToolWindow& window, const DisplayInfo* display, int clientWidth,
                                           int clientHeight) {
    HeadlessFrame* f = frameOf(window);
    if (!f || !window.document) return;
    f->visible = true;
    f->above = display != nullptr;
    if (display) {
        f->rect = display->area;
        return;
    }
    const ToolRect work = workArea(*window.document);
    f->rect = ToolRect{work.x + (work.width - clientWidth) / 2, work.y + (work.height - clientHeight) / 2, clientWidth,
                       clientHeight};
}

bool HeadlessToolWindows::popupMenu(ToolWindow& window, const std::vector<ContextItem>& items,
                                    const PopupAnchor& anchor, std::function<void(int)> chosen) {
    HeadlessFrame* f = frameOf(window);
    if (!f) return false;
    f->popup = items;
    f->popupAt = anchor;
    if (chosen) chosen(nextChoice);
    return true;
}

void HeadlessToolWindows::setEnabled(ToolWindow& window, bool enabled) {
    if (HeadlessFrame* f = frameOf(window)) f->enabled = enabled;
}

ToolRect HeadlessToolWindows::workArea(const DocWindow& document) {
    // No display: the document's own area stands for it.
    return ToolRect{0, 0, document.pixelWidth, document.pixelHeight};
}

}  // namespace cq::app
