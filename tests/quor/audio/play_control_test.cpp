#include "quor/audio/play_control.h"

#include <gtest/gtest.h>

#include "dravkit/log.h"

namespace quor {
namespace {

// An output that records what play control asked of it.
struct FakeOutput {
    bool playing = false;
    double position = 0, speed = 1, seekedTo = -1;
    int starts = 0, stops = 0;
    double loopEnd = -1;
    bool loop = false;

    PlayOutput hooks() {
        PlayOutput o;
        o.playing = [this] { return playing; };
        o.position = [this] { return position; };
        o.speed = [this] { return speed; };
        o.seek = [this](double s) { seekedTo = s; };
        o.setLoop = [this](bool on, double, double end) { loop = on, loopEnd = end; };
        o.requestStart = [this](double v) { ++starts, speed = v, playing = true; };
        o.clearRequest = [this] { ++stops, playing = false; };
        return o;
    }
};

struct Fixture {
    dravkit::sequence::Sequence sequence;  // 25 fps, 20 s long
    FakeOutput out;
    double time = 100;
    PlayControl play;

    Fixture() {
        dravkit::sequence::Track t;
        dravkit::sequence::Item item;
        item.id = "1";
        item.duration = 500;
        t.items.push_back(item);
        sequence.tracks.push_back(t);
        play.sequence = &sequence;
        play.output = out.hooks();
        play.now = [this] { return time; };
    }
};

TEST(PlayControl, PlayingAtTheEndStartsAgainOnlyForwards) {
    struct Case {
        double speed;
        std::int64_t from, expected;
    };
    for (const Case& c : {Case{1, 500, 0}, Case{-1, 500, 500}, Case{1, 499, 499}, Case{2, 600, 0}}) {
        Fixture fx;
        fx.play.playhead = c.from;
        fx.play.play(c.speed, "space");
        EXPECT_EQ(fx.play.playhead, c.expected) << c.speed << " from " << c.from;
        EXPECT_DOUBLE_EQ(fx.out.seekedTo, double(c.expected) / 25);
        EXPECT_DOUBLE_EQ(fx.out.loopEnd, 20);
        EXPECT_TRUE(fx.play.pending.on);
        EXPECT_EQ(fx.out.starts, 0);  // the start waits for the first frames
    }
}

TEST(PlayControl, ASecondPendingPlayRestartsTheWait) {
    Fixture fx;
    fx.play.play(1, "space");
    fx.time += 0.5;
    fx.play.play(2, "L");
    fx.time += 0.5;
    EXPECT_FALSE(fx.play.startPending(false, false));  // 0.5 s since the second request
    fx.time += 0.25;
    EXPECT_TRUE(fx.play.startPending(false, false));
    EXPECT_EQ(fx.out.starts, 1);
    EXPECT_EQ(fx.out.speed, 2);
    EXPECT_EQ(fx.play.playStartTime, fx.time);
    EXPECT_FALSE(fx.play.startPending(true, true));

    // Ready frames and sound start it at once; a play while playing changes the speed.
    Fixture ready;
    ready.play.play(1, "space");
    EXPECT_TRUE(ready.play.startPending(true, true));
    ready.play.play(-1, "J");
    EXPECT_EQ(ready.out.starts, 2);
    EXPECT_EQ(ready.out.speed, -1);
}

TEST(PlayControl, RangeKeysKeepThePlayToFrame) {
    for (const auto& [how, kept] : {std::pair{"Shift+Space", true}, {"/", true}, {"space", false}, {"L", false}}) {
        Fixture fx;
        fx.play.playTo = 300;
        fx.play.play(1, how);
        EXPECT_EQ(fx.play.playTo, kept ? 300 : -1) << how;
    }
}

TEST(PlayControl, StopAndSetPlayhead) {
    Fixture fx;
    fx.play.play(1, "space");
    fx.play.stop("space");
    EXPECT_FALSE(fx.play.pending.on);
    EXPECT_EQ(fx.out.stops, 0);  // nothing was playing yet

    std::vector<std::string> lines;
    dravkit::setLogListener([&](const char* tag, const std::string& text, bool) {
        if (std::string(tag) == "view") lines.push_back(text);
    });
    for (const auto& [frame, expected] : {std::pair<std::int64_t, std::int64_t>{-5, 0}, {9999, 500}, {250, 250}}) {
        fx.play.setPlayhead(frame, "space");
        EXPECT_EQ(fx.play.playhead, expected);
        EXPECT_DOUBLE_EQ(fx.out.seekedTo, double(expected) / 25);
    }
    fx.play.setPlayhead(50, "--seek");
    dravkit::setLogListener({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "playhead 00:00:02:00 (--seek)");
}

TEST(PlayControl, ARulerDragStopsAndItsReleasePlaysAgainAtTheOldSpeed) {
    Fixture fx;
    fx.play.play(2, "L");
    fx.play.startPending(true, true);
    fx.play.rulerPlayback(fx.play.playhead, true, 1.5);
    EXPECT_TRUE(fx.out.playing);  // under 2 points: still playing
    fx.play.rulerPlayback(fx.play.playhead, true, 2);
    EXPECT_FALSE(fx.out.playing);
    EXPECT_EQ(fx.play.rulerResumeSpeed, 2);
    fx.play.playhead = 100;
    fx.play.rulerPlayback(100, false, 0);
    EXPECT_EQ(fx.play.rulerResumeSpeed, 0);
    ASSERT_TRUE(fx.play.pending.on);
    EXPECT_EQ(fx.play.pending.speed, 2);
    EXPECT_EQ(fx.play.pending.how, "the ruler let go");

    // Moving the playhead while playing seeks there.
    fx.play.startPending(true, true);
    fx.play.playhead = 200;
    fx.play.rulerPlayback(100, false, 0);
    EXPECT_DOUBLE_EQ(fx.out.seekedTo, 8);
}

TEST(PlayControl, PrefetchAsksAheadOfThePlayPosition) {
    const std::vector<SoundingSource> sources = {{"/a.wav", 0, 30, 0, 1, false}};
    using W = SoundStore::Want;
    const auto same = [](const std::vector<W>& a, const std::vector<W>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i].from - b[i].from) > 1e-9 || std::abs(a[i].to - b[i].to) > 1e-9 || a[i].urgent != b[i].urgent)
                return false;
        return true;
    };
    struct Case {
        double g, v;
        bool loop;
        std::vector<W> wants;
    };
    const Case cases[] = {
        {10, 1, false, {{"", 9.9, 12, true}, {"", 12, 24, false}}},
        {10, 1, true, {{"", 9.9, 12, true}, {"", 12, 24, false}, {"", 0, 4, false}}},
        {19, 1, true, {{"", 18.9, 21, true}, {"", 21, 30, false}, {"", 0, 13, true}}},
        {10, -1, false, {{"", 8, 10.1, true}, {"", 0, 8, false}}},
        {10, 0, false, {{"", 9.9, 12, true}}},
    };
    for (const Case& c : cases) EXPECT_TRUE(same(prefetchWants(sources, c.g, c.v, c.loop, 20), c.wants)) << c.g << " " << c.v;

