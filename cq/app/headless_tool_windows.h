#pragma once
// Tool windows of the headless shell: a frame rectangle in the document's
// client pixels and an offscreen body, so the sync, presenting and snapshots
// work in scripted runs. Tests move and resize frames through it.

#include <memory>
#include <string>
#include <vector>

#include "cq/app/shell.h"
#include "cq/app/tool_windows.h"

namespace cq::app {

struct HeadlessFrame {
    ToolRect rect;
    bool visible = true;
    std::string title;
    int raises = 0;
    int menus = 0;  // context menus shown over the body
    bool enabled = true;
    bool above = false;  // kept above other windows (full screen)
    std::vector<ContextItem> popup;  // the last popup menu shown
    PopupAnchor popupAt;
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
    std::vector<DisplayInfo> displays() override { return displayList; }
    void placeVideoWindow(ToolWindow& window, const DisplayInfo* display, int clientWidth, int clientHeight) override;
    // Records the menu and answers `nextChoice` at once, as a user would.
    bool popupMenu(ToolWindow& window, const std::vector<ContextItem>& items, const PopupAnchor& anchor,
                   std::function<void(int)> chosen) override;
    void setEnabled(ToolWindow& window, bool enabled) override;
    void setDocumentClosable(DocWindow&, bool closable) override { documentClosable = closable; }

    std::vector<DisplayInfo> displayList;  // none unless a test sets some
    int nextChoice = 0;
    bool documentClosable = true;

    static HeadlessFrame* frameOf(const ToolWindow& window);

private:
    std::vector<std::unique_ptr<HeadlessFrame>> frames_;
};

}  // namespace cq::app
