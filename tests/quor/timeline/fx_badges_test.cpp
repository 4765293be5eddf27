// Effect badges of clips and headers: where a clip's badge answers, which
// tools and keys leave it alone, and what a click selects.
#include <gtest/gtest.h>

#include "dravkit/ui/key_event.h"
#include "pointer_fixture.h"
#include "quor/timeline/fx_badges.h"
#include "quor/timeline/header_layout.h"
#include "quor/timeline/track_headers.h"

namespace {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;
using paneltest::Pointer;

TEST(ItemTitle, NamesThenFileNamesOfClipsOnly) {
    ds::Item clip;
    clip.id = "i4";
    EXPECT_EQ(quor::itemTitle(clip), "i4");
    clip.clip.source.path = "/media/day one.mov";
    EXPECT_EQ(quor::itemTitle(clip), "i4 day one.mov");
    clip.name = "Opening";
    EXPECT_EQ(quor::itemTitle(clip), "i4 Opening");
    ds::Item title;
    title.id = "i5";
    title.kind = ds::ItemKind::title;
    title.clip.source.path = "/media/x.mov";
    EXPECT_EQ(quor::itemTitle(title), "i5");
    const quor::FxOwner owner = quor::clipFxOwner("i4");
    EXPECT_EQ(owner.kind, quor::FxOwner::clip);
    EXPECT_EQ(owner.id, "i4");
    EXPECT_EQ(quor::nativeFxNames({}), "");
    EXPECT_EQ(quor::nativeFxNames({{"u1", "no.such.effect", true, {}, {}}, {"u2", "other.one", true, {}, {}}}),
              "no.such.effect, other.one");
}

// The clip badge of the clip "a" (12 points wide from x 252), driven like
// the item painter drives it, one frame at a time.
struct Badges : Pointer {
    std::vector<std::pair<int, std::string>> revealed;
    void SetUp() override {
        Pointer::SetUp();
        use("a@100+12 b@200+100 | c@0+100 | d@0+100");
        frame.showEffectsOf = [this](const quor::FxOwner& owner, const char* why) {
            revealed.push_back({owner.kind, owner.id + " " + why});
        };
        drawPanel();
    }
    // The mark covers the whole clip: only the zone 4 points inside its ends answers.
    void badgeFrame(float x, bool press, bool release, std::uint32_t mods = 0) {
        input.pointerX = x;
        input.pointerY = 180;
        input.modifiers = mods;
        input.leftPressed = press;
        if (press) input.pressX = x, input.pressY = 180, input.leftDown = true;
        input.leftReleased = release;
        if (release) input.leftDown = false;
        ui.beginPanel(nullptr, &input, 0);
        timeline.badgeHint.clear();
        timeline.fxBadges.clear();
        const ds::Item& a = document.live.tracks[0].items[0];
        timeline.clipFxBadge(frame, a, {245, 174, 30, 14}, {152, 130, 1000, 58});
        timeline.handleFxBadgeClicks(frame);
        ui.endPanel();
        input.beginFrame();
    }
    void clickBadge(float x, std::uint32_t mods = 0) {
        badgeFrame(x, true, false, mods);
        badgeFrame(x, false, true, mods);
    }
};

TEST_F(Badges, NoCentreBeforeAFrameAndAZoneOnlyInsideTheEnds) {
    quor::Timeline fresh;
    float x = -1, y = -1;
    EXPECT_FALSE(fresh.fxBadgeCentre("a", x, y));
    EXPECT_EQ(x, -1);
    badgeFrame(0, false, false);
    ASSERT_TRUE(timeline.fxBadgeCentre("a", x, y));
    EXPECT_FLOAT_EQ(x, 258);  // 256 to 260
    EXPECT_FLOAT_EQ(y, 181);
    EXPECT_FALSE(timeline.fxBadgeCentre("b", x, y));

    const std::pair<float, bool> presses[] = {{253, false}, {255.5f, false}, {257, true}, {259.5f, true}, {262, false}};
    for (const auto& [px, answers] : presses) {
        timeline.selection.clear();
        clickBadge(px);
        EXPECT_EQ(timeline.selection.count("a"), answers ? 1u : 0u) << px;
    }
}

TEST_F(Badges, OtherToolsAndModifiersLeaveTheBadgeAlone) {
    struct Case {
        std::int32_t tool;
        std::uint32_t mods;
        bool zoomKey;
        bool answers;
    };
    const Case cases[] = {
        {0, 0, false, true},  {1, 0, false, true},  {3, 0, false, true},  {6, 0, false, true},
        {7, 0, false, true},  {4, 0, false, false}, {5, 0, false, false}, {8, 0, false, false},
        {9, 0, false, false}, {0, dravkit::ui::kShift, false, false},     {0, dravkit::ui::kAlt, false, false},
        {0, dravkit::ui::kCtrl, false, false},      {0, 0, true, false},
    };
    for (const Case& c : cases) {
        tools.tool = c.tool;
        frame.zoomHeld = c.zoomKey;
        timeline.selection.clear();
        badgeFrame(258, false, false, c.mods);
        EXPECT_EQ(timeline.badgeHint.empty(), !c.answers) << c.tool << " " << c.mods;
        clickBadge(258, c.mods);
        EXPECT_EQ(timeline.selection.count("a"), c.answers ? 1u : 0u) << c.tool << " " << c.mods;
    }
    EXPECT_EQ(timeline.badgeHint, "");
    tools.tool = 0;
    frame.zoomHeld = false;
    document.live.tracks[0].items[0].clip.nativeEffects.push_back({"u1", "no.such.effect", true, {}, {}});
    badgeFrame(258, false, false);
    EXPECT_EQ(timeline.badgeHint, "a: effects on (no.such.effect): click opens them in the inspector");
}

TEST_F(Badges, APressHeldKeepsAnsweringWhenAModifierComesDuringIt) {
    badgeFrame(258, true, false);
    EXPECT_EQ(timeline.fxBadgeHeld, "a");
    badgeFrame(258, false, true, dravkit::ui::kShift);
    EXPECT_EQ(timeline.selection, std::set<std::string>{"a"});
    EXPECT_EQ(timeline.fxBadgeHeld, "");
}

TEST_F(Badges, AClipBadgeSelectsThatClipAlone) {
    timeline.setSelection({"b", "c"}, "b");
    clickBadge(258);
    EXPECT_EQ(timeline.selection, std::set<std::string>{"a"});
    EXPECT_EQ(timeline.currentTrack, "t1");
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], (std::pair<int, std::string>{quor::FxOwner::clip, "a clip"}));
}

TEST_F(Badges, AHeaderBadgeClickEmptiesTheSelectionAndNamesTheTrack) {
    document.live.tracks[0].nativeEffects.push_back({"u1", "no.such.effect", true, {}, {}});
    timeline.setSelection({"b", "c"}, "b");
    drawPanel();
    const quor::TrackHeaderLayout l = quor::trackHeaderLayout({0, 130, 152, 58}, true, true);
    ASSERT_GT(l.fx.w, 0);
    at(l.fx.x + 8, l.fx.y + 9);
    EXPECT_EQ(hintOut, "T3: effects on (no.such.effect): click opens them in the inspector");
    press(l.fx.x + 8, l.fx.y + 9);
    release(l.fx.x + 8, l.fx.y + 9);
    EXPECT_TRUE(timeline.selection.empty());
    EXPECT_EQ(timeline.currentTrack, "t1");
    EXPECT_TRUE(logged("tracks: T3 selected (a click on its header's FX)"));
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], (std::pair<int, std::string>{quor::FxOwner::track, "t1 header"}));
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(timeline.gesture);
}

}  // namespace
