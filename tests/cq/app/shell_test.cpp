#include <atomic>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>

#include <glib.h>
#include <gtest/gtest.h>

#include "cq/app/doc_window.h"
#include "cq/app/graphics.h"
#include "cq/gpu/gpu.h"
#include "cq/app/headless_shell.h"
#include "cq/app/input_translate.h"
#include "cq/app/main_loop.h"
#include "cq/app/process.h"
#include "cq/app/window_records.h"
#include "cq/media/environment.h"
#include "dravkit/log.h"
#include "quor/app/args.h"
#include "tests/cq/app/fake_app.h"
#include "tests/cq/app/headless_windows.h"

using namespace cq::app;
using cq::app::testing::FakeBehaviour;
using cq::app::testing::FakeLog;

namespace {

TEST(InputTranslation, ModifiersWheelAndStartSize) {
    EXPECT_EQ(modifierBits(4), ModCmd);  // the Ctrl key acts as Cmd
    EXPECT_EQ(modifierBits(1 | 2 | 4 | 8 | 16), ModShift | ModCapsLock | ModCmd | ModOption | ModNumLock);
    struct Wheel {
        int direction;
        double dx, dy;
        float nx, ny;
    };
    const Wheel wheels[] = {{0, 0, 0, 0, 1},  {1, 0, 0, 0, -1},   {2, 0, 0, 1, 0},
                            {3, 0, 0, -1, 0}, {4, 0, 2, 0, -2},   {4, 0.5, 0, -0.5, 0}};
    for (const Wheel& w : wheels) {
        const WheelNotches n = wheelNotches(w.direction, w.dx, w.dy);
        EXPECT_FLOAT_EQ(n.dx, w.nx) << w.direction;
        EXPECT_FLOAT_EQ(n.dy, w.ny) << w.direction;
    }
    EXPECT_EQ(graphicsStartSize(0, 0, 48).width, 1280);
    EXPECT_EQ(graphicsStartSize(0, 0, 48).height, 800);
    EXPECT_EQ(graphicsStartSize(1000, 48, 48).height, 800);
    EXPECT_EQ(graphicsStartSize(1920, 1080, 72).height, 1008);
    EXPECT_STREQ(cursorName(0x36002), "text");
    EXPECT_STREQ(cursorName(0x37005), "default");
}

TEST(InputTranslation, RendererChoice) {
    EXPECT_EQ(rendererPreference("d3d11"), 1);
    EXPECT_EQ(rendererPreference("d3d12"), 2);
    EXPECT_EQ(rendererPreference("warp"), 3);
    EXPECT_EQ(rendererPreference("D3D11"), 0);
    EXPECT_EQ(rendererPreference("auto"), 0);
    EXPECT_TRUE(softwareWanted(3));

}

TEST(TickScheduling, LastArmingWins) {
    EXPECT_EQ(tickDelay(0), 1u);
    EXPECT_EQ(tickDelay(-5), 1u);
    EXPECT_EQ(tickDelay(250), 250u);
    scheduleTick(5);  // no loop yet: nothing happens

    int calls = 0;
    int answer = 250;
    MainLoop loop([&] {
        ++calls;
        return answer;
    });
    loop.scheduleTick(0);
    EXPECT_EQ(loop.pendingDelay(), 1u);
    while (calls == 0) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(loop.pendingDelay(), 250u);
    scheduleTick(1);  // a pointer move brings the next tick forward
    EXPECT_EQ(loop.pendingDelay(), 1u);
    answer = 0;
    while (calls == 1) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(loop.pendingDelay(), 1u);
}

TEST(TickScheduling, WakeFromAnotherThread) {
    std::atomic<int> calls{0};
    MainLoop loop([&] {
        if (++calls == 2) mainLoop()->quit();
        return 600000;  // only a wake brings the next tick
    });
    const guint guard = g_timeout_add_seconds(20, [](gpointer) -> gboolean {
        mainLoop()->quit();
        return G_SOURCE_REMOVE;
    }, nullptr);
    loop.scheduleTick(1);
    std::thread waker([&] {
        while (calls.load() == 0) std::this_thread::yield();
        loop.wake();
    });
    loop.run();
    waker.join();
    g_source_remove(guard);
    EXPECT_EQ(calls.load(), 2);
}

TEST(TickScheduling, WindowWaitRoundsUp) {
    EXPECT_EQ(windowWait(false, 0.25, 0.1), 150);
    EXPECT_EQ(windowWait(false, 0.25, 0.2499), 1);
    EXPECT_EQ(windowWait(false, 0.25, 0.3), 0);
    EXPECT_EQ(windowWait(true, 0.25, 0.0), 0);
}

using cq::app::testing::HeadlessWindows;

TEST_F(HeadlessWindows, NoWindowIdlesAndDialogsStopDrawing) {
    EXPECT_EQ(tick(), 250);
    DocWindow* w = openWindow("", true);
    ASSERT_NE(w, nullptr);
    int ran = 0;
    queueLater([&] {
        ++ran;
        queueLater([&] { ++ran; });  // waits for the next tick
    });
    {
        ModalScope dialog;
        EXPECT_EQ(tick(), 50);
        EXPECT_EQ(ran, 0);
        EXPECT_EQ(log.frames, 0);
    }
    tick();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(log.frames, 1);
    tick();
    EXPECT_EQ(ran, 2);
}

TEST_F(HeadlessWindows, HiddenWindowDrawsIntoItsOffscreenTarget) {
    DocWindow* w = openWindow("", true);
    ASSERT_NE(w, nullptr) << cq::gpu::lastError();
    EXPECT_EQ(w->pixelWidth, 1280);
    EXPECT_EQ(w->pixelHeight, 800);
    const int wait = tick();
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 250);
    EXPECT_EQ(log.events.front(), "firstFrame");
    EXPECT_EQ(log.lastPixelWidth, 1280);
    std::vector<std::uint8_t> rgba(1280 * 800 * 4);
    ASSERT_TRUE(cq::gpu::readTexturePixels(cq::gpu::targetTexture(w->graphics->swapChain), 0, 0, 1280, 800,
                                           cq::gpu::ReadRGBA8, rgba.data(), 1280 * 4))
        << cq::gpu::pixelsError();
    for (std::size_t at : {std::size_t(0), rgba.size() / 2, rgba.size() - 4}) {
        EXPECT_EQ(rgba[at], 0x33);
        EXPECT_EQ(rgba[at + 1], 0x66);
        EXPECT_EQ(rgba[at + 2], 0xCC);
    }
}

