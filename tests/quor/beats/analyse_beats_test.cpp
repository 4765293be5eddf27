// Analyse Beats in a window: which clips it asks for, the one undo step its
// results make, when results wait or are not written, the automatic grid's
// watcher, and the grids a reopened project logs.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../dravkit/scratch.h"
#include "../app/app_test_support.h"
#include "../edit/notation.h"
#include "analysis_support.h"
#include "beats_support.h"
#include "quor/app/quor_app.h"
#include "quor/audio/audio_cache.h"
#include "quor/beats/beat_analysis.h"

namespace {

namespace ds = dravkit::sequence;
using quor::BeatAnalysis;

// A window at 10 frames a second over the tracks; each clip plays the 4 s
// click track.
struct Rig {
    ScratchDir dir;
    std::string clicks = beatstest::clickTrack(dir.file("clicks.wav"), 4);
    std::string other = beatstest::clickTrack(dir.file("other.wav"), 3);
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;

    explicit Rig(const std::string& tracks) {
        quor::QuorOptions hidden;
        hidden.hideWindow = true;
        app = apptest::makeApp(clock, hidden);
        app->audioCache = std::make_unique<quor::AudioCache>([] {}, beatstest::analysisDecoders());
        app->beatAnalysis->setAudioCache(app->audioCache.get());
        ds::Sequence& s = app->document.live;
        s.tracks = edittest::parse(tracks).tracks;
        s.rate = {10, 1};
        for (ds::Track& t : s.tracks)
            for (ds::Item& item : t.items)
                item.clip.source.path = clicks;
    }
    ds::Item& item(const std::string& id) { return *app->document.live.findItem(id); }
    void frame() {
        app->audioCache->collect();
        app->updateBeats();
    }
    bool until(const std::function<bool()>& done) { return beatstest::within([this] { frame(); }, done); }
    bool settle() { return until([this] { return app->beatAnalysis->idle(); }); }
    // A sound clip of the click track, added as the step "Add Clip".
    void addSong(const std::string& id) {
        app->document.commitStep("Add Clip", [id, song = clicks](ds::Sequence& s) {
            ds::Item m;
            m.id = id;
            m.duration = 40;
            m.clip.picture = false;
            m.clip.source.path = song;
            s.tracks[0].items.push_back(m);
        });
    }
    std::size_t steps() const { return app->document.undoSteps.size(); }
};

TEST(AnalyseBeats, OneRunIsOneUndoStep) {
    Rig rig("clip:a@0+40 clip:b@40+30/5 | clip:c@0+30");
    rig.item("c").clip.source.path = rig.other;
    apptest::LogTap edits("edit");
    rig.app->timeline.selection = {"a", "b", "c"};
    EXPECT_TRUE(rig.app->commandEnabled("beats.analyse"));
    EXPECT_EQ(rig.app->command("beats.analyse", "test"), "3 sound(s) to analyse (test)");
    EXPECT_EQ(rig.app->analyseBeats({"a"}, "again"), "0 sound(s) to analyse (again)") << "a is waiting";
    ASSERT_TRUE(rig.settle());
    ASSERT_EQ(rig.steps(), 1u);
    EXPECT_EQ(rig.app->document.lastStepLabel(), "Analyse Beats");
    for (const char* id : {"a", "b", "c"}) EXPECT_FALSE(rig.item(id).clip.beats.times.empty()) << id;
    // b's media runs from 0.5 s: its beats are the file's.
    EXPECT_DOUBLE_EQ(rig.item("b").clip.beats.range[0], 0.5);
    EXPECT_GT(rig.item("b").clip.beats.times.front(), 0.45);
    const auto lines = edits.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("(the Analyse Beats step)") != std::string::npos; }),
              2);
    EXPECT_EQ(rig.app->status.kind, 0);
    EXPECT_NE(rig.app->status.text.find(" BPM, "), std::string::npos) << rig.app->status.text;

    // Asked again, the same grids come from the cache and make no step.
    beatstest::BeatsLog log;
    rig.app->analyseBeats({"a", "b", "c"}, "again");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.steps(), 1u);
    EXPECT_TRUE(beatstest::anyHas(log.take(), "a: its grid as it was (no step)"));
}

