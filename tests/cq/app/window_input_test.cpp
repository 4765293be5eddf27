// Keys, context-menu choices and drags reaching a window's app through the
// headless shell.
#include <gtest/gtest.h>

#include "cq/app/context_menu.h"
#include "cq/app/doc_input.h"
#include "cq/app/doc_window.h"
#include "cq/app/file_drops.h"
#include "cq/app/headless_shell.h"
#include "cq/app/main_loop.h"
#include "cq/app/window_records.h"
#include "tests/cq/app/headless_windows.h"

using namespace cq::app;

namespace {

class WindowInput : public cq::app::testing::HeadlessWindows {
protected:
    void SetUp() override {
        HeadlessWindows::SetUp();
        menuAccelerators() = {
            {parseShortcut("Ctrl+S"), "file.save"},
            {parseShortcut("Ctrl+C"), "key:cmd+c"},
            {parseShortcut("Q"), "tool.q"},
            {parseShortcut("Alt+Shift+1"), "key:alt+shift+1"},
        };
        window = openWindow("", true);
        ASSERT_NE(window, nullptr);
        id = recordId(window);
        log.events.clear();
    }
    void TearDown() override {
        menuAccelerators().clear();
        HeadlessWindows::TearDown();
    }
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& e : log.events)
            if (e.rfind("command ", 0) == 0) out.push_back(e.substr(8));
        return out;
    }

    DocWindow* window = nullptr;
    int id = 0;
};

// X key symbols, hardware key codes and modifier states.
constexpr unsigned kS = 0x73, kSCode = 39, kC = 0x63, kCCode = 54, kQ = 0x71, kQCode = 24;
constexpr unsigned kCtrl = 4, kAlt = 8, kShift = 1, kAltGr = 128;

TEST_F(WindowInput, AHeldShortcutRunsOnceAndEditKeysReachTheApp) {
    ShellRecords& r = shell.records();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.keyDown(id, kS, kSCode, kCtrl));
    EXPECT_TRUE(r.keyUp(id, kS, kSCode, kCtrl));
    EXPECT_EQ(commands(), std::vector<std::string>{"file.save"});
    EXPECT_TRUE(log.keys.empty());

    EXPECT_TRUE(r.keyDown(id, kC, kCCode, kCtrl));
    ASSERT_EQ(log.keys.size(), 1u);
    EXPECT_EQ(log.keys[0].key, 'C');
    EXPECT_EQ(log.keys[0].character, 'c');
    EXPECT_EQ(commands().size(), 1u);
}

TEST_F(WindowInput, AltGrNeverRunsAShortcut) {
    ShellRecords& r = shell.records();
    EXPECT_TRUE(r.keyDown(id, 0x40, kQCode, kAltGr));  // AltGr+Q types "@" on some layouts
    r.keyUp(id, 0x40, kQCode, kAltGr);
    EXPECT_TRUE(commands().empty());
    ASSERT_EQ(log.keys.size(), 1u);
    EXPECT_EQ(log.keys[0].key, 'Q');
    EXPECT_TRUE(r.keyDown(id, kQ, kQCode, 0));
    EXPECT_EQ(commands(), std::vector<std::string>{"tool.q"});
}

TEST_F(WindowInput, AltReleaseIsTakenOnlyAfterAnAltChord) {
    ShellRecords& r = shell.records();
    constexpr unsigned kAltSym = 0xffe9, kAltCode = 64;
    EXPECT_FALSE(r.keyDown(id, kAltSym, kAltCode, 0));
    EXPECT_FALSE(r.keyUp(id, kAltSym, kAltCode, kAlt));
    EXPECT_FALSE(r.keyDown(id, kAltSym, kAltCode, 0));
    EXPECT_TRUE(r.keyDown(id, 0x21, 10, kAlt | kShift));  // Alt+Shift+1
    EXPECT_EQ(commands(), std::vector<std::string>{"key:alt+shift+1"});
    EXPECT_TRUE(r.keyUp(id, kAltSym, kAltCode, kAlt | kShift));
    EXPECT_FALSE(r.keyUp(id, kAltSym, kAltCode, kAlt));
}