TEST_F(HeadlessWindows, GraphicsStartSizesAndLaterWindowsOptions) {
    DocWindow* w = openWindow("", true);  // any earlier window makes this one a later one
    ASSERT_NE(w, nullptr);
    std::vector<std::string> files;
    setAppFactory([&](const quor::QuorOptions& o) -> std::unique_ptr<AppHost> {
        files.push_back(o.file);
        return std::make_unique<cq::app::testing::FakeApp>(log, behaviour);
    });
    int asked = -1;
    cq::gpu::Target* first = w->graphics->swapChain;
    nextWindowOptions().file = "b.cquor";
    EXPECT_TRUE(startGraphics(
        *w,
        [&](int pw, int ph) {
            asked = pw * 10 + ph;
            return cq::gpu::offscreenFrameBuffer(pw, ph);
        },
        0, 0, 0.0f));
    EXPECT_EQ(asked, 11);  // a 0 x 0 panel starts at 1 x 1
    EXPECT_EQ(w->scale, 1.0f);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], "");  // a later window never reopens a FILE
    EXPECT_EQ(nextWindowOptions().file, "");
    cq::gpu::releaseTarget(w->graphics->swapChain);
    w->graphics->swapChain = first;
}

TEST_F(HeadlessWindows, IdsAreNeverReused) {
    DocWindow* a = openWindow("", true);
    DocWindow* b = openWindow("", true);
    ASSERT_TRUE(a && b);
    const int first = a->id, second = b->id, firstRecord = recordId(a), secondRecord = recordId(b);
    EXPECT_EQ(second, first + 1);
    a->close();
    DocWindow* c = openWindow("", true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->id, second + 1);
    EXPECT_EQ(recordId(c), secondRecord + 1);
    EXPECT_NE(recordId(c), firstRecord);
    EXPECT_FALSE(quitting());
}

