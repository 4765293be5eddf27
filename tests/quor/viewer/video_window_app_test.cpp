// The Video Window's side in the app: the command's answers with and
// without a host, the state the shell reports, the subtitle step, and on
// llvmpipe the shared frame with its subtitles read back as a still.

#include <gtest/gtest.h>

#include <filesystem>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/image/still_writer.h"
#include "dravkit/host.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/layer.h"
#include "quor/compositor/outputs.h"
#include "quor/viewer/sequence_viewer.h"
#include "quor/viewer/video_window_app.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/quor/export/export_support.h"

namespace quor {
namespace {

using testing::LogLines;

// The host's command hook for the test's life.
struct HostHook {
    explicit HostHook(std::function<bool(const std::string&)> hook) {
        dravkit::PlatformHooks hooks = dravkit::platformHooks();
        hooks.hostCommand = std::move(hook);
        dravkit::setPlatformHooks(std::move(hooks));
    }
    ~HostHook() {
        dravkit::PlatformHooks hooks = dravkit::platformHooks();
        hooks.hostCommand = nullptr;
        dravkit::setPlatformHooks(std::move(hooks));
    }
};

TEST(VideoWindowCommand, WithoutAHostItsChoicesAreRefusedClearly) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    apptest::LogTap tap("viewer");
    const std::string unknown = "view.videowindow=full: not a choice of the Video Window (view.videowindow, =window, "
                                "=screen:N)";
    EXPECT_EQ(app->command("view.videowindow=full", "test"), unknown);
    EXPECT_EQ(app->videoWindow.message, unknown);
    EXPECT_TRUE(tap.lines().empty());

    const std::string notHere = "the video window: not here (no native app's window)";
    EXPECT_EQ(app->videoWindowCommand("view.videowindow", "test"), notHere);
    const std::string noDisplay =
        "the video window: no display 2 on this computer (View > Video Window lists the displays: Full Screen on ...)";
    EXPECT_EQ(app->videoWindowCommand("view.videowindow=screen:2", "menu"), noDisplay);
    EXPECT_EQ(app->videoWindow.message, noDisplay);
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{"view.videowindow (test): " + notHere,
                                                      "view.videowindow=screen:2 (menu): " + noDisplay}));
}

TEST(VideoWindowCommand, TheShellsStateIsTheAnswer) {
    apptest::FakeClock clock;
    std::vector<std::string> asked;
    std::string reply;
    bool replies = true;
    HostHook hook([&](const std::string& command) {
        asked.push_back(command);
        if (replies) hostReplies()["videowindow.state"] = reply;
        return true;
    });
    struct Case {
        const char* command;
        const char* reply;
        bool replies, open, scripted;
        const char* answer;
    };
    const Case cases[] = {
        {"view.videowindow", "window", true, false, false, "the video window open, in a window"},
        {"view.videowindow=screen:2", "screen:2", true, false, false,
         "the video window open, full screen on display 2"},
        {"view.videowindow=window", "2", true, false, false, "the video window open, full screen on display 2"},
        {"view.videowindow", "", true, true, false, "the video window closed"},
        {"view.videowindow=window", "", false, true, false, "the video window open, in a window"},
        {"view.videowindow=window", "", false, false, false, "the video window closed"},
        {"view.videowindow=window", "window", true, false, true,
         "the video window open, in a window (a hidden run's: made, not shown)"},
    };
    for (const Case& c : cases) {
        QuorOptions options;
        options.hideWindow = c.scripted;
        auto app = apptest::makeApp(clock, options);
        app->videoWindow.open = c.open;
        reply = c.reply;
        replies = c.replies;
        hostReplies()["videowindow.state"] = "stale";  // an old reply is never read
        asked.clear();
        EXPECT_EQ(app->videoWindowCommand(c.command, "test"), c.answer) << c.command << " " << c.reply;
        const std::string name = c.command;
        EXPECT_EQ(asked, std::vector<std::string>{"videowindow." + (name.size() > 17 ? name.substr(17) : "toggle")});
        EXPECT_EQ(hostReplies().count("videowindow.state"), 0u);
        EXPECT_EQ(app->videoWindow.message, "");
    }
}