TEST(AnalyseBeats, AnEditBetweenResultsStartsANewStep) {
    Rig rig("clip:a@0+40 | clip:b@0+30");
    rig.item("b").clip.source.path = rig.other;
    rig.app->analyseBeats({"a", "b"}, "test");
    ASSERT_TRUE(rig.until([&] { return rig.steps() == 1; }));
    rig.app->document.commitStep("Rename", [](ds::Sequence& s) { s.findItem("a")->name = "song"; });
    ASSERT_TRUE(rig.settle());
    ASSERT_EQ(rig.steps(), 3u);
    EXPECT_EQ(rig.app->document.lastStepLabel(), "Analyse Beats");
    EXPECT_FALSE(rig.item("b").clip.beats.times.empty());
}

TEST(AnalyseBeats, AResultWaitsForTheRelease) {
    for (const bool drag : {false, true}) {
        Rig rig("clip:a@0+40");
        bool held = true;
        rig.app->services.activeControl = [&] { return held && !drag ? std::uint64_t(7) : std::uint64_t(0); };
        if (drag) rig.app->timeline.gesture.emplace();
        rig.app->analyseBeats({"a"}, "test");
        ASSERT_TRUE(
            rig.until([&] { return rig.app->beatAnalysis->statusOf("a").state == BeatAnalysis::Status::kNone; }));
        rig.frame();
        EXPECT_TRUE(rig.item("a").clip.beats.times.empty()) << drag;
        EXPECT_EQ(rig.steps(), 0u) << drag;
        held = false;
        rig.app->timeline.gesture.reset();
        rig.frame();
        EXPECT_FALSE(rig.item("a").clip.beats.times.empty()) << drag;
        EXPECT_EQ(rig.steps(), 1u) << drag;
    }
}

TEST(AnalyseBeats, ResultsThatCannotBeWritten) {
    Rig rig("clip:a@0+40 | clip:b@0+20 | clip:h@0+20");
    const std::string halfway = beatstest::clickTrack(rig.dir.file("halfway.wav"), 2);
    rig.item("h").clip.source.path = halfway;
    rig.item("b").clip.source.path = rig.other;
    beatstest::BeatsLog log;
    rig.app->analyseBeats({"h", "a"}, "test");
    // a now plays another file: what was asked for it is not its sound any more.
    rig.item("a").clip.source.path = rig.other;
    bool refused = false;
    ASSERT_TRUE(rig.until([&] {
        refused = refused || rig.app->status.text.rfind("Analyse Beats: the sound ", 0) == 0;
        return rig.app->beatAnalysis->idle();
    }));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(beatstest::anyHas(log.take(), "a: no longer that sound's clip: its grid not written"));
    EXPECT_TRUE(rig.item("a").clip.beats.times.empty());
    EXPECT_TRUE(rig.item("h").clip.beats.times.empty());
    EXPECT_EQ(rig.steps(), 0u);
    // The queue goes on after a failure.
    rig.app->analyseBeats({"h", "b"}, "again");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.steps(), 1u);
    EXPECT_FALSE(rig.item("b").clip.beats.times.empty());
}

