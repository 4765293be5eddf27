// Conform to Beat Track and Cut at Beats as window commands: what they do to
// the timeline, their single undo step, their texts, and their refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "../app/app_test_support.h"
#include "../edit/notation.h"
#include "beats_support.h"
#include "window_support.h"
#include "quor/app/quor_app.h"

namespace {

namespace ds = dravkit::sequence;
using beatstest::evenBeats;
using beatstest::giveBeats;

// A window at 10 frames a second over the tracks; `grids` names the sounds
// used as the grid, each with a beat every second from its media's start.
std::unique_ptr<quor::QuorApp> window(apptest::FakeClock& clock, const std::string& tracks,
                                      std::vector<std::string> grids, std::size_t beats = 100) {
    auto app = beatstest::hiddenWindow(clock, tracks, {10, 1});
    ds::Sequence& s = app->document.live;
    for (ds::Track& t : s.tracks)
        for (ds::Item& item : t.items)
            if (std::find(grids.begin(), grids.end(), item.id) != grids.end()) {
                giveBeats(item, evenBeats(0, 1, beats), ("/m/" + item.id + ".wav").c_str());
                item.clip.beatSource = true;
                item.clip.beats.downbeatPhase = 0;
                item.clip.beats.beatsPerBar = 4;
            }
    return app;
}

std::string live(const quor::QuorApp& app) { return edittest::dump(app.document.live); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ConformToBeats, RunsOntoTheGridAsOneStep) {
    struct Case {
        const char* name;
        const char* tracks;
        std::vector<std::string> selection;
        int beats;
        std::size_t gridBeats;
        const char* after;
        std::vector<const char*> answerHas;
    } cases[] = {
        {"halfway starts on the later beat", "a@5+30 | snd:g@0+1000", {"a"}, 1, 100, "a@10+10 | snd:g@0+1000",
         {"1 clip(s) at 1 beat from", "(beat 2 of g) on ", ", 0 shorter than 1 beat, "}},
        {"past the grid's last beat its tempo carries on", "a@0+10 b@10+10 c@20+10 | snd:g@0+1000", {"a", "b", "c"},
         2, 5, "a@0+20 b@20+20 c@40+20 | snd:g@0+1000",
         {"3 clip(s) at 2 beats", "; 2 beat(s) past the grid's last one, its tempo carried on"}},
        {"two tracks: the run without a grid is named", "a@0+15 | b@300+15 | snd:g@0+100", {"a", "b"}, 2, 100,
         "a@0+20 | b@300+15 | snd:g@0+100", {"1 clip(s) at 2 beats", "; no beat grid under b"}},
    };
    for (const Case& c : cases) {
        apptest::FakeClock clock;
        auto app = window(clock, c.tracks, {"g"}, c.gridBeats);
        const std::string before = app->document.snapshot();
        app->timeline.selection = {c.selection.begin(), c.selection.end()};
        EXPECT_TRUE(app->canConformToBeats()) << c.name;
        const std::string answer = app->conformToBeats(c.beats, "test");
        EXPECT_EQ(answer.rfind("Conform to Beat Track: ", 0), 0u) << c.name << ": " << answer;
        for (const char* part : c.answerHas) EXPECT_TRUE(contains(answer, part)) << c.name << ": " << answer;
        EXPECT_EQ(live(*app), c.after) << c.name;
        ASSERT_EQ(app->document.undoSteps.size(), 1u) << c.name;
        EXPECT_EQ(app->document.lastStepLabel(),
                  c.beats == 1 ? "Conform to Beat Track (1 beat)" : "Conform to Beat Track (2 beats)");
        EXPECT_EQ(app->status.kind, 0);
        ASSERT_TRUE(app->undo("test"));
        EXPECT_EQ(app->document.snapshot(), before) << c.name;
    }
}

TEST(ConformToBeats, ShortMediaLeavesAGapAndIsCounted) {
    apptest::FakeClock clock;
    auto app = window(clock, "a@0+10 b@10+10 | snd:g@0+1000", {"g"});
    app->document.live.tracks[0].items[0].clip.source.path = "/m/short.mov";
    app->services.mediaDuration = [](const std::string& path, double& seconds) {
        if (path.find("short") == std::string::npos) return false;
        seconds = 1.5;  // 15 frames from its In
        return true;
    };
    app->timeline.selection = {"a", "b"};
    const std::string answer = app->conformToBeats(2, "test");
    EXPECT_TRUE(contains(answer, "1 shorter than 2 beats")) << answer;
    EXPECT_EQ(live(*app), "a@0+15 b@20+20 | snd:g@0+1000");
    EXPECT_EQ(app->status.text, "Conform to Beat Track: 2 clip(s) at 2 beats, 1 shorter (their media)");
}

TEST(ConformToBeats, AGridTheRippleMovesIsLeftOut) {
    apptest::FakeClock clock;
    // m has its own beats and follows the run on t1: as the run grows it moves, so its beats must not count.
    auto app = window(clock, "a@0+6 b@6+6 snd:m@12+30 | snd:g@0+1000", {"g", "m"});
    apptest::LogTap log("edit");
    app->timeline.selection = {"a", "b"};
    const std::string answer = app->conformToBeats(2, "test");
    EXPECT_TRUE(contains(answer, "2 clip(s) at 2 beats")) << answer;
    EXPECT_EQ(live(*app), "a@0+20 b@20+20 snd:m@40+30 | snd:g@0+1000");
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return contains(l, "the grid without m (the ripple moves them, their beats with them)");
    }));
}

