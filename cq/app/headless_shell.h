#pragma once
// The shell of scripted, hidden and off-screen runs: no toolkit and no
// display. Its windows are offscreen frame buffers on a surfaceless device.

#include <memory>

#include "cq/app/shell.h"

namespace cq::app {

class ShellRecords;
class HeadlessToolWindows;

class HeadlessShell final : public Shell {
public:
    HeadlessShell();
    ~HeadlessShell() override;

    const char* name() const override { return "headless"; }
    bool createWindow(DocWindow& window, bool hidden) override;
    void destroyWindow(DocWindow& window) override;
    void setTitle(DocWindow& window, const std::string& title) override;
    void setCursor(DocWindow& window, int cursorKind) override;
    void wake() override;
    void focusWindow(DocWindow& window) override;
    void showContextMenu(DocWindow& window, const ContextMenu& menu, float x, float y) override;
    void toggleFullScreen(DocWindow& window) override;
    bool isFullScreen(DocWindow& window) override;
    void minimize(DocWindow&) override {}
    void zoom(DocWindow&) override {}
    void* nativeWindow(DocWindow&) override { return nullptr; }
    void quit(int exitCode) override;
    ToolWindowPlatform* toolWindowPlatform() override;

    // The windows' records, through which tests deliver input.
    ShellRecords& records();

private:
    std::unique_ptr<ShellRecords> records_;
    std::unique_ptr<HeadlessToolWindows> toolWindows_;
};

}  // namespace cq::app
