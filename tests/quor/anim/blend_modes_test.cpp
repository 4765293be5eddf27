#include "quor/anim/blend_modes.h"

#include <gtest/gtest.h>

#include <vector>

#include "compat/nanovg/nanovg.h"
#include "quor/anim/blend_state.h"

namespace {

TEST(BlendModes, NamesAndParsing) {
    const char* names[] = {"normal", "add", "screen", "multiply", "lighten", "darken"};
    for (int m = 0; m < 6; ++m) {
        EXPECT_STREQ(quor::blendModeName(m), names[m]);
        int parsed = -1;
        EXPECT_TRUE(quor::parseBlendMode(names[m], parsed));
        EXPECT_EQ(parsed, m);
        EXPECT_EQ(quor::blendModeOf(names[m]), m);
    }
    EXPECT_STREQ(quor::blendModeName(6), "normal");
    EXPECT_STREQ(quor::blendModeName(-1), "normal");
    int untouched = 4;
    EXPECT_FALSE(quor::parseBlendMode("Multiply", untouched));
    EXPECT_EQ(untouched, 4);
    EXPECT_EQ(quor::blendModeOf("Multiply"), 0);
    EXPECT_EQ(quor::blendModeOf(""), 0);
}

TEST(BlendModes, GpuWords) {
    struct Case {
        int mode;
        std::uint64_t state;
        std::uint64_t equation;
    } cases[] = {
        {0, 0x6262000, 0},           {1, 0x6222000, 0},           {2, 0x6242000, 0},
        {3, 0x6269000, 0},           {4, 0x242222000, 0x240000000}, {5, 0x232222000, 0x230000000},
        {6, 0, 0},                   {-1, 0, 0},
    };
    EXPECT_EQ(quor::blendStateWord(), quor::kNormalBlendState);
    EXPECT_EQ(quor::blendEquationWord(), 0u);
    for (const Case& c : cases) {
        quor::setBlendState(c.mode);
        EXPECT_EQ(quor::blendStateWord(), c.state) << c.mode;
        quor::setBlendEquation(c.mode);
        EXPECT_EQ(quor::blendEquationWord(), c.equation) << c.mode;
    }
    quor::resetBlendState();
    quor::setBlendEquation(0);
    EXPECT_EQ(quor::blendStateWord(), 0x6262000u);
    EXPECT_EQ(quor::blendEquationWord(), 0u);
}

// A canvas over a back end that keeps the blend factors of each fill.
struct Fills {
    std::vector<NVGcompositeOperationState> ops;
};

TEST(BlendModes, CanvasFactors) {
    Fills fills;
    NVGparams p{};
    p.userPtr = &fills;
    p.renderCreate = [](void*) { return 1; };
    // The font atlas is the one texture; nothing reads it back.
    p.renderCreateTexture = [](void*, int, int, int, int, const unsigned char*) { return 1; };
    p.renderDeleteTexture = [](void*, int) { return 1; };
    p.renderUpdateTexture = [](void*, int, int, int, int, int, const unsigned char*) { return 1; };
    p.renderGetTextureSize = [](void*, int, int* w, int* h) {
        *w = *h = 512;
        return 1;
    };
    p.renderViewport = [](void*, float, float, float) {};
    p.renderCancel = [](void*) {};
    p.renderFlush = [](void*) {};
    p.renderFill = [](void* u, NVGpaint*, NVGcompositeOperationState op, NVGscissor*, float, const float*,
                      const NVGpath*, int) { static_cast<Fills*>(u)->ops.push_back(op); };
    p.renderStroke = [](void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float, float, const NVGpath*,
                        int) {};
    p.renderTriangles = [](void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, const NVGvertex*, int,
                           float) {};
    p.renderDelete = [](void*) {};
    NVGcontext* vg = nvgCreateInternal(&p);
    ASSERT_NE(vg, nullptr);
    nvgBeginFrame(vg, 100, 100, 1);
    auto fillWith = [&](int mode) {
        quor::setCanvasBlend(vg, mode);
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, 10, 10);
        nvgFill(vg);
        return fills.ops.back();
    };
    struct Case {
        int mode;
        int src, dst, srcAlpha, dstAlpha;
    } cases[] = {
        {0, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA},
        {1, NVG_ONE, NVG_ONE, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA},
        {2, NVG_ONE, NVG_ONE_MINUS_SRC_COLOR, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA},
        {3, NVG_DST_COLOR, NVG_ONE_MINUS_SRC_ALPHA, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA},
        {4, NVG_ONE, NVG_ONE, NVG_ONE, NVG_ONE},
        {5, NVG_ONE, NVG_ONE, NVG_ONE, NVG_ONE},
        {9, NVG_ONE, NVG_ONE, NVG_ONE, NVG_ONE},  // no mode: the canvas keeps darken's
    };
    for (const Case& c : cases) {
        NVGcompositeOperationState op = fillWith(c.mode);
        EXPECT_EQ(op.srcRGB, c.src) << c.mode;
        EXPECT_EQ(op.dstRGB, c.dst) << c.mode;
        EXPECT_EQ(op.srcAlpha, c.srcAlpha) << c.mode;
        EXPECT_EQ(op.dstAlpha, c.dstAlpha) << c.mode;
    }
    nvgCancelFrame(vg);
    nvgDeleteInternal(vg);
}

}  // namespace