TEST_F(HeadlessWindows, CloseButtonPostsCloseAndTheLastWindowQuits) {
    shell.exitCode = -1;
    DocWindow* w = openWindow("", true);
    ASSERT_NE(w, nullptr);
    const int id = recordId(w);
    behaviour.mayClose = false;  // the app refuses (Cancel in its save prompt)
    shell.records().closeRequested(id);
    EXPECT_EQ(documentWindows().size(), 1u);  // the platform never closes it itself
    tick();
    EXPECT_EQ(documentWindows().size(), 1u);
    behaviour.mayClose = true;
    shell.records().closeRequested(id);
    tick();
    EXPECT_TRUE(documentWindows().empty());
    EXPECT_TRUE(quitting());
    EXPECT_EQ(shell.exitCode, 0);
    EXPECT_EQ(tick(), 250);
}

TEST_F(HeadlessWindows, EventsAfterDestroyAreIgnored) {
    DocWindow* w = openWindow("", true);
    ASSERT_NE(w, nullptr);
    const int id = recordId(w);
    openWindow("", true);  // keeps the run going
    w->close();
    const std::size_t before = log.events.size();
    ShellRecords& r = shell.records();
    r.pressed(id, 0, 5, 5);
    r.released(id, 5, 5);
    r.moved(id, 5, 5);
    r.wheel(id, {0, 1});
    r.resized(id, 100, 100, 1);
    EXPECT_FALSE(r.keyDown(id, 'a', 38, 0));
    r.typed(id, "a", 0);
    r.focus(id, true);
    r.closeRequested(id);
    EXPECT_EQ(log.events.size(), before) << log.events.back();
    tick();
    EXPECT_EQ(documentWindows().size(), 1u);
}

TEST_F(HeadlessWindows, PointerWheelAndSize) {
    DocWindow* w = openWindow("", true);
    ASSERT_NE(w, nullptr);
    const int id = recordId(w);
    ShellRecords& r = shell.records();
    r.resized(id, 1000.3, 600.2, 1.25f);
    EXPECT_EQ(w->pixelWidth, 1250);
    EXPECT_EQ(w->pixelHeight, 750);
    r.resized(id, 0.2, 600, 1.0f);  // no width: nothing
    EXPECT_EQ(w->pixelWidth, 1250);
    log.events.clear();
    r.pressed(id, -1, 10, 10);  // a side button alone
    r.released(id, 10, 10);     // no press before it
    EXPECT_TRUE(log.events.empty());
    r.pressed(id, 1, 25, 50);
    r.released(id, 30, 60);  // reported as the button pressed
    r.wheel(id, wheelNotches(1, 0, 0));
    r.wheel(id, wheelNotches(4, 0, 2));
    const std::vector<std::string> expected = {"button 1 down 20 40 clicks 0", "button 1 up 24 48 clicks 0",
                                               "wheel 0 -1", "wheel 0 -2"};
    EXPECT_EQ(log.events, expected);
    log.events.clear();
    r.pressed(id, 0, 10, 10);
    r.released(id, 10, 10);
    r.pressed(id, 0, 11, 10);
    EXPECT_EQ(log.events.back(), "button 0 down 8.8 8 clicks 2");
}

TEST_F(HeadlessWindows, KeysAndTypedText) {
    DocWindow* w = openWindow("", true);
    ASSERT_NE(w, nullptr);
    const int id = recordId(w);
    ShellRecords& r = shell.records();
    EXPECT_TRUE(r.keyDown(id, 'a', 38, 4));
    EXPECT_TRUE(r.keyDown(id, 'a', 38, 4));  // held: a repeat
    EXPECT_TRUE(r.keyUp(id, 'a', 38, 4));
    EXPECT_FALSE(r.keyDown(id, 0xffe9, 64, 0));  // Alt alone is left to the system
    ASSERT_EQ(log.keys.size(), 2u);
    EXPECT_EQ(log.keys[0].key, 'A');
    EXPECT_EQ(log.keys[0].character, 'a');
    EXPECT_EQ(log.keys[0].modifiers, unsigned(ModCmd));
    EXPECT_FALSE(log.keys[0].repeat);
    EXPECT_TRUE(log.keys[1].repeat);

    struct Typed {
        std::string text;
        unsigned state;
        std::string kept;
    };
    const Typed cases[] = {
        {"\xF0\x9F\x98\x80", 0, "\xF0\x9F\x98\x80"},  // an emoji: four bytes
        {"\xEF\x9C\x81", 0, ""},                      // U+F701, a function-key code point
        {"c", 4, ""},                                 // Ctrl+C is a chord, not text
        {"\xE2\x82\xAC", 4 | 128, "\xE2\x82\xAC"},    // AltGr+E with Ctrl held types the euro sign
        {"\t", 0, ""},
        {"a\xC3\xA9", 0, "a\xC3\xA9"},
    };
    for (const Typed& c : cases) {
        log.typed.clear();
        r.typed(id, c.text, c.state);
        EXPECT_EQ(log.typed, c.kept) << c.text;
    }
    r.focus(id, false);
    EXPECT_EQ(log.events.back(), "focus out");
    EXPECT_EQ(log.events[log.events.size() - 2], "keyUp -1");  // keys held are let go
}

