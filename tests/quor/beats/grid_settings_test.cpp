// The grid's settings as window commands: the division command and the
// sounds it chooses, Use as Grid with the timeline's automatic grid, and
// "--beat-grid".
#include <gtest/gtest.h>

#include <algorithm>

#include "beats_support.h"
#include "window_support.h"
#include "quor/app/quor_app.h"
#include "quor/beats/beat_grid.h"

namespace {

namespace ds = dravkit::sequence;
using beatstest::anyHas;
using beatstest::evenBeats;
using beatstest::giveBeats;

// Every line logged while it lives, as "tag: text".
struct AllLog {
    std::vector<std::string> lines;
    AllLog() {
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            lines.push_back(std::string(tag) + ": " + text);
        });
    }
    ~AllLog() { dravkit::setLogListener({}); }
};

// A window at 25 frames a second over the tracks; the ids in `analysed` get
// beats, those in `chosen` are also used as the grid.
struct Window {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;

    Window(const std::string& tracks, const std::vector<std::string>& analysed,
           const std::vector<std::string>& chosen = {}) {
        app = beatstest::hiddenWindow(clock, tracks, {25, 1});
        ds::Sequence& s = app->document.live;
        for (ds::Track& t : s.tracks)
            for (ds::Item& item : t.items) {
                item.clip.source.path = "/m/" + item.id + ".wav";
                const auto has = [&](const std::vector<std::string>& ids) {
                    return std::find(ids.begin(), ids.end(), item.id) != ids.end();
                };
                if (has(analysed)) giveBeats(item, evenBeats(0, 0.5, 40), item.clip.source.path.c_str());
                item.clip.beatSource = has(chosen);
            }
    }
    ds::Item& item(const std::string& id) { return *app->document.live.findItem(id); }
    std::size_t steps() const { return app->document.undoSteps.size(); }
    const ds::Json* autoMark() const { return app->document.live.state.find("beatGridAuto"); }
};

struct Preference {
    explicit Preference(bool on) { quor::setAutoBeatGrid(on); }
    ~Preference() { quor::setAutoBeatGrid(true); }
};

TEST(GridDivision, CommandSetsTheDivisionOfTheSelectedSounds) {
    struct Case {
        const char* command;
        double before;
        const char* answer;
        double after;
    } cases[] = {
        {"beatgrid.division=1/4", 1, "the grid of a: 4 lines a beat (was a line every beat)", 0.25},
        {"beatgrid.division=0.25", 1, "the grid of a: 4 lines a beat (was a line every beat)", 0.25},
        {"beatgrid.division=2/8", 48, "the grid of a: 4 lines a beat (was a line every 48 beats)", 0.25},
        {"beatgrid.division=3", 1, "no grid division 3", 1},
        {"beatgrid.division=1/0", 1, "no grid division 1/0", 1},
        {"beatgrid.division=", 1, "no grid division ", 1},
        {"beatgrid.division=2", 2, "the grid of a: a line every 2 beats already", 2},
    };
    for (const Case& c : cases) {
        Window w("snd:a@0+100", {"a"});
        w.item("a").clip.beatDivision = c.before;
        w.app->timeline.selection = {"a"};
        EXPECT_EQ(w.app->command(c.command, "test"), c.answer) << c.command;
        EXPECT_EQ(w.item("a").clip.beatDivision, c.after) << c.command;
        EXPECT_EQ(w.steps(), c.after != c.before ? 1u : 0u) << c.command;
    }
}

TEST(GridDivision, ADirectCallRefusesWhatNoClipCouldStore) {
    // A division outside the table would be saved and read back as 1.
    const std::pair<std::vector<std::string>, double> cases[] = {
        {{"a"}, 3}, {{"a"}, 0}, {{"a"}, -4}, {{"a"}, 96}, {{"nope"}, 2}};
    for (const auto& [ids, division] : cases) {
        Window w("snd:a@0+100", {"a"});
        const std::string answer = w.app->setBeatDivision(ids, division, "test");
        EXPECT_TRUE(answer.rfind("no grid division ", 0) == 0 || answer == "no sound") << answer;
        EXPECT_EQ(w.item("a").clip.beatDivision, 1) << answer;
        EXPECT_EQ(w.steps(), 0u) << answer;
    }
}

