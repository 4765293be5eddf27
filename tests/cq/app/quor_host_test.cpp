// The editor's application behind the shell's windows, on the headless shell.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cq/app/doc_window.h"
#include "cq/app/headless_shell.h"
#include "cq/app/process.h"
#include "cq/app/quor_host.h"
#include "cq/gpu/gpu.h"
#include "dravkit/log.h"
#include "dravkit/ui/interface_fonts.h"
#include "dravkit/ui/key_event.h"
#include "quor/app/args.h"
#include "quor/app/quor_app.h"
#include "tests/cq/app/headless_windows.h"

namespace cq::app {
namespace {

std::string fixture(const char* name) { return std::string(std::getenv("CQ_TEST_DATA")) + "/sequence/" + name; }

// Log lines with this tag since `from`.
std::vector<std::string> linesSince(std::uint64_t from, const std::string& tag) {
    std::vector<std::string> out;
    for (const dravkit::LogEntry& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - from)))
        if (e.tag == tag) out.push_back(e.text);
    return out;
}

// Ctrl+Z, Undo's key.
KeyPress undoKey() {
    KeyPress z;
    z.key = 'Z';
    z.modifiers = ModCmd;
    z.character = 'z';
    return z;
}

// The headless windows with the editor's application in them.
class QuorWindows : public testing::HeadlessWindows {
protected:
    void SetUp() override {
        HeadlessWindows::SetUp();
        setAppFactory(makeQuorHost);
    }
    void TearDown() override {
        HeadlessWindows::TearDown();
        setLaunchOptions(quor::QuorOptions());
    }
    // A window of the given options (whether or not it is the process's
    // first), after its first frame when `draw`.
    quor::QuorApp* open(const quor::QuorOptions& options, bool draw = true) {
        setLaunchOptions(options);
        nextWindowOptions() = options;
        window = openWindow(options.file, true);
        if (!window) return nullptr;
        if (draw) window->render(true);
        return window->app()->quorApp();
    }

    DocWindow* window = nullptr;
};

TEST(QuorHost, TheCommandLinesFileOpensOnTheFirstFrame) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    struct Case {
        const char* file;
        bool opens;
        const char* status;
    };
    const Case cases[] = {
        {"complete.cquor", true, "opened complete.cquor"},
        {"missing.cquor", false, ""},
    };
    for (const Case& c : cases) {
        quor::QuorOptions options;
        options.file = fixture(c.file);
        std::unique_ptr<AppHost> host = makeQuorHost(options);
        ASSERT_NE(host, nullptr) << c.file;
        quor::QuorApp* app = host->quorApp();
        ASSERT_NE(app, nullptr);
        EXPECT_FALSE(app->documentOpened) << c.file;  // not before the first frame
        host->firstFrame();
        EXPECT_TRUE(app->documentOpened) << c.file;
        EXPECT_EQ(app->document.filePath == options.file, c.opens) << c.file;
        EXPECT_EQ(app->status.kind, c.opens ? 0 : 1) << c.file;
        if (c.opens) EXPECT_EQ(app->status.text, c.status);
        EXPECT_FALSE(host->wantsClose()) << c.file;  // an interactive run goes on
    }
}

TEST(QuorHost, TheInterfaceFacesComeFirstOrNoAppIsMade) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    std::unique_ptr<AppHost> host = makeQuorHost(quor::QuorOptions());
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host->quorApp(), nullptr);
    host.reset();
    // A font layer with no file: no reference face, so no app and the error line.
    const dravkit::ui::FontFiles kept = dravkit::ui::fontFiles();
    dravkit::ui::setFontFiles(dravkit::ui::FontFiles());
    const std::uint64_t before = dravkit::logCount();
    EXPECT_EQ(makeQuorHost(quor::QuorOptions()), nullptr);
    const std::vector<std::string> errors = linesSince(before, "error");
    dravkit::ui::setFontFiles(kept);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "no usable UI font found (Avenir.ttc, SFNS.ttf or Arial.ttf)");
}