TEST_F(HeadlessWindows, ScriptedEndClosesWithItsCode) {
    for (bool error : {false, true}) {
        behaviour.wantsClose = true;
        behaviour.error = error;
        quitting() = false;
        DocWindow* w = openWindow("", true);
        ASSERT_NE(w, nullptr);
        tick();
        EXPECT_TRUE(documentWindows().empty());
        EXPECT_EQ(shell.exitCode, error ? 1 : 0);
    }
}

// Whole runs through the headless shell's loop.
struct RunCase {
    const char* name;
    std::function<void(FakeBehaviour&)> setUp;
    bool noApp;
    int code;
};

TEST(HeadlessRun, ExitCodes) {
    const RunCase cases[] = {
        {"finished", [](FakeBehaviour& b) { b.wantsClose = true; }, false, 0},
        {"stopped after an error", [](FakeBehaviour& b) { b.wantsClose = b.error = true; }, false, 1},
        {"quit with 3", [](FakeBehaviour& b) { b.onFrame = [](int) { shell()->quit(3); }; }, false, 3},
        {"no window made", [](FakeBehaviour&) {}, true, 1},
    };
    for (const RunCase& c : cases) {
        FakeLog log;
        FakeBehaviour behaviour;
        c.setUp(behaviour);
        if (c.noApp) setAppFactory([](const quor::QuorOptions&) { return std::unique_ptr<AppHost>(); });
        else setAppFactory(cq::app::testing::fakeFactory(log, behaviour));
        setLaunchOptions(quor::QuorOptions());
        HeadlessShell shell;
        EXPECT_EQ(runWithShell(shell), c.code) << c.name;
        EXPECT_TRUE(documentWindows().empty()) << c.name;
    }
    EXPECT_EQ(finalExitCode(0, 3), 3);
    EXPECT_EQ(finalExitCode(1, 3), 1);
    setAppFactory(nullptr);
}

TEST(HeadlessRun, DisplayOnlyForInteractiveRuns) {
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    FakeLog log;
    FakeBehaviour behaviour;
    behaviour.wantsClose = true;
    setAppFactory(cq::app::testing::fakeFactory(log, behaviour));
    const char* scripted[] = {"cadrell-quor", "--exit-after-render"};
    EXPECT_EQ(runProcess(2, const_cast<char**>(scripted)), 0);
    EXPECT_EQ(log.frames, 1);
    const char* interactive[] = {"cadrell-quor"};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runProcess(1, const_cast<char**>(interactive)), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("DISPLAY is not set"), std::string::npos);
    EXPECT_EQ(log.frames, 1);
    setAppFactory(nullptr);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace

TEST_F(HeadlessWindows, FirstWindowChoosesSoftwareDecodingOnSoftwareRendering) {
    DocWindow* w = openWindow("", true);
    ASSERT_NE(w, nullptr) << cq::gpu::lastError();
    ASSERT_TRUE(cq::gpu::isWarp());  // llvmpipe in tests
    const std::string wanted =
        "video decoding: software decoding: the interface draws with software rendering (no GPU to decode on)";
    // The choice runs on its own thread once per process, whichever window came first.
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
        for (const dravkit::LogEntry& e : dravkit::logLinesSince(0))
            if (e.tag == "app" && e.text == wanted) seen = true;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(cq::media::decodingDeviceText(),
              "software decoding: the interface draws with software rendering (no GPU to decode on)");
}