TEST(GridDivision, SeveralClipsNameTheirOldDivisionsInOneStep) {
    Window w("snd:a@0+100 | snd:b@0+100 | snd:c@0+100", {"a", "b", "c"});
    w.item("b").clip.beatDivision = 4;
    w.item("c").clip.beatDivision = 2;
    const std::string before = w.app->document.snapshot();
    w.app->timeline.selection = {"a", "b", "c"};
    AllLog log;
    EXPECT_EQ(w.app->command("beatgrid.division=2", "test"),
              "the grid of a, b, c: a line every 2 beats (was a a line every beat, b a line every 4 beats)");
    EXPECT_EQ(w.app->document.lastStepLabel(), "Change Grid Division (3 clips)");
    EXPECT_TRUE(anyHas(log.lines, "beats: Grid Division a line every 2 beats: the selected sounds (test)"));
    ASSERT_TRUE(w.app->undo("test"));
    EXPECT_EQ(w.app->document.snapshot(), before);
}

TEST(GridDivision, TheSoundsAGridCommandWorksOn) {
    struct Case {
        const char* name;
        const char* tracks;
        std::vector<std::string> analysed, chosen, selection, sounds;
        const char* description;
    } cases[] = {
        {"a selected sound with beats", "clip:v@0+100 | snd:a@0+100 snd:b@100+50", {"v", "a", "b"}, {"b"},
         {"v", "a"}, {"a", "v"}, "the selected sounds"},
        {"a muted picture gives its linked sound", "clip:v@0+100~L | snd:a@0+100~L snd:b@100+50", {"a", "b"}, {"b"},
         {"v"}, {"a"}, "the selected pictures' sounds"},
        {"a selected sound without beats falls back to the grid", "snd:a@0+100 | snd:b@0+100 snd:c@100+50",
         {"b", "c"}, {"c", "b"}, {"a"}, {"b", "c"}, "the grids' sounds"},
        {"nothing with beats anywhere", "snd:a@0+100", {}, {}, {}, {}, "the grids' sounds"},
    };
    for (const Case& c : cases) {
        Window w(c.tracks, c.analysed, c.chosen);
        if (std::string(c.tracks).find("~L") != std::string::npos) w.item("v").clip.sound = false;
        w.app->timeline.selection = {c.selection.begin(), c.selection.end()};
        std::string description;
        EXPECT_EQ(w.app->gridSounds(&description), c.sounds) << c.name;
        EXPECT_EQ(description, c.description) << c.name;
        EXPECT_EQ(w.app->commandEnabled("beatgrid.division=1"), !c.sounds.empty()) << c.name;
    }
    Window none("snd:a@0+100", {});
    EXPECT_EQ(none.app->command("beatgrid.division=4", "test"),
              "Grid Division: no sound with beats selected nor in the grid (Analyse Beats first)");
}

TEST(GridDivision, MenusCheckTheDivisionEverySoundHas) {
    Window w("snd:a@0+100 | snd:b@0+100", {"a", "b"});
    w.app->timeline.selection = {"a", "b"};
    EXPECT_TRUE(w.app->commandChecked("beatgrid.division=1"));
    w.item("b").clip.beatDivision = 4;
    EXPECT_FALSE(w.app->commandChecked("beatgrid.division=1"));
    EXPECT_FALSE(w.app->commandChecked("beatgrid.division=4"));
    w.app->command("beatgrid.division=1/2", "test");
    EXPECT_TRUE(w.app->commandChecked("beatgrid.division=0.5"));
}

