#include "cq/app/doc_input.h"

#include <gtest/gtest.h>

namespace {

using cq::app::KeyDecision;
using cq::app::KeyState;
using cq::app::PhysicalKey;

TEST(ClickCounter, CountsQuickPressesAtOnePlace) {
    struct Press {
        double at;
        float x, y;
        int count;
    };
    // double-click time 0.4 s, distance 4 points
    const std::vector<Press> presses = {
        {0.0, 10, 10, 1}, {0.2, 10, 10, 2}, {0.4, 11, 9, 3}, {1.0, 11, 9, 1},   // a pause restarts
        {1.1, 21, 9, 1},  {1.2, 21, 13, 1},                                      // 10 and 4 points away
        {1.3, 21, 13, 2}, {1.75, 21, 13, 1},
    };
    cq::app::ClickCounter c;
    for (const auto& p : presses) EXPECT_EQ(c.press(p.at, p.x, p.y, 0.4, 4), p.count) << p.at;
}

class KeyRouting : public ::testing::Test {
protected:
    std::vector<cq::app::Shortcut> table = {
        {cq::app::parseShortcut("Ctrl+S"), "app:save"},
        {cq::app::parseShortcut("Ctrl+C"), "key:cmd+c"},
        {cq::app::parseShortcut("Alt+Shift+1"), "key:alt+shift+1"},
        {cq::app::parseShortcut("Ctrl+Alt+Q"), "app:quitish"},
        {cq::app::parseShortcut("Ctrl+Y"), "app:redo"},
    };
    KeyDecision down(int vk, int scan, KeyState s, bool repeat = false) {
        return cq::app::decideKeyDown(PhysicalKey{vk, scan, false}, repeat, s, table,
                                      [](char c) { return c == 'F'; });
    }
};

TEST_F(KeyRouting, Decisions) {
    struct Case {
        const char* what;
        int vk, scan;
        KeyState state;
        bool repeat;
        KeyDecision::Kind kind;
        const char* command;
        int keyCode;
        bool altUsed;
    } cases[] = {
        {"Ctrl+S runs its command", 'S', 31, {true}, false, KeyDecision::RunCommand, "app:save", -1, false},
        {"held Ctrl+S is taken, not run", 'S', 31, {true}, true, KeyDecision::Swallow, "", -1, false},
        {"Ctrl+C reaches the app", 'C', 46, {true}, false, KeyDecision::Deliver, "", 'C', false},
        {"Ctrl+Y runs redo", 'Y', 21, {true}, false, KeyDecision::RunCommand, "app:redo", -1, false},
        {"Alt+Shift+1 is an Alt chord", '1', 2, {false, true, true}, false, KeyDecision::RunCommand,
         "key:alt+shift+1", -1, true},
        {"Alt+F opens the File menu", 'F', 33, {false, true}, false, KeyDecision::LeaveToSystem, "", -1, false},
        {"Alt+G is a key for the app", 'G', 34, {false, true}, false, KeyDecision::Deliver, "", 'G', true},
        {"Alt+F4", 115, 62, {false, true}, false, KeyDecision::LeaveToSystem, "", -1, false},
        {"Alt+Space", 32, 57, {false, true}, false, KeyDecision::LeaveToSystem, "", -1, false},
        {"Alt alone", 18, 56, {false, true}, false, KeyDecision::LeaveToSystem, "", -1, false},
        {"AltGr+Q never runs a shortcut", 'Q', 16, {true, true, false, true}, false, KeyDecision::Deliver, "",
         'Q', true},
        {"Ctrl+Alt+Q does", 'Q', 16, {true, true}, false, KeyDecision::RunCommand, "app:quitish", -1, true},
        {"a key of no app code", 91, 91, {}, false, KeyDecision::LeaveToSystem, "", -1, false},
        {"plain S", 'S', 31, {}, false, KeyDecision::Deliver, "", 'S', false},
    };
    for (const auto& c : cases) {
        KeyDecision d = down(c.vk, c.scan, c.state, c.repeat);
        EXPECT_EQ(d.kind, c.kind) << c.what;
        EXPECT_EQ(d.command, c.command) << c.what;
        EXPECT_EQ(d.keyCode, c.keyCode) << c.what;
        EXPECT_EQ(d.altUsed, c.altUsed) << c.what;
    }
}

TEST_F(KeyRouting, AltReleaseIsTakenOnceAfterAnAltChord) {
    bool altUsed = down('1', 2, {false, true, true}).altUsed;
    EXPECT_TRUE(cq::app::keyUpTaken(18, altUsed));
    EXPECT_FALSE(cq::app::keyUpTaken(18, altUsed));
    EXPECT_TRUE(cq::app::keyUpTaken('S', altUsed));
}

}  // namespace