TEST(VideoWindowState, ASmallResizeLogsNothingButChangesTheWidth) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    apptest::LogTap tap("viewer");
    const std::string open1000 = "video window open: the viewer's frame shared, made 1000 px wide when the viewer is "
                                 "narrower (one decode, one composite), on surfaces of its own; its display shows no "
                                 "EDR: an HDR output's picture as the SDR viewer shows it, 8 bits";
    app->layout.state.layoutLogged = true;
    app->setVideoWindow(true, 1000, false);
    EXPECT_FALSE(app->layout.state.layoutLogged);
    app->layout.state.layoutLogged = true;
    app->setVideoWindow(true, 1064, false);
    app->setVideoWindow(true, 1000, false);
    EXPECT_EQ(app->videoWindow.width, 1000);
    EXPECT_TRUE(app->compositor->outputCopyWanted);
    app->setVideoWindow(true, 936, false);
    EXPECT_EQ(app->compositor->outputCopyWidth, 936);
    EXPECT_EQ(tap.lines(), std::vector<std::string>{open1000});
    EXPECT_TRUE(app->layout.state.layoutLogged);

    app->setVideoWindow(true, 869, true);  // a display with EDR
    EXPECT_TRUE(app->videoWindow.edr);
    app->setVideoWindow(false, 869, true);
    EXPECT_FALSE(app->videoWindow.edr);
    EXPECT_EQ(app->videoWindow.width, 0);
    EXPECT_FALSE(app->compositor->outputCopyWanted);
    const auto lines = tap.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("made 869 px wide"), std::string::npos);
    EXPECT_NE(lines[1].find("shows EDR: an HDR output's codes in half floats"), std::string::npos);
    EXPECT_EQ(lines[2], "video window closed: the viewer's frame its own size again");
}

TEST(VideoWindowSubtitles, EachFrameSaysWhatItShowsOnceItChanges) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    apptest::LogTap tap("subtitle");
    VideoWindowState& v = app->videoWindow;
    std::string said;
    v.overlayAt = [&](std::int64_t) {
        SubtitleOverlay o;
        if (!said.empty()) o.draw = [](NVGcontext*, float, float, float, float) {};
        o.text = said;
        return o;
    };
    app->setVideoWindow(true, 640, false);
    app->playhead = 25;
    // No frame written: nothing.
    app->drawVideoWindowSubtitles();
    EXPECT_EQ(v.subtitledFrameId, -1);
    // A frame without a subtitle is done at once.
    v.sharedFrameId = 7;
    v.sharedFramePlayhead = 25;
    app->drawVideoWindowSubtitles();
    EXPECT_EQ(v.sharedFrameId, -1);
    EXPECT_EQ(v.subtitledFrameId, 7);
    v.sharedFrameId = 8;
    app->drawVideoWindowSubtitles();
    // A subtitle that cannot be drawn (no surface here) leaves the frame not done.
    said = "\"Hello\"";
    v.sharedFrameId = 9;
    app->drawVideoWindowSubtitles();
    EXPECT_EQ(v.subtitledFrameId, -1);
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{
                               "the Video Window shows no subtitle at 00:00:01:00",
                               "the Video Window shows \"Hello\": not drawn (its picture not the last one written) at "
                               "00:00:01:00"}));
    // Closing forgets them.
    app->setVideoWindow(false, 0, false);
    app->drawVideoWindowSubtitles();
    EXPECT_EQ(v.subtitleText, "");
    EXPECT_EQ(v.subtitledFrameId, -1);
}

TEST(VideoWindowStill, MeasuresTheWholePictureAndItsLowBand) {
    // 4 x 10: rows 8 and 9 white, the rest black; the band is row 8 alone.
    std::vector<std::uint16_t> rgba(4 * 10 * 4, 0);
    for (int y = 8; y < 10; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) rgba[std::size_t((y * 4 + x) * 4 + c)] = 65535;
    rgba[(9 * 4) * 4] = 0;  // a red-less pixel below the band changes only the mean
    const PictureMeasures m = measurePicture(rgba, 4, 10);
    EXPECT_NEAR(m.mean, (8 - 1.0 / 3) / 40, 1e-9);
    EXPECT_DOUBLE_EQ(m.bandMean, 1);
    EXPECT_DOUBLE_EQ(m.bandPeak, 1);
    EXPECT_EQ(measurePicture(rgba, 4, 11).mean, 0);  // too few samples: nothing measured
}

