#include <gtest/gtest.h>

#include "docwin_support.h"

namespace {

using namespace docwin;

TEST(PlayedFramePath, BeforeTheExtensionOfTheLastComponentOnly) {
    struct Case {
        const char* still;
        const char* played;
    };
    const Case cases[] = {
        {"out/frame.png", "out/frame-played.png"},
        {"frame.png", "frame-played.png"},
        {"frame", "frame-played.png"},
        {"/tmp/out.v2/frame", "/tmp/out.v2/frame-played.png"},
        {"/tmp/out.v2/frame.tiff", "/tmp/out.v2/frame-played.png"},
        {"/tmp/.hidden", "/tmp/.hidden-played.png"},
        {"a.b.png", "a.b-played.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(quor::playedFramePath(c.still), c.played) << c.still;
}

TEST(AddReason, OnlyUnmetReasonsWithSeparators) {
    std::string list;
    quor::addReason(list, true, "met", "; ");
    quor::addReason(list, false, "one", "; ");
    quor::addReason(list, false, "two", "; ");
    EXPECT_EQ(list, "one; two");
}

struct Shots {
    int taken = 0;
};

std::unique_ptr<quor::QuorApp> scriptedApp(apptest::FakeClock& clock, Shots& shots, quor::QuorOptions options) {
    options.screenshot = "/tmp/never-written.png";
    auto app = apptest::makeApp(clock, options);
    app->docServices.screenshot = [&shots](const std::string&, int, int) { return ++shots.taken, true; };
    app->documentOpened = true;
    app->progress.stepsApplied = true;
    app->docwin.stepsAppliedAt = clock.t;
    return app;
}

TEST(Settled, TenSecondsAfterTheLastStepWhenNoFrameIsDecoded) {
    apptest::FakeClock clock;
    Shots shots;
    auto app = scriptedApp(clock, shots, {});
    const std::pair<double, bool> frames[] = {{0, false}, {9.9, false}, {10.0, false}, {10.1, true}};
    const double start = clock.t;
    for (const auto& [after, settled] : frames) {
        clock.t = start + after;
        app->updateSettled();
        EXPECT_EQ(app->docwin.settled, settled) << after;
    }
    // Services still at work keep it from being ready; an AI generation from settling.
    bool servicesReady = false, generating = true;
    app->docServices.servicesReady = [&servicesReady] { return servicesReady; };
    app->docServices.generating = [&generating] { return generating; };
    app->updateSettled();
    EXPECT_FALSE(app->docwin.ready);
    servicesReady = true;
    app->updateSettled();
    EXPECT_TRUE(app->docwin.ready);
    EXPECT_FALSE(app->docwin.settled);
    generating = false;
    app->updateSettled();
    EXPECT_TRUE(app->docwin.settled);

    // A later action moves the 10 s on.
    app->docwin.lastActionAt = clock.t;
    clock.t += 5;
    app->updateSettled();
    EXPECT_FALSE(app->docwin.settled);
}

TEST(Settled, TheScreenshotIsTakenOnceOnTheFirstSettledFrame) {
    apptest::FakeClock clock;
    Shots shots;
    auto app = scriptedApp(clock, shots, {});
    bool decoded = false;
    app->docServices.viewerShowsFrame = [&decoded] { return decoded; };
    app->docServices.picturesMade = [] { return true; };

    const bool decodedPerFrame[] = {false, true, false, true};
    const int takenAfter[] = {0, 1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        decoded = decodedPerFrame[i];
        app->updateSettled();
        app->automationChecks(800, 600);
        EXPECT_EQ(shots.taken, takenAfter[i]) << i;
    }
    EXPECT_TRUE(app->progress.pictureTaken);
    EXPECT_EQ(app->framesChecked, 4);
}

TEST(Settled, PlayWithExitAfterTakesThePictureAtItsMark) {
    apptest::FakeClock clock;
    Shots shots;
    quor::QuorOptions options;
    options.play = true;
    options.exitAfterSeconds = 5;
    auto app = scriptedApp(clock, shots, options);
    app->docServices.viewerShowsFrame = [] { return true; };
    app->docServices.picturesMade = [] { return true; };
    std::string stopped;
    app->services.stopPlayback = [&stopped](const std::string& why) { stopped = why; };
    app->play.startedAt = clock.t;

    app->updateSettled();
    app->automationChecks(10, 10);
    EXPECT_EQ(shots.taken, 0);  // settled, but not at the mark yet
    clock.t += 5;
    app->automationChecks(10, 10);
    EXPECT_EQ(shots.taken, 1);
    EXPECT_FALSE(stopped.empty());
    app->automationChecks(10, 10);
    EXPECT_EQ(shots.taken, 1);
}

TEST(Settled, TheDumpWaitsForThePlayedFrameThenGivesUp) {
    struct Case {
        bool engineDraws;
        double wait;
        bool playedWritten;
        bool error;
    };
    const Case cases[] = {{true, 1, true, false}, {false, 59, false, false}, {false, 61, false, true}};
    for (const Case& c : cases) {
        apptest::FakeClock clock;
        Shots shots;
        quor::QuorOptions options;
        options.dumpFrame = "out/frame.png";
        auto app = scriptedApp(clock, shots, options);
        app->docServices.viewerShowsFrame = [] { return true; };
        app->docServices.picturesMade = [] { return true; };
        app->docServices.dumpFrame = [](const std::string&, const std::string&, bool& wantPlayed) {
            wantPlayed = true;
            return true;
        };
        app->docServices.frameEngineDrew = [&c] { return c.engineDraws; };
        std::string played;
        app->docServices.dumpPlayedFrame = [&played](const std::string& path, const std::string&) {
            played = path;
            return true;
        };
        app->updateSettled();
        app->automationChecks(10, 10);
        EXPECT_EQ(app->progress.dumpState, 1);
        clock.t += c.wait;
        app->automationChecks(10, 10);
        EXPECT_EQ(played, c.playedWritten ? "out/frame-played.png" : "") << c.wait;
        EXPECT_EQ(app->progress.errorFlag, c.error) << c.wait;
        EXPECT_EQ(app->progress.dumpState, c.playedWritten || c.error ? 2 : 1) << c.wait;
    }
}

TEST(RenderWait, ReportsEveryTwentySecondsWhatIsMissing) {
    apptest::FakeClock clock;
    Shots shots;
    quor::QuorOptions options;
    options.renderWait = true;
    auto app = scriptedApp(clock, shots, options);
    std::vector<std::string> missing = {"the clips' effects", "the transitions' renders"};
    app->docwin.renderWaitMissing = [&missing] { return missing; };
    apptest::LogTap log("ready");

    for (int s = 0; s <= 40; s += 5) {
        app->updateSettled();
        EXPECT_FALSE(app->docwin.ready);
        clock.t += 5;
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "--render-wait: 20 s waiting for the clips' effects; the transitions' renders",
                               "--render-wait: 40 s waiting for the clips' effects; the transitions' renders"}));
    missing.clear();
    app->updateSettled();
    EXPECT_TRUE(app->docwin.ready);
    EXPECT_EQ(app->docwin.renderWaitStart, -1);
}

}  // namespace
