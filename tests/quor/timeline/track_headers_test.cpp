// Track headers: where their controls lie, what a click on a switch, the
// drag area, the grip and the rename field commits or begins, and the log
// of the headers' order.
#include <gtest/gtest.h>

#include <algorithm>

#include "dravkit/ui/key_event.h"
#include "dravkit/ui/menu.h"
#include "pointer_fixture.h"
#include "quor/timeline/header_layout.h"
#include "quor/timeline/track_headers.h"

namespace {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;
using paneltest::Pointer;

TEST(TrackHeaderLayout, GapsEndsAndTheAutomationSwitch) {
    struct Case {
        bool effect, sound;
        float gaps[3];  // enable-solo, solo-mute, mute-next
        float rowEnd, automationX;
    };
    const Case cases[] = {
        {true, true, {1, 1, 1}, 141, 29},
        {true, false, {2, 2, 2}, 148, 32},
        {false, true, {2, 2, 2}, 141, 39},
        {false, false, {6, 2, 6}, 148, 39},
    };
    for (const Case& c : cases) {
        const quor::TrackHeaderLayout l = quor::trackHeaderLayout({0, 130, 152, 58}, c.effect, c.sound);
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " sound " << c.sound);
        EXPECT_EQ(l.solo.x - l.enable.right(), c.gaps[0]);
        EXPECT_EQ(l.mute.x - l.solo.right(), c.gaps[1]);
        EXPECT_EQ((c.effect ? l.fx.x : l.lock.x) - l.mute.right(), c.gaps[2]);
        if (c.effect) {
            EXPECT_EQ(l.lock.x - l.fx.right(), c.gaps[2]);
        }
        EXPECT_EQ(l.lock.right(), c.rowEnd);  // 4 from the edge, or 2 before the meter
        EXPECT_EQ(l.automation.x, c.automationX);
        EXPECT_EQ(l.meter.w, c.sound ? 6 : 0);
        if (c.sound) {
            EXPECT_EQ(l.meter.right(), 149);
        }
        EXPECT_EQ(l.enable.y, 150);
    }
}

TEST(TrackHeaderTests, EffectsSoundAndSilence) {
    ds::Sequence s = edittest::parse("a@0+10 | title:b@0+10 | snd:c@0+10");
    EXPECT_TRUE(quor::trackHasSound(s.tracks[0]));
    EXPECT_FALSE(quor::trackHasSound(s.tracks[1]));
    s.tracks[0].items[0].clip.sound = false;
    EXPECT_FALSE(quor::trackHasSound(s.tracks[0]));

    ds::Track& t = s.tracks[1];
    EXPECT_FALSE(quor::trackEffectOn(t));
    t.nativeEffects.push_back({"u1", "blur.soft", false, {}, {}});
    EXPECT_FALSE(quor::trackEffectOn(t));
    t.nativeEffects[0].enabled = true;
    EXPECT_TRUE(quor::trackEffectOn(t));
    t.nativeEffects.clear();
    ds::Json plugin = ds::Json::makeObject();
    plugin.set("plugin", ds::Json::makeString("com.glow"));
    t.effects = ds::Json::makeObject();
    t.effects.set("stack", ds::Json::makeArray()).push(plugin);
    EXPECT_TRUE(quor::trackEffectOn(t));
    t.effects.set("off", ds::Json::makeBool(true));
    EXPECT_FALSE(quor::trackEffectOn(t));
    ds::Json gain = ds::Json::makeObject();
    gain.set("fx", ds::Json::makeString("gain"));
    gain.set("off", ds::Json::makeBool(true));
    t.audioEffects = ds::Json::makeArray();
    t.audioEffects.push(gain);
    EXPECT_FALSE(quor::trackEffectOn(t));
    t.audioEffects.elements[0].erase("off");
    EXPECT_TRUE(quor::trackEffectOn(t));

    // Solo on the middle track: the others are left out; a muted solo is silent.
    s.tracks[1].solo = true;
    EXPECT_TRUE(quor::trackSilenced(s, s.tracks[0]));
    EXPECT_FALSE(quor::trackSilenced(s, s.tracks[1]));
    s.tracks[1].mute = true;
    EXPECT_TRUE(quor::trackSilenced(s, s.tracks[1]));
}