TEST_F(QuorWindows, KeysReachTheAppThroughTheFrame) {
    quor::QuorApp* app = open(quor::QuorOptions());
    ASSERT_NE(app, nullptr);
    const std::uint64_t before = dravkit::logCount();
    const KeyPress z = undoKey();
    window->app()->keyDown(z);
    window->render(true);
    EXPECT_TRUE(app->controls.frameKeys.empty());
    const std::vector<std::string> keys = linesSince(before, "keys");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], "Ctrl+Z: to the timeline: nothing to undo");

    // With a step to undo, the same key undoes it.
    app->document.commitStep("Nudge", [](quor::Sequence&) {});
    window->app()->keyDown(z);
    window->render(true);
    EXPECT_TRUE(app->document.undoSteps.empty());
    EXPECT_EQ(app->document.redoSteps.size(), 1u);
}

// A window held by Export Movie's question: its keys and menu commands edit
// nothing; Escape answers the sheet, after the frame is presented.
TEST_F(QuorWindows, AHeldWindowRunsNoCommandAndItsSheetAnswersAfterTheFrame) {
    quor::QuorApp* app = open(quor::QuorOptions());
    ASSERT_NE(app, nullptr);
    app->document.commitStep("Nudge", [](quor::Sequence&) {});
    app->exportWait.state = quor::ExportWait::asked;
    app->exportWait.renders.resize(1);
    const KeyPress z = undoKey();
    window->app()->keyDown(z);
    window->render(true);
    EXPECT_EQ(window->app()->command("undo", "the menu bar"), "");
    EXPECT_EQ(app->document.undoSteps.size(), 1u);
    KeyPress escape;
    escape.key = dravkit::ui::kKeyEscape;
    window->app()->keyDown(escape);
    window->render(true);
    EXPECT_TRUE(app->deferredActions.empty());
    EXPECT_EQ(app->exportWait.state, quor::ExportWait::none);
    EXPECT_EQ(app->document.undoSteps.size(), 1u);
}

TEST(QuorKeyEvents, ShellKeysBecomeToolkitKeys) {
    struct Case {
        unsigned shellModifiers;
        std::uint32_t toolkitModifiers;
    };
    const Case cases[] = {
        {ModShift, dravkit::ui::kShift},
        {ModOption, dravkit::ui::kAlt},
        {ModCmd, dravkit::ui::kCtrl},
        {ModCmd | ModShift | ModCapsLock, dravkit::ui::kCtrl | dravkit::ui::kShift | dravkit::ui::kCapsLock},
    };
    for (const Case& c : cases) {
        KeyPress k;
        k.key = dravkit::ui::kKeyLeft;
        k.scan = 113;
        k.modifiers = c.shellModifiers;
        k.repeat = true;
        const dravkit::ui::KeyEvent e = toKeyEvent(k);
        EXPECT_EQ(e.modifiers, c.toolkitModifiers);
        EXPECT_EQ(e.key, dravkit::ui::kKeyLeft);
        EXPECT_EQ(e.scanCode, 113);
        EXPECT_TRUE(e.repeat);
    }
}

TEST_F(QuorWindows, ClosingAsksFirstOnlyWhenInteractive) {
    struct Case {
        const char* name;
        bool scripted;
        int answer;  // 0 Save, 1 Don't Save, 2 Cancel
        bool asked, closes;
    };
    const Case cases[] = {
        {"cancel", false, 2, true, false},
        {"don't save", false, 1, true, true},
        {"scripted", true, 2, false, true},
    };
    for (const Case& c : cases) {
        quor::QuorOptions options;
        options.exitAfterRender = c.scripted;
        quor::QuorApp* app = open(options, false);  // a scripted run's first frame would end it
        ASSERT_NE(app, nullptr) << c.name;
        app->document.commitStep("Nudge", [](quor::Sequence&) {});
        bool asked = false;
        app->docServices.saveChangesAlert = [&](const std::string&, const std::string&) {
            asked = true;
            return c.answer;
        };
        quitting() = false;
        runCommand(window, "app:close");
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(documentWindows().empty(), c.closes) << c.name;
        shutdownWindows();
    }
}

TEST(QuorRun, AScriptedRunEndsByItselfOnceDrawnAndSettled) {
    quor::QuorOptions options;
    options.file = fixture("complete.cquor");
    options.exitAfterRender = true;
    setLaunchOptions(options);
    nextWindowOptions() = options;  // when an earlier test made the first window
    setAppFactory(makeQuorHost);
    const std::uint64_t before = dravkit::logCount();
    HeadlessShell shell;
    EXPECT_EQ(runWithShell(shell), 0);
    EXPECT_TRUE(documentWindows().empty());
    const std::vector<std::string> exit = linesSince(before, "exit");
    ASSERT_EQ(exit.size(), 1u);
    EXPECT_EQ(exit[0].rfind("scripted run done (drawn, saved, screenshot); ", 0), 0u) << exit[0];
    setAppFactory(nullptr);
    setLaunchOptions(quor::QuorOptions());
}

