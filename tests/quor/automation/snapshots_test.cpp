// Snapshot runs: the states set up in turn from one reset, the pictures read
// back from the window's pixels, their waits, time limits and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "automation_support.h"
#include "cq/platform/file_services.h"
#include "quor/anim/native_fx.h"
#include "quor/app/tool_window_owners.h"
#include "quor/automation/snapshot_run.h"
#include "quor/viewer/clip_view_draw.h"
#include "quor/viewer/sequence_viewer.h"

namespace {

using automationtest::LineTap;
namespace ds = dravkit::sequence;
namespace fs = std::filesystem;

constexpr int kWidth = 12, kHeight = 8;

class Snapshots : public ::testing::Test {
protected:
    docwin::TempFolder dir;
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;
    std::string out;

    void SetUp() override { cq::platform::installFileServices(); }
    void TearDown() override {
        app.reset();
        cq::platform::uninstallFileServices();
    }

    void open(const std::string& states, const std::string& save = {}) {
        out = dir / "out";
        quor::QuorOptions options;
        options.snapshot.dir = out;
        options.snapshot.width = kWidth;
        options.snapshot.height = kHeight;
        options.snapshot.states = quor::parseSnapshotStates(states);
        options.save = save;
        app = apptest::makeApp(clock, options);
        automationtest::loadThreeTracks(*app);
        app->docServices.readWindow = [](int w, int h, std::vector<std::uint8_t>& rgba, std::string& source,
                                         std::string&) {
            rgba.assign(std::size_t(w) * std::size_t(h) * 4, 0);
            for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 7);
            source = "offscreen frame buffer";
            return true;
        };
        app->docwin.settled = true;
        app->progress.firstFrameChecked = true;
    }

    // Frames `step` seconds apart, each drawn at the given size.
    void frames(int count, double step = 0.1, int w = kWidth, int h = kHeight) {
        for (int i = 0; i < count && !app->progress.snapshotDone; ++i) {
            app->docServices.snapshot(w, h);
            clock.t += step;
        }
    }
};

TEST_F(Snapshots, ABadStateIsSaidOnceAndTheOthersGetTheirPictures) {
    open("timeline,effects:i99,titles");
    LineTap tap;
    frames(200);
    ASSERT_TRUE(app->progress.snapshotDone);
    EXPECT_TRUE(tap.has("snapshot: 3 picture(s) into " + out + ", 12x8 px each (the window 12x8 pt drawn at 1x, "
                        "its framebuffer offscreen: no screen capture): timeline, effects:i99, titles"));
    EXPECT_TRUE(tap.has("snapshot: timeline (1 of 3): the library's media in its column, the whole sequence in "
                        "the timeline, the playhead at 00:00:02:00, nothing selected (the inspector's Timeline block)"));
    int errors = 0;
    for (const std::string& l : tap.lines())
        if (l.rfind("error: --snapshot", 0) == 0) ++errors;
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(tap.has("error: --snapshot effects:i99: no item i99 (no picture of it)"));
    EXPECT_TRUE(tap.holds("snapshot: titles (3 of 3): i3 () selected at 00:00:00:12"));
    EXPECT_TRUE(fs::exists(out + "/timeline.png"));
    EXPECT_TRUE(fs::exists(out + "/titles.png"));
    EXPECT_TRUE(tap.has("snapshot: done: 2 of 3 picture(s) written into " + out +
                        ", 1 failure(s) said above (the run fails)"));
    EXPECT_TRUE(app->progress.errorFlag);
}