// Rows of 58 points from y 130: the top track's header is {0, 130, 152, 58}.
struct Headers : Pointer {
    quor::TrackHeaderLayout layoutOf(int row) {
        const ds::Track& t = document.live.tracks[std::size_t(row)];
        return quor::trackHeaderLayout({0, 130 + 60 * float(row), 152, 58}, quor::trackEffectOn(t),
                                       quor::trackHasSound(t));
    }
    static float cx(const Rect& r) { return r.x + r.w / 2; }
    static float cy(const Rect& r) { return r.y + r.h / 2; }
    void click(const Rect& r) {
        press(cx(r), cy(r));
        release(cx(r), cy(r));
    }
    void doublePress(float x, float y) {
        input.leftDown = input.leftPressed = true;
        input.pressX = x;
        input.pressY = y;
        input.clickCount = 2;
        at(x, y);
    }
    void key(std::int32_t code, std::uint32_t mods = 0) {
        dravkit::ui::KeyEvent ev;
        ev.key = code;
        ev.modifiers = mods;
        input.keyEvents.push_back(ev);
        drawPanel();
    }
    void type(const std::string& text) {
        input.typedText = text;
        drawPanel();
    }
    std::size_t count(const std::string& part) {
        return std::size_t(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
};

TEST_F(Headers, ASwitchClickMakesOneStepNamedLikeTheMenuEntry) {
    use("a@0+100 | b@0+100");
    drawPanel();
    const quor::TrackHeaderLayout l = layoutOf(0);
    const std::pair<Rect, const char*> cases[] = {
        {l.mute, "Mute T2"}, {l.solo, "Solo T2"}, {l.enable, "Disable Track T2"}, {l.lock, "Lock Track T2"},
        {l.mute, "Unmute T2"}};
    std::vector<std::string> expected;
    for (const auto& [r, label] : cases) {
        click(r);
        expected.push_back(label);
        EXPECT_EQ(steps(), expected);
    }
    const ds::Track& t = document.live.tracks[0];
    EXPECT_TRUE(t.solo && !t.enabled && t.locked && !t.mute);
    EXPECT_FALSE(timeline.gesture);  // a switch starts no move
}

TEST_F(Headers, APressReleasedElsewhereCommitsNothing) {
    use("a@0+100 | b@0+100");
    drawPanel();
    const Rect mute = layoutOf(1).mute;
    press(cx(mute), cy(mute));
    at(cx(mute) + 40, cy(mute));
    release(cx(mute) + 40, cy(mute));
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(document.live.tracks[1].mute);
}

TEST_F(Headers, TheDragAreaAndTheGripHandOverTheirGestures) {
    use("a@0+100 | b@0+100");
    drawPanel();
    struct Case {
        float x, y;
        std::int32_t kind;
        const char* description;
    };
    const Rect label = layoutOf(0).label;
    const Case cases[] = {
        {20, 135, quor::Timeline::kGestureTrack, "track T2"},
        {cx(label), cy(label), quor::Timeline::kGestureTrack, "track T2, by its name"},
        {60, 189, quor::Timeline::kGestureTrackHeight, "the height of T2"},
        {60, 247, quor::Timeline::kGestureTrackHeight, "the height of T1"},
    };
    for (const Case& c : cases) {
        press(c.x, c.y);
        ASSERT_TRUE(timeline.gesture) << c.description;
        EXPECT_EQ(timeline.gesture->kind, c.kind);
        EXPECT_EQ(timeline.gesture->description, c.description);
        EXPECT_EQ(timeline.dragMode, 4);
        release(c.x, c.y);
        EXPECT_FALSE(timeline.gesture);
        EXPECT_EQ(timeline.dragMode, 0);
    }
    EXPECT_TRUE(logged("tracks: T2 selected (a click on its header)"));
    EXPECT_EQ(timeline.currentTrack, "t1");
    EXPECT_TRUE(steps().empty());
}

TEST_F(Headers, ADoubleClickOnTheGripGivesTheDefaultHeight) {
    use("a@0+100 | b@0+100");
    document.live.tracks[0].height = 80;
    drawPanel();
    const float grip = 130 + 80 + 1;
    press(60, grip);
    release(60, grip);
    doublePress(60, grip);
    release(60, grip);
    EXPECT_EQ(steps(), std::vector<std::string>{"Track Height Medium T2"});
    EXPECT_EQ(document.live.tracks[0].height, 0);
    doublePress(60, 189);
    release(60, 189);
    EXPECT_EQ(steps().size(), 1u);  // at the default already
}

TEST_F(Headers, ARightPressOpensTheTrackMenuEvenDuringAGesture) {
    use("a@0+100 | b@0+100");
    std::string menuTitle;
    frame.showMenu = [&](const dravkit::ui::Menu& menu, float, float) { menuTitle = menu.title; };
    drawPanel();
    press(20, 135);  // the move begins
    ASSERT_TRUE(timeline.gesture);
    input.rightPressed = true;
    at(20, 200);
    EXPECT_EQ(menuTitle, "track header T1");
    EXPECT_EQ(timeline.menuTrackId, "t2");
    release(20, 200);
}

TEST_F(Headers, RenameCommitsOnceAbandonsOnEscAndStopsAt48Bytes) {
    use("a@0+100 | b@0+100");
    drawPanel();
    auto startRename = [&] {
        timeline.trackAction(frame, "t1", 53, "a test", false);
        drawPanel();
        ASSERT_EQ(ui.focusedId, quor::trackWidgetId(document.live.tracks[0], "name"));
        EXPECT_EQ(ui.editBuffer, document.live.tracks[0].name.empty() ? "Track 2" : document.live.tracks[0].name);
    };
    startRename();
    key(dravkit::ui::kKeyEnter);  // unchanged: no step
    EXPECT_TRUE(steps().empty());
    EXPECT_TRUE(timeline.renameTrackId.empty());

    startRename();
    key(dravkit::ui::kKeyBackspace);  // all selected: emptied
    key(dravkit::ui::kKeyEnter);      // still the default name
    EXPECT_TRUE(steps().empty());

    startRename();
    type("Zed");
    key(dravkit::ui::kKeyEscape);
    EXPECT_TRUE(steps().empty());
    EXPECT_TRUE(document.live.tracks[0].name.empty());
    EXPECT_TRUE(timeline.renameTrackId.empty());

    startRename();
    const Rect field = layoutOf(0).name;
    press(cx(field), cy(field));  // places the caret; the track does not move
    EXPECT_FALSE(timeline.gesture);
    release(cx(field), cy(field));
    key('A', dravkit::ui::kCtrl);
    type(std::string(60, 'n'));
    key(dravkit::ui::kKeyEnter);
    const std::string name(48, 'n');
    EXPECT_EQ(steps(), std::vector<std::string>{"Rename Track T2 \"" + name + "\""});
    EXPECT_EQ(document.live.tracks[0].name, name);
    EXPECT_TRUE(logged("tracks: T2 renamed \"" + name + "\" (Rename Track..., its header): T2 " + name));
}

TEST_F(Headers, TheOrderIsLoggedAgainAfterARenameNotAfterAHeight) {
    use("a@0+100 | b@0+100");
    drawPanel();
    EXPECT_TRUE(logged("tracks: the order top to bottom (label, id, row): T2 t1 y 130-188, T1 t2 y 190-248"));
    const std::string order = "the order top to bottom";
    ASSERT_EQ(count(order), 1u);
    timeline.trackAction(frame, "t2", 63, "a test", false);  // Large
    drawPanel();
    drawPanel();
    EXPECT_EQ(count(order), 1u);
    document.commitStep("rename", [](ds::Sequence& s) { s.tracks[0].name = "Dialogue"; });
    drawPanel();
    EXPECT_EQ(count(order), 2u);
    EXPECT_TRUE(logged("T2 t1 \"Dialogue\" over its switches y 130-188, T1 t2 y 190-306"));
}

TEST_F(Headers, HoverTextsNameTheControlUnderThePointer) {
    use("a@0+100 | b@0+100 | title:c@0+100");
    document.live.tracks[0].solo = true;
    document.live.tracks[1].name = "Music";
    drawPanel();
    const std::string meter =
        "'s peak meter: its sound after its effects, volume and pan, left and right, -60 to 0 dBFS (red at the top: 0 "
        "dBFS reached): ";
    struct Case {
        int row;
        const char* control;
        std::string text;
    };
    const Case cases[] = {
        {1, "label", "the name of T2 Music: drag it up or down, the track moves (a click selects it)"},
        {1, "ground", "the header of T2 Music: drag it up or down"},
        {0, "meter", "T3" + meter + "empty while stopped"},
        {1, "meter", "T2" + meter + "empty (soloed out)"},
        {2, "meter", "the header of T1: drag it up or down"},  // no sound, no meter
    };
    for (const Case& c : cases) {
        const quor::TrackHeaderLayout l = layoutOf(c.row);
        const Rect r = std::string(c.control) == "label" ? l.label
                       : std::string(c.control) == "meter" ? Rect{145, l.enable.y, 2, 18}
                                                           : Rect{4, l.enable.y - 12, 2, 2};
        at(cx(r), cy(r));
        EXPECT_EQ(hintOut, c.text) << c.row << " " << c.control;
    }
}

TEST(HeaderOrder, NamesShowOverTheSwitchesFrom45Points) {
    quor::Timeline timeline;
    ds::Sequence s = edittest::parse("a@0+1 | b@0+1 | c@0+1");
    s.tracks[0].name = "Tall";
    s.tracks[1].name = "Short";
    std::vector<std::string> lines;
    dravkit::setLogListener([&](const char*, const std::string& text, bool) { lines.push_back(text); });
    timeline.describeHeaders(s, {{&s.tracks[0], 100, 45}, {&s.tracks[1], 147, 44}, {&s.tracks[2], 193, 58}});
    timeline.describeHeaders(s, {{&s.tracks[0], 0, 80}, {&s.tracks[1], 82, 44}, {&s.tracks[2], 128, 58}});
    dravkit::setLogListener({});
    ASSERT_EQ(lines.size(), 1u);  // scrolling and heights alone log nothing
    EXPECT_EQ(lines[0],
              "the order top to bottom (label, id, row): T3 t1 \"Tall\" over its switches y 100-145, T2 t2 \"Short\" in "
              "its hint (too short) y 147-191, T1 t3 y 193-251");
}

}  // namespace
