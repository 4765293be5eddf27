#include <gtest/gtest.h>

#include "app_test_support.h"
#include "quor/app/memory_watchdog.h"
#include "tests/quor/export/export_support.h"
#include "tests/quor/export/running_export.h"

namespace {

using quor::ChildMemory;
using quor::MemorySample;
using quor::MemoryWatchdog;

struct Sizes {
    double own = 100;
    ChildMemory children;
};

// The process's own watchdog logs under the same tag now and then.
std::vector<std::string> linesStarting(apptest::LogTap& tap, const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& line : tap.lines())
        if (line.compare(0, head.size(), head) == 0) out.push_back(line);
    return out;
}

// A watchdog whose samples come from `sizes`, without its thread.
std::unique_ptr<MemoryWatchdog> watchdogOn(Sizes& sizes, double soft = 1000, double hard = 1500) {
    auto w = std::make_unique<MemoryWatchdog>([&sizes] { return MemorySample{sizes.own, sizes.own}; },
                                              [] { return 0.0; });
    w->setLimits(soft, hard);
    w->setChildMemory([&sizes] { return sizes.children; });
    return w;
}

TEST(Watchdog, LimitsAreNormalised) {
    Sizes sizes;
    auto w = watchdogOn(sizes, 1000, 900);
    EXPECT_EQ(w->softMb.load(), 1000);
    EXPECT_EQ(w->hardMb.load(), 1500);
    w->setLimits(10, 0);
    EXPECT_EQ(w->softMb.load(), 64);
    EXPECT_EQ(w->hardMb.load(), 96);
}

TEST(Watchdog, StatesFollowTheOwnSizeWithHysteresis) {
    Sizes sizes;
    auto w = watchdogOn(sizes);
    struct Step {
        double own;
        int state;
        bool held, stopped;
    } steps[] = {
        {500, 0, false, false},  {1000, 1, false, false}, {950, 1, false, false}, {890, 0, false, false},
        {1600, 2, true, true},   {1200, 2, true, true},   {950, 1, false, true},  {1100, 1, false, true},
        {800, 0, false, true},
    };
    for (const Step& s : steps) {
        sizes.own = s.own;
        w->sample(false);
        EXPECT_EQ(w->state.load(), s.state) << s.own;
        EXPECT_EQ(w->held.load(), s.held) << s.own;
        EXPECT_EQ(w->stopped.load(), s.stopped) << s.own;
    }
    EXPECT_EQ(w->stoppedAtMb.load(), 1600);
    EXPECT_EQ(w->peakResidentMb.load(), 1600);
}

TEST(Watchdog, HardStateGoesStraightBackToNormalUnderNinetyPercent) {
    Sizes sizes;
    auto w = watchdogOn(sizes);
    sizes.own = 1600;
    w->sample(false);
    sizes.own = 850;
    w->sample(false);
    EXPECT_EQ(w->state.load(), 0);
    EXPECT_FALSE(w->held.load());
}

TEST(Watchdog, ChildrenCountForTheHardLimitOnly) {
    Sizes sizes;
    auto w = watchdogOn(sizes);
    sizes.own = 600;
    sizes.children = {2, 1000, 1000};
    apptest::LogTap tap("memory");
    w->sample(false);
    EXPECT_EQ(w->state.load(), 2);
    EXPECT_TRUE(w->held.load());
    EXPECT_TRUE(w->stopped.load());
    const auto lines = linesStarting(tap, "watchdog: over");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "watchdog: over the hard limit: resident 1600 MB (footprint 1600 MB; 2 child processes 1000 MB of it, "
              "the app's own 600 MB the soft limit's), soft 1000 MB, hard 1500 MB; no new frame decoded; renders "
              "stopped until Resume");

    sizes.children = {};
    w->sample(false);
    EXPECT_EQ(w->state.load(), 0);
    EXPECT_FALSE(w->held.load());
    EXPECT_TRUE(w->stopped.load());  // until Resume
}

TEST(Watchdog, ResumeIsRefusedWhileOverTheSoftLimit) {
    Sizes sizes;
    auto w = watchdogOn(sizes);
    sizes.own = 1600;
    w->sample(false);
    const int changes = w->changes.load();
    apptest::LogTap tap("memory");
    EXPECT_FALSE(w->resume());
    EXPECT_TRUE(w->stopped.load());
    sizes.own = 700;
    w->sample(false);
    EXPECT_TRUE(w->resume());
    EXPECT_FALSE(w->stopped.load());
    EXPECT_GT(w->changes.load(), changes + 1);
    const auto lines = linesStarting(tap, "watchdog: Resume");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.front(),
              "watchdog: Resume: resident 1600 MB, still over the soft limit 1000 MB: the renders stay stopped");
    EXPECT_EQ(lines.back(), "watchdog: Resume: resident 700 MB: the renders go on");
}