TEST_F(Snapshots, ThePictureWaitsForQuietAndIsWrittenAtTheLimitOtherwise) {
    // Quiet: 8 frames and a second for its first frames, then 0.8 s of nothing.
    open("timeline@1:i2");
    LineTap tap;
    frames(100);
    EXPECT_TRUE(tap.holds("snapshot: timeline@1:i2: " + out + "/timeline.png (12x8 px, sRGB, no alpha;"));
    EXPECT_TRUE(tap.holds("; 1.8 s after its state, 18 frames); read from the offscreen frame buffer; the window's "
                          "pixels as drawn (no host parts: the GLFW window); playhead 00:00:01:00; 1 item(s) "
                          "selected; viewer: none; library's column: library; "));
    EXPECT_FALSE(app->progress.errorFlag);

    // A wait that never clears.
    open("timeline");
    app->docServices.viewerShowsFrame = [] { return false; };
    LineTap stuck;
    frames(1000, 0.5);
    for (int s = 10; s <= 50; s += 10)
        EXPECT_TRUE(stuck.has("snapshot: timeline: " + std::to_string(s) + " s, waiting for the viewer's decoded frame"))
            << s;
    EXPECT_FALSE(stuck.holds("60 s, waiting"));
    EXPECT_TRUE(stuck.has("error: --snapshot timeline: written after 60 s still waiting for the viewer's decoded frame"));
    EXPECT_TRUE(fs::exists(out + "/timeline.png"));
    EXPECT_TRUE(app->progress.errorFlag);
}

TEST_F(Snapshots, AStatesEditsAreUndoneBeforeTheNext) {
    open("timeline,titles");
    LineTap tap;
    frames(1);  // the first state applied
    app->timeline.selection = {"i2"};
    ASSERT_FALSE(app->copySelection(true, false, "test").empty());
    ASSERT_EQ(app->document.live.findItem("i2"), nullptr);
    frames(200);
    EXPECT_NE(app->document.live.findItem("i2"), nullptr);
    EXPECT_TRUE(tap.has("snapshot: 1 edit(s) of timeline undone (the document as it was opened)"));
    EXPECT_TRUE(tap.holds("snapshot: titles (2 of 2): i3 () selected"));
}

TEST_F(Snapshots, WhatAStateSwitchedOnIsPutBackAtTheNextReset) {
    for (const bool onAlready : {false, true}) {
        SCOPED_TRACE(onAlready);
        open("colour:i1,timeline");
        std::vector<std::string> added;
        app->scriptedCallees.nativeFx = [&added](const std::string& value) { return added.push_back(value), true; };
        if (onAlready) app->command("view.scope.on", "test");
        LineTap tap;
        frames(200);
        EXPECT_EQ(added, std::vector<std::string>{"i1=colour.control"});
        EXPECT_TRUE(tap.holds(onAlready ? "; Waveform Scope: on already (its palette beside the viewer)"
                                        : "; Waveform Scope: on (its palette beside the viewer)"));
        EXPECT_EQ(tap.holds("snapshot: view.scope.off put back: "), !onAlready);
        EXPECT_FALSE(app->progress.errorFlag);
    }
}

TEST_F(Snapshots, AnAskedSaveIsWrittenBeforeAnyStateIsApplied) {
    open("timeline:i1", dir / "saved");
    frames(5);
    EXPECT_TRUE(app->timeline.selection.empty());
    app->progress.saved = true;
    frames(1);
    EXPECT_EQ(app->timeline.selection, std::set<std::string>{"i1"});
}

TEST_F(Snapshots, ClipStatesRefuseWhatTheyCannotShow) {
    const struct {
        const char* states;
        const char* error;
    } cases[] = {
        // The playhead stops at the sequence's end.
        {"effects@10", "effects@10: no clip with a picture under the playhead at 00:00:04:00"},
        {"effects:i3", "effects:i3: i3 is not a clip with a picture of its own"},
        {"colour:i1", "colour:i1: --native-fx i1=colour.control failed (no native effects in this window)"},
        {"titles:i1", "titles:i1: i1 is not a text or Motion Graphics clip"},
    };
    for (const auto& c : cases) {
        open(c.states);
        LineTap tap;
        frames(5);
        EXPECT_TRUE(tap.has(std::string("error: --snapshot ") + c.error + " (no picture of it)")) << c.states;
        EXPECT_TRUE(app->progress.errorFlag);
        EXPECT_FALSE(fs::exists(out + "/" + quor::parseSnapshotState(c.states).name + ".png"));
    }
}