TEST(PictureFit, ThePictureKeepsItsShapeCentredInTheWindow) {
    const struct {
        int pictureWidth, pictureHeight, width, height;
        int x, y, w, h;
    } cases[] = {
        {2880, 1800, 1440, 900, 0, 0, 1440, 900},  // 2x: the whole window
        {1100, 800, 600, 300, 93, 0, 413, 300},    // bars left and right
        {1920, 1080, 1000, 1000, 0, 218, 1000, 563},
        {0, 0, 640, 480, 0, 0, 640, 480},  // no picture: the whole window
    };
    for (const auto& c : cases) {
        int x = -1, y = -1, w = -1, h = -1;
        fitPicture(c.pictureWidth, c.pictureHeight, c.width, c.height, x, y, w, h);
        EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({c.x, c.y, c.w, c.h}))
            << c.pictureWidth << "x" << c.pictureHeight << " in " << c.width << "x" << c.height;
    }
}

// A snapshot run's window draws at the pictures' size into a frame buffer of
// its own whatever its size on screen, which shows the picture scaled down.
TEST_F(QuorWindows, ASnapshotWindowOfAnotherSizeDrawsOffscreenAndShowsThePictureScaledDown) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cq-snapshot-window-" + std::to_string(::getpid()));
    struct Removed {
        std::filesystem::path path;
        ~Removed() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removed{folder};
    quor::QuorOptions options;
    options.snapshot.dir = folder.string();
    options.snapshot.width = 1100;
    options.snapshot.height = 800;
    ASSERT_NE(open(options, false), nullptr);
    // As on screen: the window's own swap chain is smaller than the pictures.
    cq::gpu::releaseTarget(window->graphics->swapChain);
    window->graphics->swapChain = cq::gpu::offscreenFrameBuffer(600, 300);
    window->pixelWidth = 600;
    window->pixelHeight = 300;
    window->scale = 1;
    const std::uint64_t from = dravkit::logCount();
    window->render(true);
    window->render(true);
    cq::gpu::Target* target = window->graphics->snapshotTarget;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->width, 1100);
    EXPECT_EQ(target->height, 800);
    int made = 0;
    for (const dravkit::LogEntry& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - from)))
        made += e.text ==
                "--snapshot: the window drawn into an offscreen frame buffer 1100x800 px (1100x800 pt), whatever "
                "the screen; the window on screen shows it scaled down";
    EXPECT_EQ(made, 1);  // made once

    std::vector<std::uint8_t> shown(600 * 300 * 4), picture(1100 * 800 * 4);
    ASSERT_TRUE(cq::gpu::readTexturePixels(cq::gpu::targetTexture(window->graphics->swapChain), 0, 0, 600, 300,
                                           cq::gpu::ReadRGBA8, shown.data(), 600 * 4))
        << cq::gpu::pixelsError();
    ASSERT_TRUE(cq::gpu::readTexturePixels(cq::gpu::targetTexture(target), 0, 0, 1100, 800, cq::gpu::ReadRGBA8,
                                           picture.data(), 1100 * 4))
        << cq::gpu::pixelsError();
    const auto rgb = [](const std::vector<std::uint8_t>& p, int width, int x, int y) {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
        return std::vector<int>({p[i], p[i + 1], p[i + 2]});
    };
    EXPECT_EQ(rgb(shown, 600, 20, 150), std::vector<int>({0, 0, 0}));   // the bar left of the picture
    EXPECT_EQ(rgb(shown, 600, 580, 150), std::vector<int>({0, 0, 0}));  // and right of it
    // The window shows the whole picture: their mean colours agree.
    const auto mean = [](const std::vector<std::uint8_t>& p, int width, int x0, int x1, int height) {
        std::vector<double> sums(3, 0);
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) sums[std::size_t(c)] += p[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(c)];
        for (double& v : sums) v /= double(x1 - x0) * height;
        return sums;
    };
    const std::vector<double> whole = mean(picture, 1100, 0, 1100, 800), seen = mean(shown, 600, 94, 505, 300);
    EXPECT_GT(whole[0] + whole[1] + whole[2], 30);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[std::size_t(c)], whole[std::size_t(c)], 4) << c;
}

}  // namespace
}  // namespace cq::app
