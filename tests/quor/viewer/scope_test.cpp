// A video scope on the headless GPU: its read-back, its worker's results,
// its place and controls, and its drawing read back from an offscreen target.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "dravkit/ui/ui.h"
#include "quor/viewer/scope.h"
#include "tests/picture_check.h"

namespace quor {
namespace {

using dravkit::ui::Rect;

// A GPU picture of one flat colour, released with the fixture.
struct Picture {
    std::int32_t texture = 0;
    Picture(int width, int height, std::uint8_t level)
        : Picture(width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, level)) {}
    Picture(int width, int height, const std::vector<std::uint8_t>& px) {
        texture = cq::gpu::createTexture(width, height, cq::gpu::RGBA8, px.data(), width * 4, false);
    }
    ~Picture() { cq::gpu::releaseTexture(texture); }
};

class ScopeCapture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError(); }

    // Collects until the worker has done `analyses` and its result was offered.
    static void waitForWorker(VideoScope& scope, std::int64_t analyses) {
        for (int i = 0; i < 500 && scope.workerAnalyses() < analyses; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        scope.collect();
    }

    static double meanRed(const VideoScope& scope) { return scope.summary().stats.meanRed; }
};

TEST_F(ScopeCapture, ReadsBackAtMostTheSmallBoxAndNothingFromNoPicture) {
    const struct {
        int width, height, readWidth, readHeight;
    } sizes[] = {{1920, 1080, 480, 720}, {300, 200, 300, 200}};
    for (const auto& s : sizes) {
        VideoScope scope(nullptr, kWaveformScope);
        Picture picture(s.width, s.height, 100);
        scope.capture(picture.texture, s.width, s.height, 0, true);
        EXPECT_EQ(scope.readBackWidth(), s.readWidth);
        EXPECT_EQ(scope.readBackHeight(), s.readHeight);
        EXPECT_EQ(scope.resultsApplied(), 1);
        EXPECT_NEAR(meanRed(scope), 100.0 / 255 * 100, 0.01);
    }

    VideoScope scope(nullptr, kWaveformScope);
    EXPECT_TRUE(scope.describeStats().empty());
    Picture tiny(1, 1, 100);
    scope.capture(0, 640, 480, 0, true);
    scope.capture(tiny.texture, 1, 1, 1, true);
    EXPECT_EQ(scope.resultsApplied(), 0);
    EXPECT_TRUE(scope.describeStats().empty());
    std::vector<std::uint8_t> image;
    int w = 0, h = 0;
    EXPECT_FALSE(scope.imagePixels(image, w, h));
}

TEST_F(ScopeCapture, WithinAThirtiethOfASecondOnlyCollects) {
    VideoScope scope(nullptr, kWaveformScope);
    Picture dark(64, 32, 40), light(64, 32, 200);
    EXPECT_TRUE(scope.captureDue(0));
    scope.capture(dark.texture, 64, 32, 10.0, false);
    EXPECT_FALSE(scope.captureDue(10.020));
    scope.capture(light.texture, 64, 32, 10.020, false);  // 20 ms later: not read
    waitForWorker(scope, 1);
    EXPECT_EQ(scope.resultsApplied(), 1);
    EXPECT_NEAR(meanRed(scope), 40.0 / 255 * 100, 0.01);
    EXPECT_EQ(scope.workerAnalyses(), 1);
    EXPECT_TRUE(scope.captureDue(10.034));

    // Immediate reads it all the same.
    scope.capture(light.texture, 64, 32, 10.021, true);
    EXPECT_NEAR(meanRed(scope), 200.0 / 255 * 100, 0.01);
    EXPECT_NE(scope.describeStats().find("the picture read back 64x32, 2 waveforms"), std::string::npos)
        << scope.describeStats();
}

TEST_F(ScopeCapture, ALateResultIsShownAtTheNewGain) {
    VideoScope scope(nullptr, kWaveformScope);
    Picture picture(48, 40, 90);
    scope.capture(picture.texture, 48, 40, 0, false);
    scope.setGain(4);  // before the worker's result is taken
    waitForWorker(scope, 1);
    ASSERT_EQ(scope.resultsApplied(), 1);
    EXPECT_EQ(scope.summary().stats.gain, 4);
    std::vector<std::uint8_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(scope.imagePixels(shown, w, h));
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 256);

    // The same picture analysed at gain 4 directly gives the same image.
    std::vector<std::uint8_t> px(48 * 40 * 4, 90);
    ScopeResult direct;
    analyseScope(kWaveformScope, px.data(), 48, 40, 4, direct);
    EXPECT_EQ(shown, direct.image);

    // A gain change re-renders the kept counts without a new result.
    scope.setGain(0.25);
    EXPECT_EQ(scope.resultsApplied(), 1);
    EXPECT_EQ(scope.summary().stats.gain, 0.25);
}