TEST_F(Snapshots, AFrameOfTheWrongSizeIsWrittenAndAnUnreadableOneIsNot) {
    open("timeline");
    LineTap tap;
    frames(100, 0.1, 10, 6);
    EXPECT_TRUE(tap.has("error: --snapshot timeline: the window drawn at 10x6 px, not the 12x8 asked"));
    EXPECT_TRUE(tap.holds(out + "/timeline.png (10x6 px"));
    EXPECT_TRUE(fs::exists(out + "/timeline.png"));

    open("timeline");
    fs::remove(out + "/timeline.png");
    app->docServices.readWindow = [](int, int, std::vector<std::uint8_t>&, std::string&, std::string& detail) {
        detail = "no frame drawn";
        return false;
    };
    LineTap unread;
    frames(100);
    EXPECT_TRUE(unread.has("error: --snapshot timeline: the window's pixels could not be read (no frame drawn)"));
    EXPECT_FALSE(fs::exists(out + "/timeline.png"));
    EXPECT_TRUE(unread.holds("done: 0 of 1 picture(s) written"));
    EXPECT_TRUE(app->progress.errorFlag);
}

// A sound clip on a track of its own, from `file`, with beats each second
// when `beats` is set.
void addSong(quor::QuorApp& app, const std::string& id, const std::string& file, bool beats) {
    ds::Item song = docwin::clip(id, 0, 100);
    song.clip.picture = false;
    song.clip.sound = true;
    song.clip.source.path = "/media/" + file;
    if (beats) {
        song.clip.beats.bpm = 60;
        song.clip.beats.times = {0, 1, 2, 3};
        song.clip.beatSource = true;
    }
    ds::Track track;
    track.id = "s-" + id;
    track.items = {song};
    app.document.live.tracks.push_back(track);
}

TEST_F(Snapshots, TheResetClosesThePalettesAndMotionEditorsTheShellHandsIt) {
    open("timeline,titles");
    quor::SnapshotRun* run = quor::snapshotRunOf(*app);
    ASSERT_NE(run, nullptr);
    quor::ToolWindowOwners owners;
    std::vector<std::string> open = {"palette:v|clip|i1|fx1", "editor:i3"}, closed;
    owners.effectPalettes.list = [&] { return std::vector<quor::EffectPalettes::Listed>{{open[0], "FX", "", "", "", ""}}; };
    owners.effectPalettes.close = [&](const std::string& name, const std::string& reason) {
        closed.push_back(name + " (" + reason + ")");
    };
    owners.motionEditors.list = [&] { return std::vector<quor::MotionEditors::Listed>{{open[1], "Motion Editor", ""}}; };
    owners.motionEditors.closeEditor = owners.effectPalettes.close;
    run->toolWindows = &owners;
    frames(200);
    const std::vector<std::string> once = {"palette:v|clip|i1|fx1 (--snapshot: the next picture's state)",
                                           "editor:i3 (--snapshot: the next picture's state)"};
    ASSERT_EQ(closed.size(), 4u);  // before each of the two states
    EXPECT_EQ(std::vector<std::string>(closed.begin(), closed.begin() + 2), once);
    EXPECT_EQ(std::vector<std::string>(closed.begin() + 2, closed.end()), once);
}

TEST_F(Snapshots, TheHostsPartsAreDrawnInOrTheirFailureCounted) {
    for (const bool drawn : {true, false}) {
        SCOPED_TRACE(drawn);
        open("timeline");
        quor::snapshotRunOf(*app)->hostParts = [drawn](std::vector<std::uint8_t>& rgba, int w, int h,
                                                       std::string& text) {
            if (!drawn) return text = "no picture to draw into", false;
            rgba.assign(std::size_t(w) * std::size_t(h) * 4, 200);
            return text = "the Waveform Scope's palette drawn in", true;
        };
        LineTap tap;
        frames(100);
        EXPECT_TRUE(tap.holds(drawn ? "; the Waveform Scope's palette drawn in; playhead"
                                    : "; the host's parts missing; playhead"));
        EXPECT_EQ(tap.has("error: --snapshot timeline: the window's own parts not drawn in: no picture to draw into"),
                  !drawn);
        // What was drawn in is what is written and summed.
        EXPECT_EQ(tap.holds("mean RGB 200.0 200.0 200.0"), drawn);
        EXPECT_EQ(app->progress.errorFlag, !drawn);
        EXPECT_TRUE(fs::exists(out + "/timeline.png"));
    }
}