TEST(MemoryBudget, SmallBudgetsAreIgnoredAndSizesAreWritten) {
    const int before = quor::memoryBudgetMb();
    quor::setMemoryBudget(100);
    EXPECT_EQ(quor::memoryBudgetMb(), before);
    EXPECT_EQ(quor::formatMegabytes(999), "999 MB");
    EXPECT_EQ(quor::formatMegabytes(1000), "1.0 GB");
    EXPECT_EQ(quor::formatMegabytes(2048), "2.0 GB");
}

struct Reactions {
    std::vector<std::string> stops;
    int cleared = 0;
    bool lowFrames = false, decodingHeld = false;
    std::uint64_t libraryBudget = 0, soundBudget = 0;

    void attach(quor::QuorApp& app) {
        auto& s = app.services;
        s.stopPlayback = [this](const std::string& r) { stops.push_back(r); };
        s.clearCompositorCaches = [this] { ++cleared; };
        s.setFrameCacheLowMemory = [this](bool low) { lowFrames = low; };
        s.holdDecoding = [this](bool hold) { decodingHeld = hold; };
        s.setLibraryPictureBudget = [this](std::uint64_t b) { libraryBudget = b; };
        s.setSoundStoreBudget = [this](std::uint64_t b) { soundBudget = b; };
    }
};

// A window on a watchdog of its own.
class MemoryReactions : public ::testing::Test {
protected:
    void SetUp() override { app->memory.watchdog = w.get(); }
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app = apptest::makeApp(clock);
    Sizes sizes;
    std::unique_ptr<MemoryWatchdog> w = watchdogOn(sizes);
};

TEST_F(MemoryReactions, SoftThenHardLimitThenResume) {
    Reactions r;
    r.attach(*app);

    sizes.own = 1050;
    w->sample(false);
    app->update();
    EXPECT_TRUE(app->memory.low);
    EXPECT_EQ(r.cleared, 1);
    EXPECT_TRUE(r.lowFrames);
    EXPECT_EQ(r.libraryBudget, 32u << 20);
    EXPECT_EQ(r.soundBudget, 16u << 20);
    ASSERT_EQ(app->memory.events.size(), 1u);
    EXPECT_EQ(app->memory.events.back().message, "soft limit: the caches let go, the renders paused");

    app->exporter = quor::testing::runningExport();
    sizes.own = 1600;
    w->sample(false);
    app->update();
    EXPECT_EQ(r.stops, (std::vector<std::string>{"the memory's hard limit", "the memory's hard limit"}));
    EXPECT_EQ(quor::testing::finish(*app->exporter), 3) << "the export cancelled";
    EXPECT_TRUE(r.decodingHeld);
    EXPECT_EQ(app->status.text, "Export stopped: the memory's hard limit (1.6 GB)");
    EXPECT_EQ(app->status.kind, 1);
    EXPECT_EQ(app->memory.events.back().message,
              "hard limit: playback, the renders and the decoders stopped (until Resume)");

    app->pressResume();
    EXPECT_EQ(app->status.text, "Still over the memory budget (1.6 GB): rendering stays stopped");

    sizes.own = 500;
    w->sample(false);
    app->update();
    EXPECT_EQ(app->memory.events.back().message, "back to normal (the renders still stopped: Resume)");
    EXPECT_FALSE(r.lowFrames);
    EXPECT_EQ(r.libraryBudget, 128u << 20);
    app->pressResume();
    EXPECT_EQ(app->status.text, "Rendering resumed");
    app->update();
    EXPECT_EQ(app->memory.events.back().message, "the renders resumed");
    EXPECT_FALSE(app->memory.stopped);
}

TEST_F(MemoryReactions, KeepsTheLast40Events) {
    for (int i = 0; i < 41; ++i) {
        sizes.own = i % 2 ? 500 : 1050;
        w->sample(false);
        app->onMemoryState();
    }
    ASSERT_EQ(app->memory.events.size(), 40u);
    EXPECT_EQ(app->memory.events.front().message, "back to normal: the caches' sizes again, the renders go on");
}

TEST(Dormant, HoldsLoadingUntilTheWindowIsInFront) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    Reactions r;
    r.attach(*app);
    apptest::LogTap tap("document");
    app->setDormant(true);
    EXPECT_TRUE(r.decodingHeld);
    clock.t += 2.5;
    app->setDormant(true);
    app->setDormant(false);
    EXPECT_FALSE(r.decodingHeld);
    const auto lines = tap.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "in front: its media load now (dormant 2.5 s)");
}

}  // namespace