TEST_F(WindowInput, ContextMenuWithoutADisplayDeliversNothingChosenOnce) {
    ContextMenu menu;
    menu.items.push_back({"Cut", "Ctrl+X", 7, true, false, false, {}});
    shell.showContextMenu(*window, menu, 10, 10);
    tick();
    tick();
    int chosen = 0;
    for (const auto& e : log.events) chosen += e.rfind("chosen", 0) == 0;
    EXPECT_EQ(chosen, 1);
    EXPECT_NE(std::find(log.events.begin(), log.events.end(), "chosen 0"), log.events.end());
}

TEST(ContextMenus, ChoosableItemsAndOneDelivery) {
    struct Case {
        ContextItem item;
        bool choosable;
    } cases[] = {
        {{"Cut", "", 3, true, false, false, {}}, true},
        {{"Zero", "", 0, true, false, false, {}}, false},
        {{"Off", "", 4, false, false, false, {}}, false},
        {{"", "", 5, true, false, true, {}}, false},
        {{"Sub", "", 6, true, false, false, {{"Leaf", "", 9, true, false, false, {}}}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(contextItemChoosable(c.item), c.choosable) << c.item.label;

    ContextChoice choice;
    choice.choose(9);
    int id = -1;
    EXPECT_TRUE(choice.take(id));
    EXPECT_EQ(id, 9);
    EXPECT_FALSE(choice.take(id));
    ContextChoice dismissed;
    EXPECT_TRUE(dismissed.take(id));
    EXPECT_EQ(id, 0);
}

TEST(FileDrops, UriLists) {
    struct Case {
        const char* list;
        std::vector<std::string> paths;
    } cases[] = {
        {"file:///home/u/clip.mov\r\nfile:///home/u/My%20Song.wav\r\n", {"/home/u/clip.mov", "/home/u/My Song.wav"}},
        {"# a comment\nfile://localhost/tmp/a.png\n", {"/tmp/a.png"}},
        {"file://otherhost/tmp/a.png\nhttp://example.com/x.mov\n", {}},
        {"file:///tmp/%C3%A9t%C3%A9.mov", {"/tmp/\xC3\xA9t\xC3\xA9.mov"}},
        {"file:///tmp/a%00b.mov\nfile:/tmp/b.mov\n", {"/tmp/b.mov"}},
        {"FILE:///tmp/100%.mov\n\n", {"/tmp/100%.mov"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(pathsFromUriList(c.list), c.paths) << c.list;
    // A zero byte written as it is is refused as an escaped one is.
    const char raw[] = "file:///tmp/a\0b.mov\nfile:///tmp/c.mov\n";
    EXPECT_EQ(pathsFromUriList(std::string_view(raw, sizeof raw - 1)), std::vector<std::string>{"/tmp/c.mov"});
}

TEST(FileDrops, ADragsSteps) {
    using S = DropTarget::Step;
    DropTarget t;
    EXPECT_EQ(t.motion(false, 1, 1), S::Refuse);  // text only: no copy cursor
    EXPECT_EQ(t.motion(true, 2, 3), S::RequestData);
    EXPECT_EQ(t.motion(true, 4, 5), S::Wait);
    EXPECT_EQ(t.received({"/a.mov"}), S::Hover);
    EXPECT_EQ(t.motion(true, 6, 7), S::Hover);
    EXPECT_EQ(t.x(), 6);
    // The drag leaves before the drop; the drop asks for the list again.
    t.leave();
    EXPECT_EQ(t.received({"/late.mov"}), S::Nothing);
    EXPECT_EQ(t.drop(8, 9), S::RequestData);
    EXPECT_EQ(t.received({"/a.mov", "/b.mov"}), S::Drop);
    EXPECT_EQ(t.takePaths(), (std::vector<std::string>{"/a.mov", "/b.mov"}));
    EXPECT_EQ(t.x(), 8);
    EXPECT_EQ(t.y(), 9);
    EXPECT_EQ(t.drop(1, 1), S::RequestData);
    EXPECT_EQ(t.received({}), S::Nothing);
}

TEST_F(WindowInput, DragsAndDropsReachTheAppInPoints) {
    window->resize(window->pixelWidth, window->pixelHeight, 2.0f);
    window->dragHover({}, 10, 10);
    window->drop({}, 10, 10);
    EXPECT_TRUE(log.events.empty());
    window->dragHover({"/a.mov"}, 10, 20);
    window->dragLeft();
    window->drop({"/a.mov", "/b.mov"}, 30, 40);
    EXPECT_EQ(log.events, (std::vector<std::string>{"hover 1 5 10", "drag left", "drop 2 15 20"}));
}

}  // namespace
