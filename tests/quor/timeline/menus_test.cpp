// The item and track header menus as shown, and their choices; the track
// actions with their reports and undo steps; Close This Gap.

#include <gtest/gtest.h>

#include "../edit/notation.h"
#include "dravkit/ui/menu.h"
#include "quor/cadrell/cadrell_items.h"
#include "panel_fixture.h"

namespace {

using edittest::dump;
using edittest::parse;

struct Menus : paneltest::Panel {
    std::optional<dravkit::ui::Menu> shown;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::function<void(quor::TimelineFrame&)> answer;

    void SetUp() override {
        Panel::SetUp();
        frame.showMenu = [this](const dravkit::ui::Menu& m, float, float) { shown = m; };
        frame.showMessage = [this](const std::string& text, bool held) {
            messages.push_back(text + (held ? " [held]" : ""));
        };
        frame.confirm = [this](const std::string& q, const std::string&, const std::string& button,
                               std::function<void(quor::TimelineFrame&)> action) {
            questions.push_back(q + " / " + button);
            answer = std::move(action);
        };
    }
    std::string text() const { return shown ? dravkit::ui::describeMenu(*shown) : "(none)"; }
    // The id of the first entry, submenus included, whose label begins with
    // the text; disabled entries too.
    static int idIn(const std::vector<dravkit::ui::MenuItem>& items, const std::string& label) {
        for (const auto& m : items) {
            if (m.label.rfind(label, 0) == 0 && m.id) return m.id;
            if (int id = idIn(m.submenu, label)) return id;
        }
        return 0;
    }
    int idOf(const std::string& label) const { return shown ? idIn(shown->items, label) : 0; }
    std::string trackMenu(const std::string& label, std::int64_t at = -1) {
        shown.reset();
        EXPECT_TRUE(timeline.openTrackMenuAt(frame, label, at, 0, 0));
        return text();
    }
    std::size_t steps() const { return document.undoSteps.size(); }
    std::string act(const std::string& trackId, int code) { return timeline.trackAction(frame, trackId, code, "a test", false); }
};

// Entries of the header menu of the track given, with the marks of the shown
// text: "[...]" disabled, a tick checked.
TEST_F(Menus, TrackHeaderMenuFollowsTheTrack) {
    use("a@0+10 | b@0+10 | ");
    EXPECT_EQ(trackMenu("T3"),
              "track header T3: Rename Track\u2026, |, Add FX Clip, |, New Track Above \u2325\u2318N, "
              "New Track Below \u2325\u21e7\u2318N, New Compound Track, |, \u2713 Shown, Solo, Mute, Lock, "
              "\u2713 Follow, Compound, |, Select All Clips in Track \u2325\u2318A, |, "
              "[Move Track Up \u2325\u21e7\u2318\u2191], Move Track Down \u2325\u21e7\u2318\u2193, |, Remove Track, "
              "Remove the Empty Tracks, |, Close Gaps \u2325\u2318G, |, Track Height \u25b8 (Small, \u2713 Medium, "
              "Large), [Hide Automation Lanes], [Collapse Automation Lanes]");
    EXPECT_EQ(timeline.menuTrackId, "t1");
    EXPECT_EQ(timeline.currentTrack, "t1");
    const std::pair<const char*, int> ids[] = {
        {"Rename Track", 53}, {"Add FX Clip", 11}, {"New Track Above", 1}, {"New Track Below", 2},
        {"New Compound Track", 51}, {"Shown", 55}, {"Solo", 56}, {"Mute", 57}, {"Lock", 58}, {"Follow", 59},
        {"Compound", 52}, {"Select All Clips in Track", 60}, {"Move Track Up", 6}, {"Move Track Down", 7},
        {"Remove Track", 8}, {"Remove the Empty Tracks", 9}, {"Close Gaps", 64}, {"Small", 61},
        {"Medium", 62}, {"Large", 63}};
    for (const auto& [path, id] : ids) EXPECT_EQ(idOf(path), id) << path;

    // The last track cannot move down; an empty one has nothing to select.
    const std::string last = trackMenu("T1");
    EXPECT_NE(last.find("[Select All Clips in Track"), std::string::npos);
    EXPECT_NE(last.find("Move Track Up \u2325\u21e7\u2318\u2191, [Move Track Down"), std::string::npos);
}

TEST_F(Menus, LockedCompoundAndSizedTracksDisableTheirEntries) {
    use("locked a@0+10 | compound b@0+10");
    document.live.tracks[0].height = 80;
    const std::string locked = trackMenu("T2");
    for (const char* off : {"[Add FX Clip]", "[Remove Track]", "[Close Gaps", "[Remove the Empty Tracks]"})
        EXPECT_NE(locked.find(off), std::string::npos) << off;
    for (const char* on : {"Move Track Down", "\u2713 Lock", "Small, Medium, Large"})
        EXPECT_NE(locked.find(on), std::string::npos) << on;
    EXPECT_EQ(locked.find("[Move Track Down"), std::string::npos);
    EXPECT_NE(trackMenu("T1").find("[Close Gaps"), std::string::npos);  // compound
    document.live.tracks[1].height = 116;
    EXPECT_NE(trackMenu("T1").find("Small, Medium, \u2713 Large"), std::string::npos);
}

TEST_F(Menus, LaneClickOffersCloseThisGapWhenItsTrialPasses) {
    use("a@10+10 c@40+10 | locked b@10+10");
    const struct {
        const char* label;
        std::int64_t at;
        const char* entry;
    } cases[] = {
        {"T2", 5, "Close This Gap, |"},      // before the first item
        {"T2", 25, "Close This Gap, |"},     // between two
        {"T2", 12, "[Close This Gap], |"},   // on an item
        {"T2", 60, "[Close This Gap], |"},   // after the last
        {"T1", 5, "[Close This Gap], |"},    // a locked track
        {"T2", -1, nullptr},                 // from the header
    };
    for (const auto& c : cases) {
        const std::string menu = trackMenu(c.label, c.at);
        if (c.entry)
            EXPECT_NE(menu.find(std::string("Rename Track\u2026, |, ") + c.entry), std::string::npos) << c.at;
        else
            EXPECT_EQ(menu.find("Close This Gap"), std::string::npos);
    }
    EXPECT_EQ(dump(document.live), "a@10+10 c@40+10 | locked b@10+10");
    trackMenu("T2", 25);
    timeline.menuChosen(frame, 54);
    EXPECT_EQ(dump(document.live), "a@10+10 c@20+10 | locked b@10+10");
    EXPECT_EQ(document.lastStepLabel(), "Close This Gap T2");
}

TEST_F(Menus, ItemMenuActsOnTheSelection) {
    use("a@0+10 b@10+10 | locked c@0+10 | title:t@0+10");
    document.live.findItem("a")->clip.source.path = "/m/a.mov";
    timeline.setSelection({"b"}, "b");
    ASSERT_TRUE(timeline.openItemMenu(frame, "a", 5, 5));
    EXPECT_EQ(timeline.selection, std::set<std::string>{"a"});  // an unselected item becomes the selection
    EXPECT_EQ(text(), "item a: Disable Clip M, [Mute], [Detach Audio \u2303\u21e7S], Select in Pool, "
                      "Group \u25b8 (\u2713 None, |, New Group\u2026), |, Remove \u232b, Remove and Close the Gap \u2326");
    const std::pair<const char*, int> ids[] = {{"Disable Clip", 301}, {"Mute", 303}, {"Detach Audio", 311},
                                               {"Select in Pool", 304}, {"None", 306},
                                               {"New Group", 307}, {"Remove", 309},
                                               {"Remove and Close the Gap", 310}};
    for (const auto& [path, id] : ids) EXPECT_EQ(idOf(path), id) << path;

    // A selected item keeps the whole selection; one of it on a locked track
    // disables both Remove entries.
    timeline.setSelection({"a", "c"}, "a");
    ASSERT_TRUE(timeline.openItemMenu(frame, "a", 5, 5));
    EXPECT_EQ(timeline.selection, (std::set<std::string>{"a", "c"}));
    EXPECT_NE(text().find("[Remove \u232b], [Remove and Close the Gap \u2326]"), std::string::npos);

    // Hold Positions keeps Remove but not its rippling twin.
    tools.holdPositions = true;
    timeline.setSelection({"t"}, "t");
    ASSERT_TRUE(timeline.openItemMenu(frame, "t", 5, 5));
    EXPECT_EQ(text(), "item t: Disable Clip M, [Mute], [Detach Audio \u2303\u21e7S], [Select in Pool], "
                      "Group \u25b8 (\u2713 None, |, New Group\u2026), |, Remove \u232b, "
                      "[Remove and Close the Gap \u2326]");
    EXPECT_FALSE(timeline.openItemMenu(frame, "gone", 5, 5));
}

TEST_F(Menus, GroupSubmenuListsAtMostAHundredGroups) {
    use("a@0+10 b@10+10");
    for (int i = 0; i < 120; ++i) {
        dravkit::sequence::SourceGroup g;
        g.id = "g" + std::to_string(i);
        g.name = "G" + std::to_string(i);
        g.color = "Red";
        document.live.sourceGroups.push_back(g);
    }
    document.live.tracks[0].items[0].group = "g3";
    document.live.tracks[0].items[1].group = "g3";
    timeline.setSelection({"a", "b"}, "a");
    ASSERT_TRUE(timeline.openItemMenu(frame, "a", 0, 0));
    const auto& group = shown->items[4];
    ASSERT_EQ(group.label, "Group");
    ASSERT_EQ(group.submenu.size(), 103u);  // 100 groups, None, a separator, New Group
    EXPECT_EQ(group.submenu[99].id, 999);
    EXPECT_TRUE(group.submenu[3].checked);
    EXPECT_EQ(group.submenu[3].colorTag, "Red");
    EXPECT_FALSE(group.submenu[100].checked);  // None

    document.live.tracks[0].items[1].group.clear();  // two different groups: none checked
    ASSERT_TRUE(timeline.openItemMenu(frame, "a", 0, 0));
    for (const auto& m : shown->items[4].submenu) EXPECT_FALSE(m.checked) << m.label;

    std::vector<std::string> grouped;
    frame.groupItems = [&](const std::string& id, bool isNew, const char*) {
        grouped.push_back(id + (isNew ? " new" : ""));
        return std::string();
    };
    for (int id : {903, 999, 307}) {
        ASSERT_TRUE(timeline.openItemMenu(frame, "a", 0, 0));
        timeline.menuChosen(frame, id);
    }
    timeline.menuChosen(frame, 903);  // chosen once only
    EXPECT_EQ(grouped, (std::vector<std::string>{"g3", "g99", " new"}));
}

TEST_F(Menus, CadrellItemOffersCutToAndRefusesExplodeWithoutSources) {
    use("cad:k@10+50 | snd:s@0+30 | snd:late@60+10");
    timeline.setSelection({}, "");
    ASSERT_TRUE(timeline.openItemMenu(frame, "k", 0, 0));
    const std::string menu = text();
    EXPECT_NE(menu.find("Cut To \u25b8 (T2 \u00b7 s, |, The Mix of T2, [The Mix of T1]), [Explode Cadrell], "
                        "Cadrell Settings\u2026, |"),
              std::string::npos)
        << menu;
    EXPECT_EQ(timeline.cutToValues, (std::vector<std::string>{"s", "t2", "t3"}));
    EXPECT_EQ(idOf("The Mix of T2"), 401);
    timeline.menuChosen(frame, 401);
    EXPECT_EQ(document.live.findItem("k")->cadrell.audioRef, "t2");
    EXPECT_EQ(document.lastStepLabel(), "Cut k to t2");

    ASSERT_TRUE(timeline.openItemMenu(frame, "k", 0, 0));
    const std::size_t before = steps();
    timeline.menuChosen(frame, 300);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(messages.back(), "Explode: the Cadrell item's clips have no sources yet [held]");
}

TEST_F(Menus, ExplodeMakesAClipOfEachCutWithASource) {
    use("cad:k@10+50 | b@0+5");
    quor::CadrellItems runtime;
    auto result = std::make_shared<quor::CadrellResult>();
    result->state = quor::CadrellResult::kReady;
    result->songStart = 1.0;
    // The first cut begins before the item; the second is a blank; the last
    // ends at the item's end.
    result->clipSongStarts = {0.5, 1.5, 2.0, 2.5};
    result->unitsPerSecond = 100;
    result->pool = {{"/m/a.mov", "a", true}, {"/m/s.png", "s", false}};
    result->assignments = {{0, 50, false}, {0, 0, true}, {1, 900, false}, {0, 0, false}};
    result->looks[3].framing = 2;
    runtime.results["k"] = result;
    frame.cadrellItems = &runtime;

    EXPECT_FALSE(timeline.explode(frame, "k"));  // sources not assigned yet
    EXPECT_EQ(messages.back(), "Explode: the Cadrell item's clips have no sources yet [held]");
    result->sourcesState = quor::CadrellResult::kSourcesAssigned;
    ASSERT_TRUE(timeline.openItemMenu(frame, "k", 0, 0));
    EXPECT_NE(text().find(", Explode Cadrell, "), std::string::npos);
    timeline.menuChosen(frame, 300);
    // Cut edges round ties to even: -12.5 frames is -12, 37.5 is 38.
    EXPECT_EQ(dump(document.live), "i1@10+12/24 i2@35+13 i3@48+12 | b@0+5");
    EXPECT_EQ(document.lastStepLabel(), "Explode Cadrell k");
    EXPECT_EQ(document.live.findItem("i1")->clip.fit, "cover");
    EXPECT_EQ(document.live.findItem("i2")->clip.source.path, "/m/s.png");
    EXPECT_EQ(document.live.findItem("i3")->clip.fit, "height");
    EXPECT_EQ(messages.back(), "Cadrell exploded: 3 clips");
    EXPECT_TRUE(timeline.selection.empty());
}

TEST_F(Menus, ChoicesAfterTheirItemOrTrackWentDoNothing) {
    use("a@0+10 | b@0+10");
    std::string removed;
    frame.removeSelected = [&](bool ripple) { return removed = ripple ? "ripple" : "plain"; };
    ASSERT_TRUE(timeline.openItemMenu(frame, "a", 0, 0));
    document.live.tracks[0].items.clear();
    timeline.menuChosen(frame, 309);
    EXPECT_EQ(removed, "");
    ASSERT_TRUE(timeline.openItemMenu(frame, "b", 0, 0));
    timeline.menuChosen(frame, 310);
    EXPECT_EQ(removed, "ripple");

    trackMenu("T1");
    document.live.tracks.pop_back();
    timeline.menuChosen(frame, 1);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(document.live.tracks.size(), 1u);
}

TEST_F(Menus, TrackActionsReportWhatTheyDid) {
    const struct {
        const char* before;
        const char* track;
        int code;
        const char* report;
        const char* after;  // null: no step
    } cases[] = {
        {"a@0+10 | b@0+10 | c@0+10", "t2", 2, "a new track below T2: T2 (T2 before: T3 now)",
         "a@0+10 | b@0+10 |  | c@0+10"},
        {"a@0+10 | b@0+10", "t1", 1, "a new track above T2: T3", " | a@0+10 | b@0+10"},
        {"a@0+10 | b@0+10", "t1", 51, "a new compound track below T2: T2", "a@0+10 | compound | b@0+10"},
        {"a@0+10 | b@0+10", "t2", 6, "T1 moved up: now T2", "b@0+10 | a@0+10"},
        {"a@0+10 | b@0+10", "t1", 6, "", nullptr},
        {"a@0+10 | b@0+10", "t2", 7, "", nullptr},
        {"a@0+10", "t1", 62, "T1 is Medium already", nullptr},
        {"a@0+10", "t1", 61, "T1 Small: 36 points", "a@0+10"},
        {"a@0+10", "t1", 58, "Lock Track T1", "locked a@0+10"},
        {"locked a@0+10", "t1", 58, "Unlock Track T1", "a@0+10"},
        {"a@0+10", "t1", 59, "Follow off T1", "nofollow a@0+10"},
        {"a@0+10", "t1", 52, "T1 compound: no gaps (closed up)", "compound a@0+10"},
        {" | a@0+10 | ", "t1", 8, "T3 removed (empty)", "a@0+10 | "},
        {" | a@0+10 | locked ", "t2", 9, "1 empty track(s) removed (T1 kept: locked)", "a@0+10 | locked"},
        {"a@0+10 | locked ", "t1", 9, "", nullptr},
        {"a@0+10", "t1", 30, "", nullptr},
        {"a@0+10", "gone", 2, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " / " + std::to_string(c.code));
        use(c.before);
        document.undoSteps.clear();
        EXPECT_EQ(act(c.track, c.code), c.report);
        EXPECT_EQ(steps(), c.after ? 1u : 0u);
        if (c.after) EXPECT_EQ(dump(document.live), c.after);
    }
    use("a@0+10");
    document.live.tracks[0].height = 58;
    EXPECT_EQ(act("t1", 62), "T1 is Medium already");
    document.live.tracks[0].height = 36;
    EXPECT_EQ(act("t1", 62), "T1 Medium: 58 points");
    EXPECT_EQ(document.live.tracks[0].height, 0);
}

TEST_F(Menus, RemoveTrackAsksFirstWhenItHoldsClips) {
    use("a@0+10 b@20+10 | c@0+10");
    timeline.setSelection({"a", "c"}, "a");
    timeline.currentTrack = "t1";
    EXPECT_EQ(act("t1", 8), "Remove T2 and its 2 clips? asked");
    EXPECT_EQ(questions, std::vector<std::string>{"Remove T2 and its 2 clips? / Remove"});
    EXPECT_EQ(steps(), 0u);
    ASSERT_TRUE(answer);
    answer(frame);
    EXPECT_EQ(dump(document.live), "c@0+10");
    EXPECT_EQ(document.lastStepLabel(), "Remove Track T2 (2 clips)");
    EXPECT_EQ(messages.back(), "T2 removed with its 2 clip(s) (Cmd+Z: back)");
    EXPECT_EQ(timeline.selection, std::set<std::string>{"c"});
    EXPECT_EQ(timeline.anchorItem, "");
    EXPECT_EQ(timeline.currentTrack, "");

    use("a@0+10");
    questions.clear();
    EXPECT_EQ(act("t1", 8), "Remove T1 and its 1 clip? asked");
    answer(frame);  // after the track went, an answer finds nothing
    answer = nullptr;
    use("locked a@0+10");
    document.undoSteps.clear();
    EXPECT_EQ(act("t1", 8), "Remove Track: T1 is locked (unlock it first)");
    EXPECT_EQ(messages.back(), "Remove Track: T1 is locked (unlock it first) [held]");
    EXPECT_FALSE(answer);
    frame.confirm = nullptr;  // nobody to ask: removed at once
    use("a@0+10 | b@0+10");
    EXPECT_EQ(act("t2", 8), "T1 removed with its 1 clip(s) (Cmd+Z: back)");
    EXPECT_EQ(dump(document.live), "a@0+10");
}

TEST_F(Menus, SelectAllAndRenameTouchNoStep) {
    use("a@0+10 b@20+10 | c@0+10");
    timeline.editPoint = quor::Timeline::EditPoint{"a", "b", 10, 0};
    EXPECT_EQ(act("t1", 60), "2 clip(s) of T2 selected");
    EXPECT_EQ(timeline.selection, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(timeline.anchorItem, "a");
    EXPECT_EQ(timeline.currentTrack, "t1");
    EXPECT_FALSE(timeline.editPoint);
    EXPECT_EQ(act("t1", 53), "Rename Track...: T2's name edited in its header");
    EXPECT_EQ(timeline.renameTrackId, "t1");
    EXPECT_TRUE(timeline.renaming);
    EXPECT_EQ(steps(), 0u);

    // Renaming scrolls the rows just far enough to show the track's header.
    use("a@0+10 | b@0+10 | c@0+10");
    timeline.rowsHeight = 60;
    timeline.scrollY = 0;
    act("t3", 53);
    EXPECT_EQ(timeline.scrollY, 2 * 60 + 58 - 60 + 4);
    act("t1", 53);
    EXPECT_EQ(timeline.scrollY, 0);
}

TEST_F(Menus, CloseThisGap) {
    const struct {
        const char* before;
        std::int64_t at;
        const char* report;
        const char* after;  // null: refused, unchanged
    } cases[] = {
        {"a@10+10 b@30+5 | c@40+5", 3, "Close This Gap: 10 frame(s) on T2, the items after it moved left",
         "a@0+10 b@20+5 | c@40+5"},
        {"a@10+10 b@30+5", 20, "Close This Gap: 10 frame(s) on T1, the items after it moved left", "a@10+10 b@20+5"},
        {"a@10+10 b@30+5", 10, "Close This Gap: an item is there, no gap", nullptr},
        {"a@10+10 b@30+5", 35, "Close This Gap: no item after it there: no gap", nullptr},
        {"locked a@10+10", 3, "Close This Gap: T1 is locked", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        use(c.before);
        document.undoSteps.clear();
        messages.clear();
        EXPECT_EQ(timeline.closeGapAt(frame, "t1", c.at, "a test"), c.report);
        EXPECT_EQ(dump(document.live), c.after ? c.after : c.before);
        EXPECT_EQ(steps(), c.after ? 1u : 0u);
        EXPECT_EQ(messages, c.after ? std::vector<std::string>{} : std::vector<std::string>{std::string(c.report) + " [held]"});
    }
    EXPECT_EQ(timeline.closeGapAt(frame, "gone", 3, "a test"), "no track");
}

}  // namespace
