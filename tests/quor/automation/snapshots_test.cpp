// Snapshot runs: the states set up in turn from one reset, the pictures read
// back from the window's pixels, their waits, time limits and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "automation_support.h"
#include "cq/platform/file_services.h"
#include "quor/automation/snapshot_run.h"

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
                          "selected; viewer: none"));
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