TEST_F(Snapshots, TheBeatStatePutsThePlayheadOnTheNearestBeatAndPutsTheGridBack) {
    for (const bool gridOff : {true, false}) {
        SCOPED_TRACE(gridOff);
        open("beat@1.1,timeline");
        addSong(*app, "s1", "Drosk Silence.wav", true);
        if (gridOff) app->command("beatgrid.off", "test");
        LineTap tap;
        frames(200);
        // 1.1 s is frame 28 (27.5 to even); the beats lie at 0, 25, 50 and 75.
        EXPECT_TRUE(tap.holds(std::string("snapshot: beat@1.1 (1 of 2): the song s1 (Drosk Silence.wav); ") +
                              (gridOff ? "Beat Grid: beats" : "the beat grid on Beats already") +
                              "; no Auto Cadrell: one picture clip over the song (two at least): the beat grid "
                              "alone; its beats there; the playhead on the beat at 00:00:01:00 (@SEC; the grid: s1 "
                              "at 60.0 BPM, 4 beats); nothing selected"));
        EXPECT_EQ(tap.has("snapshot: beatgrid.off put back: Beat Grid: off"), gridOff);
        EXPECT_EQ(tap.holds("put back"), gridOff);
        EXPECT_FALSE(app->progress.errorFlag);
    }
}

