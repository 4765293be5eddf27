#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "app_test_support.h"
#include "compat/nanovg/nanovg.h"
#include "compat/nanovg/nanovg_internal.h"
#include "quor/app/memory_watchdog.h"

namespace {

// A vector context that keeps the colour and the bounds of what is drawn.
struct Drawn {
    char kind;  // 'f' fill, 's' stroke, 't' text
    NVGcolor colour;
    float bounds[4];
};

struct Recorder {
    std::vector<Drawn> calls;

    static Recorder* of(void* u) { return static_cast<Recorder*>(u); }
    NVGparams params() {
        NVGparams p{};
        p.userPtr = this;
        p.edgeAntiAlias = 1;
        p.renderCreate = [](void*) { return 1; };
        p.renderCreateTexture = [](void*, int, int, int, int, const unsigned char*) { return 1; };
        p.renderDeleteTexture = [](void*, int) { return 1; };
        p.renderUpdateTexture = [](void*, int, int, int, int, int, const unsigned char*) { return 1; };
        p.renderGetTextureSize = [](void*, int, int* w, int* h) { return *w = *h = 512, 1; };
        p.renderViewport = [](void*, float, float, float) {};
        p.renderCancel = [](void*) {};
        p.renderFlush = [](void*) {};
        p.renderFill = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float, const float* b,
                          const NVGpath*, int) {
            of(u)->calls.push_back({'f', paint->innerColor, {b[0], b[1], b[2], b[3]}});
        };
        p.renderStroke = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float, float,
                            const NVGpath* paths, int n) {
            Drawn d{'s', paint->innerColor, {0, 0, 0, 0}};
            if (n > 0 && paths[0].nstroke > 0)
                d.bounds[0] = paths[0].stroke[0].x, d.bounds[1] = paths[0].stroke[0].y;
            of(u)->calls.push_back(d);
        };
        p.renderTriangles = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, const NVGvertex*,
                               int, float) { of(u)->calls.push_back({'t', paint->innerColor, {0, 0, 0, 0}}); };
        p.renderDelete = [](void*) {};
        return p;
    }
};

bool sameColour(const NVGcolor& c, const quor::Rgba& rgba) {
    return std::lround(c.r * 255) == rgba.r && std::lround(c.g * 255) == rgba.g && std::lround(c.b * 255) == rgba.b;
}

class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        NVGparams p = rec.params();
        vg = nvgCreateInternal(&p);
        ASSERT_NE(vg, nullptr);
        const char* sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        if (access(sans, R_OK) == 0) nvgCreateFont(vg, "sans", sans);
        quor::QuorOptions o;
        o.save = "/tmp/x.cquor";  // scripted: the splits' states are logged
        app = std::make_unique<quor::QuorApp>(vg, o, false);
        app->clock = [this] { return clock.t; };
        app->memory.watchdog = &watchdog;
        watchdog.setLimits(1000, 1500);
        app->palette.ground = {30, 31, 32, 255};
        app->palette.line = {0, 0, 0, 255};
        app->palette.label = {200, 200, 200, 255};
        app->palette.dragging = {10, 120, 250, 255};
        app->palette.text = {220, 220, 220, 255};
        app->palette.error = {240, 60, 60, 255};
        nvgBeginFrame(vg, 1000, 700, 1);
    }
    void TearDown() override {
        app.reset();
        nvgDeleteInternal(vg);
    }
    std::vector<Drawn> finish() {
        nvgEndFrame(vg);
        return rec.calls;
    }

    apptest::FakeClock clock;
    double own = 100;
    quor::MemoryWatchdog watchdog{[this] { return quor::MemorySample{own, own}; }, [] { return 0.0; }};
    Recorder rec;
    NVGcontext* vg = nullptr;
    std::unique_ptr<quor::QuorApp> app;
};

TEST_F(Drawing, StatusBarGroundLineAndTexts) {
    app->drawStatusBar(quor::Rect{0, 678, 1000, 22}, {});
    const auto calls = finish();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, 'f');
    EXPECT_TRUE(sameColour(calls[0].colour, app->palette.ground));
    EXPECT_FLOAT_EQ(calls[0].bounds[1], 678);
    EXPECT_FLOAT_EQ(calls[0].bounds[3], 700);
    EXPECT_EQ(calls[1].kind, 's');
    EXPECT_NEAR(calls[1].bounds[1], 678.5f, 1.01f);  // the stroke's edge vertex
    const auto texts = std::count_if(calls.begin(), calls.end(), [](const Drawn& d) { return d.kind == 't'; });
    if (nvgFindFont(vg, "sans") >= 0) {
        EXPECT_EQ(texts, 2);  // "untitled" and the version label
    }
}

TEST_F(Drawing, TheMemoryBannerTakesTheWholeBarWhileRendersAreStopped) {
    own = 1600;
    watchdog.sample(false);
    const quor::Rect button = app->drawStatusBar(quor::Rect{0, 678, 1000, 22}, {});
    const auto calls = finish();
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(sameColour(calls[0].colour, quor::kMemoryBanner));
    EXPECT_EQ(button.y, 680);
    EXPECT_EQ(button.w, 70);
    EXPECT_EQ(button.h, 18);
    EXPECT_GT(button.x, 12 + 24);
}

TEST_F(Drawing, DividerLinesShowTheirState) {
    apptest::LogTap tap("layout");
    app->layout.placeDividers(quor::Rect{0, 34, 300, 348}, quor::Rect{});
    app->layout.state.library.dragging = true;
    app->drawSplits();
    app->drawSplits();
    const auto calls = finish();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(sameColour(calls[0].colour, app->palette.dragging));
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{"the splits' lines and grips: the library's dragged"}));
}

}  // namespace
