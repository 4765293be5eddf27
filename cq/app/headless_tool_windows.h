#pragma once
// Tool windows of the headless shell: a frame rectangle in the document's
// client pixels and an offscreen body, so the sync, presenting and snapshots
// work in scripted runs. Tests move and resize frames through it.

#include <memory>
#include <string>
#include <vector>

#include "cq/app/tool_windows.h"

namespace cq::app {

struct HeadlessFrame {
    ToolRect rect;
    bool visible = true;
    std::string title;
    int raises = 0;
    int menus = 0;  // context menus shown over the body
};

class HeadlessToolWindows final : public ToolWindowPlatform {
public:
    bool createFrame(ToolWindow& window, const ToolRect& rect, std::string& error) override;
    void destroyFrame(ToolWindow& window) override;
    void setTitle(ToolWindow& window, const std::string& title) override;
    void hide(ToolWindow& window) override;
    void raise(ToolWindow& window) override;
    ToolRect frameRect(const ToolWindow& window) override;
    void setFrameRect(ToolWindow& window, const ToolRect& rect) override;
    gpu::Target* makeSwapChain(ToolWindow& window, int width, int height) override;
    ToolRect workArea(const DocWindow& document) override;
    bool showContextMenu(ToolWindow& window, const ContextMenu& menu, float x, float y) override;

    static HeadlessFrame* frameOf(const ToolWindow& window);

private:
    std::vector<std::unique_ptr<HeadlessFrame>> frames_;
};

}  // namespace cq::app