TEST(UseAsGrid, TheAutomaticGridGoesOffAndComesBackWithUndo) {
    Preference on(true);
    Window w("snd:m@0+100 | snd:x@0+100", {"m", "x"});
    ASSERT_TRUE(quor::isGridSound(w.app->document.live, w.item("m"), nullptr));
    const std::string start = w.app->document.snapshot();

    EXPECT_EQ(w.app->setUseAsGrid({"m"}, false, "test"),
              "m: Use as Grid off; none left chosen: the automatic grid off for this timeline");
    EXPECT_EQ(w.app->document.lastStepLabel(), "Stop Using as Grid");
    ASSERT_TRUE(w.autoMark());
    EXPECT_EQ(w.autoMark()->kind, ds::Json::Bool);
    EXPECT_FALSE(w.autoMark()->boolean);
    EXPECT_TRUE(quor::BeatGrid::beatSpansOf(w.app->document.live, nullptr, nullptr, true).empty());
    const std::string off = w.app->document.snapshot();

    EXPECT_EQ(w.app->setUseAsGrid({"x", "m", "nope"}, true, "test"),
              "x, m: Use as Grid on; this timeline's automatic grid on again");
    EXPECT_EQ(w.app->document.lastStepLabel(), "Use as Grid (2 clips)");
    EXPECT_FALSE(w.autoMark());
    EXPECT_TRUE(w.item("x").clip.beatSource && w.item("m").clip.beatSource);

    ASSERT_TRUE(w.app->undo("test"));
    EXPECT_EQ(w.app->document.snapshot(), off);
    ASSERT_TRUE(w.app->undo("test"));
    EXPECT_EQ(w.app->document.snapshot(), start);
}

TEST(UseAsGrid, NothingToChangeMakesNoStep) {
    struct Case {
        const char* name;
        bool preference;
        std::vector<std::string> ids;
        bool on;
        const char* answer;
    } cases[] = {
        {"off again with the preference off", false, {"x"}, false, "x: Use as Grid off, as it was"},
        {"on again, nothing marked", true, {"c"}, true, "c: Use as Grid on, as it was"},
        {"no clip among the ids", true, {"nope"}, true, "no sound"},
    };
    for (const Case& c : cases) {
        Preference preference(c.preference);
        Window w("snd:c@0+100 | snd:x@0+100", {"c", "x"}, {"c"});
        AllLog log;
        EXPECT_EQ(w.app->setUseAsGrid(c.ids, c.on, "test"), c.answer) << c.name;
        EXPECT_EQ(w.steps(), 0u) << c.name;
        EXPECT_FALSE(w.autoMark()) << c.name;
        EXPECT_EQ(anyHas(log.lines, "(test): as it was, no step"), std::string(c.answer) != "no sound") << c.name;
    }
}

TEST(BeatGridOption, TargetsAndRefusals) {
    struct Case {
        const char* name;
        const char* argument;
        bool ok;
        const char* logged;  // a line that must be logged
        double divisionOfA;
    } cases[] = {
        {"no target, nothing selected, no grid", "4", false,
         "error: --beat-grid 4: Grid Division: no sound with beats selected nor in the grid (Analyse Beats first)", 1},
        {"an unknown token after a found track", "T1,x9:4", false, "error: --beat-grid T1,x9:4: no item nor track x9",
         1},
        {"no division", "T1:3", false,
         "error: --beat-grid T1:3: 3 is not a division (1/4, 1/2, 1, 2, 4, 8, 16, 32, 48)", 1},
        {"a track without beats", "T2:4", false,
         "error: --beat-grid T2:4: no sound with beats in T2: b (Analyse Beats first)", 1},
        {"a track of one analysed and one unanalysed sound", "T1:4", true,
         "beats: --beat-grid T1:4: u without beats: left as they are", 4},
        {"an item and a track id", "a,t1:1/2", true, "beats: the grid of a: 2 lines a beat (was a line every beat) "
                                                     "(--beat-grid)", 0.5},
    };
    for (const Case& c : cases) {
        // T1 is the last track.
        Window w("snd:b@0+100 | snd:a@0+100 snd:u@100+50", {"a"});
        w.item("a").clip.source.path = "/m/a.mp3";  // not the first music clip's file: no grid
        w.item("u").clip.source.path = "/m/a.mp3";
        Preference off(false);
        AllLog log;
        EXPECT_EQ(w.app->applyBeatGridOption(c.argument), c.ok) << c.name;
        EXPECT_EQ(w.app->progress.errorFlag, !c.ok) << c.name;
        EXPECT_TRUE(anyHas(log.lines, c.logged)) << c.name;
        EXPECT_EQ(w.item("a").clip.beatDivision, c.divisionOfA) << c.name;
        EXPECT_EQ(w.item("u").clip.beatDivision, 1) << c.name;
    }
}

}  // namespace