TEST_F(ScopeCapture, AnImmediateCaptureDropsTheResultsOfOlderOnes) {
    VideoScope scope(nullptr, kHistogramScope);
    Picture old(32, 32, 30), now(32, 32, 220);
    for (int i = 0; i < 3; ++i) scope.capture(old.texture, 32, 32, i * 0.1, false);
    scope.capture(now.texture, 32, 32, 0.31, true);
    const std::int64_t applied = scope.resultsApplied();
    for (int i = 0; i < 200; ++i) {  // whatever the worker still finishes arrives late
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        scope.collect();
    }
    EXPECT_EQ(scope.resultsApplied(), applied);
    EXPECT_NEAR(meanRed(scope), 220.0 / 255 * 100, 0.01);
}

TEST(ScopePlace, SizesAtEachReference) {
    const struct {
        Rect reference;
        int kind;
        Rect want;
    } cases[] = {
        {{0, 0, 600, 400}, kWaveformScope, {350, 10, 240, 108}},
        {{0, 0, 2000, 1000}, kParadeScope, {1430, 10, 560, 228}},
        {{0, 0, 230, 400}, kHistogramScope, {10, 10, 210, 96.75f}},
        {{0, 0, 1000, 500}, kVectorscope, {764, 10, 226, 238}},
    };
    const int corners[] = {0, 0, 1, 0};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Rect got = scopeRect(cases[i].reference, corners[i], cases[i].kind);
        EXPECT_EQ(got, cases[i].want) << i << ": " << got.x << "," << got.y << " " << got.w << "x" << got.h;
    }
    // Bottom corners sit 10 above the bottom.
    EXPECT_EQ(scopeRect({0, 0, 600, 400}, 3, kWaveformScope).y, 400 - 10 - 108);
}

// Drives a scope's overlay input without drawing: the rects come from the
// placement alone (no vector context).
struct Overlay {
    VideoScope scope{nullptr, kWaveformScope};
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    Rect reference{0, 0, 600, 400};
    int corner = 0;
    ScopeAction action;

    Overlay() { frame(); }
    bool frame() {
        const bool consumed = scope.handleOverlayInput(input, reference, corner, action);
        ui.input = &input;
        scope.drawOver(ui, reference, corner, ScopeMarks{});
        input.beginFrame();
        return consumed;
    }
};

TEST(ScopeInput, WheelStepsAccumulateAndADropPicksTheQuarter) {
    Overlay o;
    const Rect r = o.scope.rect();
    o.input.pointerX = r.x + 100;
    o.input.pointerY = r.y + 60;
    int steps[3];
    for (int& s : steps) {
        o.input.wheelY = 0.4f;
        EXPECT_TRUE(o.frame());
        EXPECT_TRUE(o.action.byWheel);
        s = o.action.steps;
    }
    EXPECT_EQ(steps[0] + steps[1], 0);
    EXPECT_EQ(steps[2], 1);

    // A press on the plot is taken but does nothing.
    o.input.leftPressed = o.input.leftDown = true;
    o.input.pressX = o.input.pointerX, o.input.pressY = o.input.pointerY;
    EXPECT_TRUE(o.frame());
    EXPECT_FALSE(o.action.close || o.action.toggleSignal || o.action.steps || o.action.resetGain);
    EXPECT_FALSE(o.scope.dragging());
    o.input.leftDown = false;
    o.frame();

    // Grab the title band, drop in the lower-left quarter.
    o.input.leftPressed = o.input.leftDown = true;
    o.input.pressX = o.input.pointerX = r.x + 4;
    o.input.pressY = o.input.pointerY = r.y + 9;
    o.frame();
    ASSERT_TRUE(o.scope.dragging());
    o.input.pointerX = 60;
    o.input.pointerY = 300;
    o.frame();
    EXPECT_EQ(o.scope.rect().x, 56);  // follows the pointer
    o.input.leftDown = false;
    EXPECT_TRUE(o.frame());
    EXPECT_EQ(o.corner, 2);
    EXPECT_EQ(o.scope.rect(), scopeRect(o.reference, 2, kWaveformScope));

    // The close box.
    const Rect placed = o.scope.rect();
    o.input.leftPressed = o.input.leftDown = true;
    o.input.pressX = placed.right() - 9, o.input.pressY = placed.y + 9;
    EXPECT_TRUE(o.frame());
    EXPECT_TRUE(o.action.close);

    // A reference 1 pt wide clears the scope, and input then passes it by.
    o.reference.w = 1;
    o.frame();
    EXPECT_FALSE(o.frame());
}