TEST(VideoWindowStill, WithoutAWindowTheRunFails) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    LogLines log;
    EXPECT_TRUE(app->videoWindowStill("still.png", clock.t));
    EXPECT_TRUE(app->progress.errorFlag);
    EXPECT_EQ(log.count("--video-window-still still.png: no Video Window open (--video-window window, --menu "
                        "view.videowindow)"),
              1);
}

// On llvmpipe: the compositor's shared frame of a grey picture, white
// subtitles drawn over its lower band, read back as the window's still.
TEST(VideoWindowStill, TheSharedFrameWithItsSubtitlesIsWritten) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    NVGcontext* vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    testing::ScratchFolder dir;
    {
        apptest::FakeClock clock;
        auto app = std::make_unique<QuorApp>(vg, QuorOptions{}, false);
        app->clock = [&clock] { return clock.t; };
        Compositor& c = *app->compositor;
        c.useGpu(vg);
        installVideoWindow(*app, nullptr);
        app->setVideoWindow(true, 320, false);
        bool subtitled = true;
        app->videoWindow.overlayAt = [&](std::int64_t) {
            SubtitleOverlay o;
            if (!subtitled) return o;
            o.text = "\"Hi\"";
            o.draw = [](NVGcontext* ctx, float, float, float w, float h) {
                nvgBeginPath(ctx);
                nvgRect(ctx, 0, 0.82f * h, w, 0.13f * h);
                nvgFillColor(ctx, nvgRGB(255, 255, 255));
                nvgFill(ctx);
            };
            return o;
        };
        Layer grey;
        grey.key = "grey";
        grey.solid = true;
        grey.solidColour[0] = grey.solidColour[1] = grey.solidColour[2] = 0.25f;
        const auto frame = [&] {
            c.beginFrame();
            nvgBeginFrame(vg, 640, 360, 1);
            app->sequenceViewer->newPicture = c.producePicture({grey}, {0, 0, 320, 180}, 1920, 1, false);
            nvgCancelFrame(vg);
            cq::gpu::submitFrame();
            app->drawVideoWindowSubtitles();
            cq::gpu::submitFrame();
        };
        LogLines log;
        frame();
        EXPECT_GE(app->videoWindow.subtitledFrameId, 0);
        EXPECT_EQ(app->videoWindow.subtitleText, "\"Hi\" over its picture (320x180 BGRA, sRGB)");
        const std::string path = dir / "window.png";
        ASSERT_TRUE(app->videoWindowStill(path, clock.t));
        EXPECT_FALSE(app->progress.errorFlag);
        EXPECT_NE(cq::image::describeStill(path).find("320x180"), std::string::npos) << cq::image::describeStill(path);
        std::string dump;
        for (const std::string& line : log.lines)
            if (line.rfind("dump: ", 0) == 0) dump = line;
        EXPECT_EQ(dump.rfind("dump: the Video Window's picture at 00:00:00:00: " + path + " (320x180, BGRA, sRGB; mean "
                             "code ",
                             0),
                  0u)
            << dump;
        EXPECT_NE(dump.find(", its peak 1.0000); its subtitles: \"Hi\" over its picture"), std::string::npos) << dump;
        EXPECT_EQ(log.count("viewer: video window: its subtitles' textures 0.3 MB (the subtitles' own picture with its "
                            "stencil)"),
                  1);

        // No subtitle for over 2 s: the textures go.
        subtitled = false;
        frame();
        clock.t += 2.5;
        frame();
        EXPECT_EQ(log.count("viewer: video window: its subtitles' textures let go (0.3 MB): none drawn for 2 s"), 1);
        app->setVideoWindow(false, 0, false);
        app->drawVideoWindowSubtitles();
        app.reset();
    }
    cq::gpu::deleteVgContext(vg);
}

}  // namespace
}  // namespace quor