TEST(AnalyseBeats, SoundsOfClips) {
    Rig rig("clip:v@0+40~L clip:w@40+40 | snd:s1@0+40~L snd:s2@40+40~L | clip:x@0+40~L");
    rig.item("v").clip.sound = false;
    rig.item("w").clip.sound = false;
    using Ids = std::vector<std::string>;
    EXPECT_EQ(rig.app->soundsOfClips({"v"}), (Ids{"s1", "s2"}));
    EXPECT_EQ(rig.app->soundsOfClips({"s2", "v", "gone"}), (Ids{"s2", "s1"}));
    EXPECT_EQ(rig.app->soundsOfClips({"w"}), Ids{});
    rig.app->timeline.selection = {"w"};
    EXPECT_FALSE(rig.app->commandEnabled("beats.analyse"));
    EXPECT_EQ(rig.app->command("beats.analyse", "test"), "no sound clip selected");
    EXPECT_EQ(rig.app->status.text, "Analyse Beats: select sound clips (or video clips with their sound) first");
    EXPECT_EQ(rig.app->status.kind, 1);
}

TEST(AnalyseBeats, TheFirstMusicClipJoinsTheStepThatAddedIt) {
    Rig rig("clip:v@0+40");
    rig.frame();  // the watcher's first run
    apptest::LogTap edits("edit");
    rig.addSong("m");
    ASSERT_TRUE(rig.until([&] { return !rig.item("m").clip.beats.times.empty(); }));
    EXPECT_EQ(rig.steps(), 1u);
    EXPECT_TRUE(beatstest::anyHas(edits.lines(), "the step that made it the grid: Add Clip"));

}

// m is new when Rename is undone, yet the watcher's run after Undo asks
// nothing; and an Analyse Beats run still waiting writes nothing.
TEST(AnalyseBeats, AfterUndoNothingIsAskedNorWritten) {
    Rig rig("clip:v@0+40");
    rig.frame();
    rig.addSong("m");
    rig.app->document.commitStep("Rename", [](ds::Sequence& s) { s.findItem("v")->name = "shot"; });
    rig.app->analyseBeats({"v"}, "test");
    ASSERT_TRUE(rig.app->undo("test"));
    for (int i = 0; i < 5; ++i) rig.frame();
    rig.app->document.commitStep("Rename", [](ds::Sequence& s) { s.findItem("v")->name = "take"; });
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.app->beatAnalysis->statusOf("m").state, BeatAnalysis::Status::kNone);
    EXPECT_TRUE(rig.item("m").clip.beats.times.empty());
    EXPECT_TRUE(rig.item("v").clip.beats.times.empty());
    EXPECT_EQ(rig.steps(), 2u);
}

TEST(AnalyseBeats, ChangingThePreferenceAsksForNothing) {
    Rig rig("clip:v@0+40");
    quor::setAutoBeatGrid(false);
    rig.frame();
    rig.addSong("m");
    rig.frame();
    quor::setAutoBeatGrid(true);
    for (int i = 0; i < 5; ++i) rig.frame();
    EXPECT_EQ(rig.app->beatAnalysis->statusOf("m").state, BeatAnalysis::Status::kNone);
    EXPECT_TRUE(rig.item("m").clip.beats.times.empty());
}

TEST(AnalyseBeats, AReopenedProjectLogsTheSameGrid) {
    Rig rig("clip:a@0+40");
    rig.app->analyseBeats({"a"}, "test");
    ASSERT_TRUE(rig.settle());
    const ds::BeatInfo beats = rig.item("a").clip.beats;
    ASSERT_FALSE(beats.times.empty());
    const std::string file = rig.dir.file("p.cquor");
    ASSERT_TRUE(rig.app->saveSequence(file, "test"));
    const std::string text = readWhole(file);
    EXPECT_NE(text.find("\"beats\""), std::string::npos);
    EXPECT_NE(text.find("\"downbeatPhase\""), std::string::npos);

    Rig reopened("");
    beatstest::BeatsLog log;
    ASSERT_TRUE(reopened.app->openSequence(file));
    char hash[40];
    std::snprintf(hash, sizeof hash, "beats hash %016llx (stored", (unsigned long long)quor::beatTimesHash(beats.times));
    EXPECT_TRUE(beatstest::anyHas(log.take(), hash));
    EXPECT_EQ(reopened.item("a").clip.beats.times, beats.times);
}

}  // namespace