TEST(ConformToBeats, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        const char* tracks;
        std::vector<std::string> selection;
        int beats;
        std::size_t gridBeats;
        const char* reason;
    } cases[] = {
        {"no beat", "a@0+10 | snd:g@0+100", {"a"}, 0, 100, "no beat"},
        {"an Auto Cadrell comes first", "a@0+10 cad:c@10+10 | snd:g@0+100", {"a", "c"}, 1, 100,
         "c is an Auto Cadrell: its clips follow its own cut (select plain clips)"},
        {"no video clip", "snd:s@0+10 | snd:g@0+100", {"s"}, 1, 100, "select the video clips first"},
        {"no grid at all", "a@0+10", {"a"}, 1, 100,
         "no beat grid under a (Analyse Beats on the sound first; Use as Grid on)"},
        {"a single beat is too few", "a@0+10 b@10+10 | snd:g@0+100", {"a", "b"}, 1, 1,
         "too few beats of the grid there"},
        // The run on the lower track is placed before the upper one refuses.
        {"the second run refuses", "a@0+10 x@10+10 c@20+10 | b@5+10 | snd:g@0+100", {"a", "b", "c"}, 1, 100,
         "x is between the selected clips on T3 (select clips in a row)"},
    };
    for (const Case& c : cases) {
        apptest::FakeClock clock;
        auto app = window(clock, c.tracks, {"g"}, c.gridBeats);
        const std::string before = app->document.snapshot();
        app->timeline.selection = {c.selection.begin(), c.selection.end()};
        EXPECT_EQ(app->conformToBeats(c.beats, "test"), c.reason) << c.name;
        EXPECT_EQ(app->document.snapshot(), before) << c.name;
        EXPECT_TRUE(app->document.undoSteps.empty()) << c.name;
        EXPECT_EQ(app->status.text, std::string("Conform to Beat Track: ") + c.reason) << c.name;
        EXPECT_EQ(app->status.kind, 1) << c.name;
    }
}