TEST_F(Snapshots, ABeatIsSoughtNearTheTimeTheMiddleOrTheAutoCadrellsBeat) {
    const struct {
        const char* state;
        bool beats;
        std::int64_t cadrellStart;
        const char* said;
    } cases[] = {
        {"beat@1.1", true, -1,
         "the playhead on the beat at 00:00:01:00 (@SEC; the grid: s1 at 60.0 BPM, 4 beats)"},
        {"beat", true, -1,
         "the playhead on the beat at 00:00:02:00 (the sequence's middle; the grid: s1 at 60.0 BPM, 4 beats)"},
        // Beats at or after the item's start: 50, 75; the 2 x 1 clips'th of them.
        {"beat", true, 30,
         "the playhead on the beat at 00:00:03:00 (the Auto Cadrell's beat 2 (the middle of its 1 clips with a "
         "picture: each source once); the grid: s1 at 60.0 BPM, 4 beats)"},
        {"beat@1.1", true, 30,
         "the playhead on the beat at 00:00:01:00 (@SEC; the grid: s1 at 60.0 BPM, 4 beats)"},
        {"beat@1.1", false, -1, "no beat in the grid (no song with beats): the playhead at 00:00:01:03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        open(c.state);
        addSong(*app, "s1", "song.wav", c.beats);
        quor::SnapshotRun run;
        run.cadrellStart = c.cadrellStart;
        run.cadrellClips = c.cadrellStart >= 0 ? 1 : 0;
        EXPECT_EQ(quor::snapshotSeekBeat(*app, run, quor::parseSnapshotState(c.state)), c.said);
    }
}

TEST_F(Snapshots, ABeatStateWithoutBeatsAsksForThemAndWaitsUntilTheAnalysisEnds) {
    open("beat");
    addSong(*app, "s1", "song.wav", false);
    LineTap tap;
    frames(1);
    EXPECT_TRUE(tap.holds("; Timeline > Analyse Beats: 1 sound(s) to analyse (--snapshot: Timeline > Analyse "
                          "Beats), the playhead on a beat once they are there;"));
    EXPECT_EQ(quor::snapshotWaitsFor(*app, *quor::snapshotRunOf(*app)).find("the song's beats (Analyse Beats)") ==
                  std::string::npos,
              false);
    // The file is not there: the analysis fails, and the run goes on without beats.
    for (int i = 0; i < 600 && !app->progress.snapshotDone; ++i) {
        app->update();
        frames(1);
    }
    EXPECT_TRUE(tap.holds("snapshot: beat: the song's beats analysed: no beat in the grid (no song with beats): "
                          "the playhead at 00:00:02:00"));
    EXPECT_TRUE(app->progress.snapshotDone);
}

TEST_F(Snapshots, BeatStatesRefuseWhatIsNoSong) {
    const struct {
        const char* states;
        const char* error;
    } cases[] = {
        {"beat", "beat: no sound clip in the sequence (the beat grid's song)"},
        {"beat:i1", "beat:i1: i1 is not a sound clip"},
        {"beat:i9", "beat:i9: i9 is not a sound clip"},
    };
    for (const auto& c : cases) {
        open(c.states);
        LineTap tap;
        frames(5);
        EXPECT_TRUE(tap.has(std::string("error: --snapshot ") + c.error + " (no picture of it)")) << c.states;
    }
}

TEST_F(Snapshots, AClipsOwnEffectNamesItsPaletteByItsKey) {
    open("effects:i1");
    ds::NativeEffect effect;
    effect.uid = "fx7";
    effect.effect = "colour.adjust";
    app->document.live.findItem("i1")->clip.nativeEffects = {effect};
    LineTap tap;
    frames(5);
    EXPECT_TRUE(tap.has("error: --snapshot effects:i1: the palette of " + quor::nativeFxName("colour.adjust") +
                        " cannot be opened: no effect palettes in this window (v|clip|i1|fx7) (no picture of it)"));
}

TEST(SnapshotStates, APalettesKeyTextsNameItsKindOwnerAndEffect) {
    const struct {
        const char* kind;
        const char* text;
    } cases[] = {{"v", "v|clip|i24|fx1"}, {"a", "a|clip|i24|fx1"}, {"t", ""}};
    for (const auto& c : cases) {
        quor::EffectPalettes::Key key;
        key.kind = c.kind;
        key.ownerType = "clip";
        key.owner = "i24";
        key.effect = "fx1";
        EXPECT_EQ(key.text(), c.text) << c.kind;
        EXPECT_EQ(key.ownerText(), std::string(c.kind) + "|clip|i24");
    }
}

TEST(SnapshotStates, TheDefaultSongIsTheSilenceElseTheFirstSoundClip) {
    const auto sound = [](const char* id, const char* file) {
        ds::Item item = docwin::clip(id, 0, 10);
        item.clip.picture = false;
        item.clip.source.path = std::string("/m/") + file;
        return item;
    };
    const struct {
        std::vector<ds::Item> items;
        const char* song;
    } cases[] = {
        {{sound("a", "tune.wav"), sound("b", "Drosk Silence.wav")}, "b"},
        {{sound("a", "tune.wav"), sound("b", "other.wav")}, "a"},
        {{docwin::clip("p", 0, 10)}, ""},
    };
    for (const auto& c : cases) {
        ds::Sequence sequence;
        sequence.tracks.push_back(ds::Track{});
        sequence.tracks.back().items = c.items;
        EXPECT_EQ(quor::snapshotSong(sequence, nullptr), c.song);
    }
}

TEST(SnapshotSizes, PixelsAndPointsOfTheOptionsAndTheViewersArea) {
    const struct {
        const char* dir;
        int width, height;
        quor::SnapshotSize size;
    } cases[] = {
        {"out", 2880, 1800, {2880, 1800, 1440, 900}},
        {"out", 1100, 800, {1100, 800, 1100, 800}},
        {"", 2880, 1800, {0, 0, 0, 0}},
    };
    apptest::FakeClock clock;
    for (const auto& c : cases) {
        quor::QuorOptions options;
        options.snapshot.dir = c.dir;
        options.snapshot.width = c.width;
        options.snapshot.height = c.height;
        auto app = apptest::makeApp(clock, options);
        const quor::SnapshotSize size = quor::snapshotSize(*app);
        EXPECT_EQ(std::vector<int>({size.pixelWidth, size.pixelHeight, size.pointWidth, size.pointHeight}),
                  std::vector<int>({c.size.pixelWidth, c.size.pixelHeight, c.size.pointWidth, c.size.pointHeight}))
            << c.width;
    }

    auto app = apptest::makeApp(clock, {});
    float x = 0, y = 0, w = 0, h = 0;
    EXPECT_FALSE(quor::viewerArea(*app, x, y, w, h));  // nothing drawn yet
    app->regions.viewer = {300, 40, 640, 360};
    ASSERT_TRUE(quor::viewerArea(*app, x, y, w, h));
    EXPECT_EQ(std::vector<float>({x, y, w, h}), std::vector<float>({300, 40, 640, 360}));
    // The clip view's own rectangle while it shows a source.
    if (!app->sequenceViewer) app->sequenceViewer = std::make_shared<quor::SequenceViewer>();
    app->sequenceViewer->clipDrawing = std::make_shared<quor::ClipViewDrawing>();
    app->sequenceViewer->clipDrawing->area = {310, 50, 600, 300};
    app->controls.clipView.shown = true;
    ASSERT_TRUE(quor::viewerArea(*app, x, y, w, h));
    EXPECT_EQ(x, 300);  // no source yet
    app->controls.clipView.source = "/m/a.mov";
    ASSERT_TRUE(quor::viewerArea(*app, x, y, w, h));
    EXPECT_EQ(std::vector<float>({x, y, w, h}), std::vector<float>({310, 50, 600, 300}));
}

TEST(SnapshotStates, TheFirstTitleClipIsTheEarliestAndAmongEqualsTheFirstTracks) {
    const auto titleAt = [](const char* id, std::int64_t start, ds::ItemKind kind = ds::ItemKind::title) {
        ds::Item item;
        item.id = id;
        item.kind = kind;
        item.start = start;
        item.duration = 10;
        return item;
    };
    const struct {
        std::vector<std::vector<ds::Item>> tracks;
        const char* first;
    } cases[] = {
        {{{titleAt("a", 5)}, {titleAt("b", 5)}}, "a"},
        {{{titleAt("a", 5)}, {titleAt("m", 2, ds::ItemKind::lottie)}}, "m"},
        {{{docwin::clip("c", 0, 10)}, {}}, ""},
    };
    for (const auto& c : cases) {
        ds::Sequence sequence;
        for (const auto& items : c.tracks) sequence.tracks.push_back(ds::Track{}), sequence.tracks.back().items = items;
        EXPECT_EQ(quor::firstTitleClip(sequence), c.first);
    }
}

TEST(SnapshotPictures, MeansAndFingerprintOverTheRgbBytes) {
    // FNV-1a from 0x14650fb0739d0383 over 10 20 30 then 40 50 60; alphas and
    // a trailing part pixel left out.
    const quor::PictureSums two = quor::sumPicture({10, 20, 30, 255, 40, 50, 60, 0, 99});
    EXPECT_EQ(two.fingerprint, 0xef7edf10625114bdull);
    EXPECT_DOUBLE_EQ(two.mean[0], 25);
    EXPECT_DOUBLE_EQ(two.mean[1], 35);
    EXPECT_DOUBLE_EQ(two.mean[2], 45);
    const quor::PictureSums none = quor::sumPicture({});
    EXPECT_EQ(none.fingerprint, 0x14650fb0739d0383ull);
    EXPECT_EQ(none.mean[0], 0);
}

TEST(SnapshotPictures, SecondsBecomeFramesHalvesToEvenWithinBounds) {
    const struct {
        double seconds;
        std::int64_t num, den, frame;
    } cases[] = {
        {2, 25, 1, 50},     {2, 30, 0, 50},     {0.5, 1, 1, 0},         {1.5, 1, 1, 2},
        {2.5, 1, 1, 2},     {-3, 25, 1, 0},     {1e300, 25, 1, 1ll << 53},
        {std::numeric_limits<double>::quiet_NaN(), 25, 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(quor::snapshotFrameOf(c.seconds, c.num, c.den), c.frame) << c.seconds;
}

}  // namespace
