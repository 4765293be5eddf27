// The Blade: what a hover shows, what a click cuts (linked items with Keep
// Pairs, the clicked item alone with Option), and the Option-click of the
// Select tool that cuts where an Option-drag copies.
#include <gtest/gtest.h>

#include "dravkit/ui/key_event.h"
#include "pointer_fixture.h"
#include "quor/app/cursor_kind.h"

namespace {

using paneltest::kX0;
using paneltest::rowMid;
constexpr uint32_t kOption = dravkit::ui::kModOption;
constexpr int kBladeTool = 5;

using Blade = paneltest::Pointer;

TEST_F(Blade, AClickCutsWhereTheHoverShowsTheBlade) {
    struct Case {
        const char* name;
        const char* before;
        float frameX;  // the pointer's frame
        uint32_t mods;
        bool keepPairs;
        const char* after;  // null: no cut and no step
        const char* logLine;
    };
    const Case cases[] = {
        {"inside", "a@0+100 b@100+50", 40, 0, true, "a@0+40 i1@40+60/40 b@100+50", "1 item(s) cut"},
        {"first frame", "a@0+100", 0, 0, true, nullptr, nullptr},
        {"snapped onto the start", "a@0+100", 3, 0, true, nullptr, nullptr},
        {"snapped onto the end", "a@0+100", 96, 0, true, nullptr, nullptr},
        {"linked pair", "a@0+100~L | snd:s@0+100~L", 40, 0, true,
         "a@0+40~L i1@40+60/40~link-1 | snd:s@0+40~L snd:i2@40+60/40~link-1", "2 item(s) cut"},
        {"pair, Option", "a@0+100~L | snd:s@0+100~L", 40, kOption, true, "a@0+40~L i1@40+60/40~L | snd:s@0+100~L",
         "1 item(s) cut"},
        {"pair, Keep Pairs off", "a@0+100~L | snd:s@0+100~L", 40, 0, false,
         "a@0+40~L i1@40+60/40~L | snd:s@0+100~L", "1 item(s) cut"},
        {"partner not spanning", "a@0+100~L | snd:s@50+100~L", 40, 0, true, "a@0+40~L i1@40+60/40~L | snd:s@50+100~L",
         "1 item(s) cut"},
        {"partner locked", "a@0+100~L | locked snd:s@0+100~L", 40, 0, true,
         "a@0+40~L i1@40+60/40~L | locked snd:s@0+100~L", "1 item(s) cut"},
        {"partner starting at the cut", "a@0+100~L | snd:s@40+100~L", 40, 0, true,
         "a@0+40~L i1@40+60/40~L | snd:s@40+100~L", "1 item(s) cut"},
        {"locked track", "locked a@0+100", 40, 0, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document = quor::Document();
        use(c.before);
        tools.tool = kBladeTool;
        tools.keepPairs = c.keepPairs;
        log.clear();
        const std::string before = text();
        const float x = kX0 + c.frameX;
        at(x, rowMid(0), c.mods);
        EXPECT_EQ(cursor == quor::kCursorBlade && hintOut == "cut, a", c.after != nullptr) << hintOut;
        press(x, rowMid(0), c.mods);
        release(x, rowMid(0), c.mods);
        if (!c.after) {
            EXPECT_EQ(text(), before);
            EXPECT_TRUE(steps().empty());
            continue;
        }
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(steps(), std::vector<std::string>{"Cut at 00:00:01:15"});
        EXPECT_TRUE(logged(std::string("edit: cut at 00:00:01:15 (frame 40): ") + c.logLine));
        EXPECT_FALSE(timeline.gesture.has_value());  // a Blade press never starts a move
    }
}

TEST_F(Blade, AnItemThatIsGoneIsNotCutAndMakesNoStep) {
    use("a@0+100");
    EXPECT_EQ(timeline.bladeCut(frame, "gone", 40, true), 0u);
    EXPECT_TRUE(steps().empty());
    EXPECT_TRUE(logged("cut at 00:00:01:15 (frame 40): 0 item(s) cut"));
}

// With the Select tool, an Option-click cuts once at the release; an
// Option-drag copies and leaves the clip whole.
TEST_F(Blade, OptionClickCutsAndOptionDragCopies) {
    use("a@0+100 | c@300+100");
    at(kX0 + 40, rowMid(0), kOption);
    EXPECT_EQ(cursor, quor::kCursorBlade);
    EXPECT_EQ(timeline.hint, "Option-click: the Blade's cut here; Option-drag: a copy");
    press(kX0 + 40, rowMid(0), kOption);
    EXPECT_EQ(hintOut, "cut, a (Option; a drag: a copy)");
    EXPECT_TRUE(steps().empty());  // the cut waits for the release
    release(kX0 + 41, rowMid(0), kOption);
    EXPECT_EQ(text(), "a@0+40 i1@40+60/40 | c@300+100");
    EXPECT_EQ(steps(), std::vector<std::string>{"Cut at 00:00:01:15"});
    at(kX0 + 41, rowMid(0));
    EXPECT_EQ(steps().size(), 1u);

    document = quor::Document();
    use("a@0+100 | c@300+100");
    drag(kX0 + 40, rowMid(0), kX0 + 190, rowMid(0), kOption);
    EXPECT_EQ(text(), "a@0+100 i1@150+100 | c@300+100");
    EXPECT_EQ(steps(), std::vector<std::string>{"Duplicate Clip"});
    EXPECT_FALSE(timeline.pendingBlade.has_value());
}

// A quick Option-press whose press point missed the clip starts no gesture:
// its blade is dropped, so a later plain click on the clip cuts nothing.
TEST_F(Blade, AnOptionPressThatStartedNoGestureLeavesNoCutBehind) {
    use("a@0+100 | c@300+100");
    input.leftDown = input.leftPressed = true;
    input.pressX = kX0 + 200;  // an empty place
    input.pressY = rowMid(0);
    input.clickCount = 1;
    at(kX0 + 40, rowMid(0), kOption);
    release(kX0 + 40, rowMid(0), kOption);
    press(kX0 + 40, rowMid(0));
    release(kX0 + 40, rowMid(0));
    EXPECT_EQ(text(), "a@0+100 | c@300+100");
    EXPECT_TRUE(steps().empty());
}

}  // namespace