TEST(CutAtBeats, CutsAtTheGridsLines) {
    struct Case {
        const char* name;
        const char* tracks;
        bool downbeats;
        double division;
        bool keepPairs;
        const char* after;
        const char* summary;
    } cases[] = {
        {"lines on the edges are no cuts", "a@10+25 | snd:g@0+1000", false, 1, true,
         "a@10+10 i1@20+10/10 i2@30+5/20 | snd:g@0+1000", "1 clip(s) cut at 2 beats: 3 pieces (2 cut(s) made, pairs with them)"},
        {"downbeats on a half-beat grid", "a@0+90 | snd:g@0+1000", true, 0.5, true,
         "a@0+40 i1@40+40/40 i2@80+10/80 | snd:g@0+1000",
         "1 clip(s) cut at 2 downbeats: 3 pieces (2 cut(s) made, pairs with them)"},
        {"a division of 4", "a@0+90 | snd:g@0+1000", false, 4, true, "a@0+40 i1@40+40/40 i2@80+10/80 | snd:g@0+1000",
         "1 clip(s) cut at 2 grid lines: 3 pieces (2 cut(s) made, pairs with them)"},
        {"keep pairs cuts the linked sound with the clip", "a@0+25~L | snd:s@0+25~L | snd:g@0+1000", false, 1, true,
         "a@0+10~L i1@10+10/10~link-1 i3@20+5/20~link-2 | snd:s@0+10~L snd:i2@10+10/10~link-1 snd:i4@20+5/20~link-2 | "
         "snd:g@0+1000",
         "1 clip(s) cut at 2 beats: 3 pieces (4 cut(s) made, pairs with them)"},
        {"without keep pairs the sound stays whole", "a@0+25~L | snd:s@0+25~L | snd:g@0+1000", false, 1, false,
         "a@0+10~L i1@10+10/10~L i2@20+5/20~L | snd:s@0+25~L | snd:g@0+1000",
         "1 clip(s) cut at 2 beats: 3 pieces (2 cut(s) made, pairs left whole)"},
    };
    for (const Case& c : cases) {
        apptest::FakeClock clock;
        auto app = window(clock, c.tracks, {"g"});
        app->document.live.tracks.back().items[0].clip.beatDivision = c.division;
        app->controls.keepPairs = c.keepPairs;
        const std::string before = app->document.snapshot();
        app->timeline.selection = {"a"};
        EXPECT_EQ(app->cutAtBeats(c.downbeats, "test"), c.summary) << c.name;
        EXPECT_EQ(live(*app), c.after) << c.name;
        ASSERT_EQ(app->document.undoSteps.size(), 1u) << c.name;
        EXPECT_EQ(app->document.lastStepLabel(), c.downbeats ? "Cut at Downbeats" : "Cut at Beats");
        ASSERT_TRUE(app->undo("test"));
        EXPECT_EQ(app->document.snapshot(), before) << c.name;
    }
}

TEST(CutAtBeats, CoincidingLinesOfTwoSpansCutOnce) {
    apptest::FakeClock clock;
    // g1 and g2 meet at 50, where both have a beat.
    auto app = window(clock, "a@45+10 | snd:g1@0+50 snd:g2@50+50", {"g1", "g2"});
    app->timeline.selection = {"a"};
    EXPECT_EQ(app->cutAtBeats(false, "test"), "1 clip(s) cut at 1 beats: 2 pieces (1 cut(s) made, pairs with them)");
    EXPECT_EQ(live(*app), "a@45+5 i1@50+5/5 | snd:g1@0+50 snd:g2@50+50");
}

TEST(CutAtBeats, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        const char* tracks;
        bool downbeats;
        const char* reason;
        const char* status;
    } cases[] = {
        {"nothing selected", "snd:a@0+10 | snd:g@0+100", false, "no video clip selected",
         "Cut at Beats: select the video clips to cut first"},
        {"no grid", "a@0+10", false, "no beat grid under a (Analyse Beats on the sound first; Use as Grid on)",
         "Cut at Beats: no beat grid under a (Analyse Beats on the sound first; Use as Grid on)"},
        {"no line inside, downbeats keep the prefix", "a@11+8 | snd:g@0+100", true,
         "no downbeats inside the selected clips", "Cut at Beats: no downbeats inside the selected clips"},
        {"a locked track makes no step", "locked a@0+25 | snd:g@0+100", false, "T2 is locked",
         "Cut at Beats: T2 is locked"},
    };
    for (const Case& c : cases) {
        apptest::FakeClock clock;
        auto app = window(clock, c.tracks, {"g"});
        const std::string before = app->document.snapshot();
        app->timeline.selection = {"a"};
        EXPECT_EQ(app->cutAtBeats(c.downbeats, "test"), c.reason) << c.name;
        EXPECT_EQ(app->status.text, c.status) << c.name;
        EXPECT_EQ(app->status.kind, 1) << c.name;
        EXPECT_EQ(app->document.snapshot(), before) << c.name;
        EXPECT_TRUE(app->document.undoSteps.empty()) << c.name;
    }
}

TEST(BeatEdits, ReachedByCommandsKeysAndMenuRules) {
    apptest::FakeClock clock;
    auto app = window(clock, "a@5+30 | snd:g@0+1000", {"g"});
    EXPECT_FALSE(app->canConformToBeats());  // nothing selected
    app->timeline.selection = {"a"};
    EXPECT_EQ(app->command("conform.beats=x", "test"), "no beat");
    EXPECT_TRUE(contains(app->command("conform.beats=1", "test"), "1 clip(s) at 1 beat"));
    // a@10+10 now: its beats lie on its edges.
    EXPECT_EQ(app->command("key:alt+cmd+shift+b", "test"), "no beats inside the selected clips");
}

}  // namespace
