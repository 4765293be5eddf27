#include "dravkit/host.h"
#include "dravkit/ui/menu.h"

#include <gtest/gtest.h>

namespace {

// Every test leaves the process-wide table empty again.
class Host : public testing::Test {
protected:
    void TearDown() override {
        dravkit::setPlatformHooks({});
        dravkit::localClipboard().clear();
    }
};

TEST_F(Host, EmptyHooksFallBack) {
    dravkit::wakeHost();
    dravkit::focusHostWindow();
    dravkit::setWindowTitle("t");
    dravkit::setCursor(0x36002);
    dravkit::noteUndoStep("Move");
    dravkit::noteDocumentOpened();
    EXPECT_EQ(dravkit::displayRefreshRate(), 60.0);
    EXPECT_FALSE(dravkit::callHook("window.new"));
    EXPECT_FALSE(dravkit::hasPluginPalettes());
    EXPECT_FALSE(dravkit::showContextMenu(dravkit::ui::Menu{}, 1, 2));
    EXPECT_TRUE(dravkit::menuBarEntries().empty());

    dravkit::setClipboardText("copied ✂");
    EXPECT_EQ(dravkit::clipboardText(), "copied ✂");

    std::string title = "stale";
    EXPECT_EQ(dravkit::findMenuCommand("File>Open", title), "");
    EXPECT_EQ(title, "");
    std::vector<std::string> commands{"stale"};
    dravkit::ui::Menu menu;
    EXPECT_FALSE(dravkit::menuBarMenu("File", 100, menu, commands));
    EXPECT_TRUE(commands.empty());
}

TEST_F(Host, InstalledHooksAnswer) {
    std::vector<std::string> calls;
    dravkit::PlatformHooks hooks;
    hooks.wake = [&] { calls.push_back("wake"); };
    hooks.setTitle = [&](const std::string& t) { calls.push_back("title " + t); };
    hooks.setCursor = [&](int c) { calls.push_back("cursor " + std::to_string(c)); };
    hooks.refreshRate = [] { return 144.0; };
    hooks.hostCommand = [](const std::string& c) { return c == "window.new"; };
    hooks.pluginPalettes = [] {};
    hooks.contextMenu = [&](const dravkit::ui::Menu& m, float x, float y) {
        calls.push_back(m.title + " at " + std::to_string(int(x)) + "," + std::to_string(int(y)));
        return true;
    };
    hooks.clipboardText = [] { return std::string("system"); };
    hooks.setClipboardText = [&](const std::string& t) { calls.push_back("clip " + t); };
    hooks.findMenuCommand = [](const std::string& path, std::string& title) {
        title = "Open…";
        return path == "File>Open" ? std::string("file.open") : std::string();
    };
    hooks.menuBarMenu = [](const std::string&, int firstId, dravkit::ui::Menu& menu,
                           std::vector<std::string>& commands) {
        menu.items.push_back({});
        menu.items.back().id = firstId;
        commands.push_back("file.open");
        return true;
    };
    hooks.menuBarEntries = [] {
        dravkit::ui::MenuBarEntry e;
        e.path = "File>Open";
        return std::vector<dravkit::ui::MenuBarEntry>{e};
    };
    dravkit::setPlatformHooks(std::move(hooks));

    dravkit::wakeHost();
    dravkit::setWindowTitle("Project");
    dravkit::setCursor(0x37003);
    dravkit::ui::Menu menu{"Clip", {}};
    EXPECT_TRUE(dravkit::showContextMenu(menu, 10, 20));
    dravkit::setClipboardText("text");
    EXPECT_EQ(calls, (std::vector<std::string>{"wake", "title Project", "cursor 225283",
                                               "Clip at 10,20", "clip text"}));
    EXPECT_TRUE(dravkit::localClipboard().empty());  // the host's clipboard took it
    EXPECT_EQ(dravkit::clipboardText(), "system");
    EXPECT_EQ(dravkit::displayRefreshRate(), 144.0);
    EXPECT_TRUE(dravkit::callHook("window.new"));
    EXPECT_FALSE(dravkit::callHook("other"));
    EXPECT_TRUE(dravkit::hasPluginPalettes());

    std::string title;
    EXPECT_EQ(dravkit::findMenuCommand("File>Open", title), "file.open");
    EXPECT_EQ(title, "Open…");
    std::vector<std::string> commands{"stale"};
    dravkit::ui::Menu bar;
    EXPECT_TRUE(dravkit::menuBarMenu("File", 500, bar, commands));
    EXPECT_EQ(commands, std::vector<std::string>{"file.open"});
    EXPECT_EQ(bar.items.at(0).id, 500);
    ASSERT_EQ(dravkit::menuBarEntries().size(), 1u);

    // A later table replaces every field: hooks left empty become empty.
    dravkit::PlatformHooks partial;
    partial.wake = [] {};
    dravkit::setPlatformHooks(std::move(partial));
    EXPECT_FALSE(dravkit::hasPluginPalettes());
    EXPECT_EQ(dravkit::displayRefreshRate(), 60.0);
}

TEST_F(Host, RefreshRateWithoutAPositiveAnswerIs60) {
    for (double answer : {0.0, -30.0, 59.94}) {
        dravkit::PlatformHooks hooks;
        hooks.refreshRate = [answer] { return answer; };
        dravkit::setPlatformHooks(std::move(hooks));
        EXPECT_EQ(dravkit::displayRefreshRate(), answer > 0 ? answer : 60.0) << answer;
    }
}

TEST(CursorNames, NameTheSystemAndAppCursors) {
    struct Case {
        int id;
        const char* name;
    } cases[] = {{0x36001, "arrow"},          {0x36002, "iBeam"},       {0x36003, "crosshair"},
                 {0x36004, "pointingHand"},   {0x36005, "resizeLeftRight"},
                 {0x36006, "resizeUpDown"},   {0x36007, "arrow"},       {0x36008, "arrow"},
                 {0x36009, "openHand"},       {0x3600A, "operationNotAllowed"},
                 {0x37001, "resizeLeft"},     {0x37002, "resizeRight"}, {0x37003, "slip"},
                 {0x37004, "slide"},          {0x37005, "dragCopy"},    {0x37006, "closedHand"},
                 {0x37007, "openHand"},       {0x37008, "zoomIn"},      {0x37009, "zoomOut"},
                 {0x3700A, "blade"},          {0x3700B, "roll"},        {0x3700C, "arrow"},
                 {0, "arrow"}};
    for (const auto& c : cases) EXPECT_STREQ(dravkit::cursorName(c.id), c.name) << std::hex << c.id;
}

}  // namespace