    // Source ranges follow the clip's in-point, speed and direction.
    const auto w = prefetchWants({{"/b.wav", 10, 5, 30, 2, true}, {"/c.wav", 50, 5, 0, 1, false}}, 11, 0, false, 60);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].path, "/b.wav");
    EXPECT_DOUBLE_EQ(w[0].from, 30 - 3 * 2);
    EXPECT_DOUBLE_EQ(w[0].to, 30 - 0.9 * 2);
}

TEST(PlayControl, PrefetchAsksAgainOnlyWhenSomethingChanged) {
    Fixture fx;
    const std::vector<SoundingSource> sources = {{"/a.wav", 0, 20, 0, 1, false}};
    std::vector<SoundStore::Want> wants;
    fx.play.playhead = 250;
    EXPECT_TRUE(fx.play.prefetch(sources, 1, wants));
    EXPECT_EQ(wants.size(), 1u);
    EXPECT_FALSE(fx.play.prefetch(sources, 1, wants));
    fx.play.playhead = 252;  // under a quarter second on
    EXPECT_FALSE(fx.play.prefetch(sources, 1, wants));
    fx.play.playhead = 257;
    EXPECT_TRUE(fx.play.prefetch(sources, 1, wants));
    EXPECT_TRUE(fx.play.prefetch(sources, 2, wants));  // a program was built
    fx.play.lastPrefetch.clear();
    EXPECT_TRUE(fx.play.prefetch(sources, 2, wants));
}

TEST(PlayControl, TheMemoryHardLimitRefuses) {
    Fixture fx;
    std::string message;
    fx.play.showMessage = [&](const std::string& text, int kind) {
        message = text;
        EXPECT_EQ(kind, 1);
    };
    fx.play.memoryHold = [] { return MemoryHold{true, 1900, 1500, 1024}; };
    std::vector<std::string> lines;
    dravkit::setLogListener([&](const char*, const std::string& text, bool) { lines.push_back(text); });
    fx.play.play(1, "--play");
    dravkit::setLogListener({});
    EXPECT_FALSE(fx.play.pending.on);
    EXPECT_EQ(fx.out.seekedTo, -1);
    EXPECT_EQ(message, "Memory limit: playback waits until the memory is under 1.0 GB");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "not started (--play): the memory's hard limit holds (resident 1900 MB, the app's own 1500; it "
                        "plays again when that is under 1024 MB)");
    EXPECT_EQ(fx.play.playStartTime, fx.time);
}

}  // namespace
}  // namespace quor