// Draws a scope through a toolkit context into an offscreen target.
std::vector<std::uint8_t> drawn(VideoScope& scope, int width, int height, const Rect& reference, int corner,
                                const ScopeMarks& marks, bool palette = false) {
    return picturetest::drawnOffscreen(width, height, [&](NVGcontext* vg) {
        dravkit::ui::Ui ui;
        dravkit::ui::Input input;
        ui.beginPanel(vg, &input, 0);
        if (palette)
            scope.drawInPalette(ui, reference, marks);
        else
            scope.drawOver(ui, reference, corner, marks);
        ui.endPanel();
    });
}

std::uint8_t channelAt(const std::vector<std::uint8_t>& px, int width, float x, float y, int c) {
    return px[(std::size_t(y) * width + std::size_t(x)) * 4 + c];
}

TEST(ScopeDrawing, OverAReferenceWithItsScaleAndControls) {
    ASSERT_TRUE(cq::gpu::ensureRunning());
    VideoScope scope(nullptr, kWaveformScope);
    ScopeMarks marks;
    marks.white = 0.995;  // too close to the top to be marked
    marks.grey = 0.46;
    const std::vector<std::uint8_t> px = drawn(scope, 600, 400, {0, 0, 600, 400}, 0, marks);
    ASSERT_FALSE(px.empty());
    const Rect r = scope.rect();
    EXPECT_EQ(r, (Rect{350, 10, 240, 108}));
    // Background inside, nothing outside.
    EXPECT_GT(channelAt(px, 600, r.x + 20, r.y + 60, 2), 5);
    EXPECT_EQ(channelAt(px, 600, 100, 200, 0), 0);
    // The 75 % line is white across the plot.
    const float y75 = std::round((r.y + 22 + r.h - 28) - 0.75 * (r.h - 28));
    EXPECT_GT(channelAt(px, 600, r.x + 80, y75, 0), 150);
    const std::string controls = scope.describeControls();
    EXPECT_NE(controls.find("its scale: the 75 % line at y "), std::string::npos) << controls;
    EXPECT_EQ(controls.find("white"), std::string::npos) << controls;
    EXPECT_NE(controls.find("18% grey at 46.0 %"), std::string::npos) << controls;
    EXPECT_EQ(controls.find("(no room)"), std::string::npos) << controls;

    // Narrow: the signal button is dropped.
    drawn(scope, 240, 200, {0, 0, 230, 200}, 1, marks);
    EXPECT_NE(scope.describeControls().find("its signal's button (no room)"), std::string::npos)
        << scope.describeControls();
}

TEST(ScopeDrawing, VectorscopeAndItsImageOverAWideReference) {
    ASSERT_TRUE(cq::gpu::ensureRunning());
    NVGcontext* vg = nullptr;
    std::vector<std::uint8_t> px = picturetest::drawnOffscreen(1000, 500, [&](NVGcontext* context) {
        vg = context;
        // The scope is made on the drawing's context so its image can be drawn.
        VideoScope scope(context, kVectorscope);
        std::vector<std::uint8_t> pixels(32 * 32 * 4, 0);
        for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 191, pixels[i + 3] = 255;
        Picture red(32, 32, pixels);
        scope.capture(red.texture, 32, 32, 0, true);
        dravkit::ui::Ui ui;
        dravkit::ui::Input input;
        ui.beginPanel(context, &input, 0);
        scope.drawOver(ui, {0, 0, 1000, 500}, 0, ScopeMarks{});
        ui.endPanel();
        EXPECT_EQ(scope.rect(), (Rect{764, 10, 226, 238}));
        EXPECT_NE(scope.describeControls().find("its plot 210x210 at 772,32"), std::string::npos)
            << scope.describeControls();
        // Flush while the scope's image still exists.
        nvgEndFrame(context);
        nvgBeginFrame(context, 1000, 500, 1);
    });
    ASSERT_FALSE(px.empty());
    ASSERT_NE(vg, nullptr);
    // Red's target lies up and a little left of the plot's centre: the image lights it there, and not
    // at the opposite point.
    const float cx = 772 + 105, cy = 32 + 105;
    const float dx = float((0 - 0.2126 * 0.75) / 1.8556 * 210 * 254 / 255);
    const float dy = -float((0.75 - 0.2126 * 0.75) / 1.5748 * 210 * 254 / 255);
    const auto brightest = [&px](float x, float y) {
        int most = 0;
        for (int j = -2; j <= 2; ++j)
            for (int i = -2; i <= 2; ++i) most = std::max<int>(most, channelAt(px, 1000, x + i, y + j, 0));
        return most;
    };
    EXPECT_GT(brightest(cx + dx, cy + dy), 150);
    EXPECT_LT(brightest(cx - dx, cy - dy), 60);
}

}  // namespace
}  // namespace quor
