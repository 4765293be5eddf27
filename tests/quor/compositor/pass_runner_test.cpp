// The pass runner drawn headless on llvmpipe through the viewer pass, with
// the targets read back and compared to what the layers should give.
#include "quor/compositor/pass_runner.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/outputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/gpu/viewer_pass.h"
#include "cq/color/fx_programs.h"
#include "dravkit/log.h"
#include "quor/anim/blend_modes.h"
#include "quor/effects/fx_pass.h"

namespace quor {
namespace {

using Rgba = std::array<int, 4>;

class PassRunnerGpu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(cq::gpu::ensureRunning());
        vg_ = cq::gpu::createVgContext();
        ASSERT_NE(vg_, nullptr);
    }
    static void TearDownTestSuite() {
        cq::gpu::deleteVgContext(vg_);
        vg_ = nullptr;
    }
    void TearDown() override {
        set_.release(vg_);
        for (auto& g : grades_) g.release(vg_);
        for (auto& c : colours_) c.release(vg_);
        for (int image : images_) nvgDeleteImage(vg_, image);
        pass_.reset();
        cq::gpu::submitFrame();
    }

    // A runner drawing into a fresh w x h viewer target, one unit a pixel.
    PassRunner& runner(std::int32_t w, std::int32_t h, bool halfFloat = false) {
        pass_ = std::make_unique<cq::gpu::ViewerPass>(vg_);
        runner_ = PassRunner{};
        runner_.nvg = vg_;
        runner_.targets = &set_;
        runner_.viewerPass = pass_.get();
        runner_.viewerTarget = pass_->acquireTarget(w, h, halfFloat, false);
        runner_.pixelsPerUnit = 1;
        runner_.gradePasses = grades_;
        runner_.gradePassCount = 4;
        runner_.colourPasses = colours_;
        runner_.colourPassCount = 4;
        EXPECT_GE(runner_.viewerTarget, 0);
        return runner_;
    }
    FrameSpec frame(std::int32_t w, std::int32_t h) const {
        FrameSpec f;
        f.frameRect = {0, 0, float(w), float(h)};
        f.pixelWidth = w;
        f.pixelHeight = h;
        return f;
    }
    int picture(std::int32_t w, std::int32_t h, const std::function<Rgba(int, int)>& at) {
        std::vector<std::uint8_t> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c : at(x, y)) px.push_back(std::uint8_t(c));
        const int image = cq::gpu::createImage(vg_, w, h, px.data(), false, NVG_IMAGE_PREMULTIPLIED, false);
        images_.push_back(image);
        return image;
    }
    int solid(std::int32_t w, std::int32_t h, Rgba c) {
        return picture(w, h, [c](int, int) { return c; });
    }
    std::vector<std::uint8_t> read(std::int32_t& w, std::int32_t& h) {
        std::vector<std::uint8_t> px;
        EXPECT_TRUE(pass_->readTarget8(runner_.viewerTarget, px, &w, &h));
        return px;
    }
    static Layer layerOf(std::int32_t w, std::int32_t h) {
        Layer l;
        l.width = l.nominalWidth = w;
        l.height = l.nominalHeight = h;
        l.cover = false;
        return l;
    }

    static inline NVGcontext* vg_ = nullptr;
    std::unique_ptr<cq::gpu::ViewerPass> pass_;
    TargetSet set_;
    cq::color::GradePass grades_[4];
    cq::color::ColorPass colours_[4];
    PassRunner runner_;
    std::vector<int> images_;
};

Rgba at(const std::vector<std::uint8_t>& px, std::int32_t w, int x, int y) {
    const std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void expectNear(Rgba got, Rgba want, const std::string& where, int tolerance = 2) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << where << " channel " << c;
}

std::size_t logLinesWith(std::uint64_t since, const std::string& text) {
    std::size_t n = 0;
    for (const auto& e : dravkit::logLinesSince(since))
        if (e.text.find(text) != std::string::npos) ++n;
    return n;
}

TEST_F(PassRunnerGpu, BlendModesMatchTheirFormulas) {
    const Rgba below{153, 77, 51, 255}, above{128, 204, 26, 255};
    auto mix = [&](auto f) {
        Rgba r{0, 0, 0, 255};
        for (int c = 0; c < 3; ++c) r[c] = int(std::lround(255 * std::clamp(f(above[c] / 255.0, below[c] / 255.0), 0.0, 1.0)));
        return r;
    };
    const struct {
        int mode;
        Rgba want;
    } cases[] = {
        {blendNormal, above},
        {blendAdd, mix([](double s, double d) { return s + d; })},
        {blendScreen, mix([](double s, double d) { return s + d - s * d; })},
        {blendMultiply, mix([](double s, double d) { return s * d; })},
        {blendLighten, mix([](double s, double d) { return std::max(s, d); })},
        {blendDarken, mix([](double s, double d) { return std::min(s, d); })},
    };
    for (const auto& c : cases) {
        PassRunner& r = runner(8, 8);
        ASSERT_TRUE(r.begin(frame(8, 8)));
        Layer l = layerOf(8, 8);
        r.drawPicture(solid(8, 8, below), 8, 8, r.frameRect, l, 8);
        l.blend = c.mode;
        r.drawPicture(solid(8, 8, above), 8, 8, r.frameRect, l, 8);
        r.end();
        std::int32_t w, h;
        const auto px = read(w, h);
        expectNear(at(px, w, 3, 4), c.want, "mode " + std::to_string(c.mode));
    }
}

// Quadrants of a 16 x 16 picture: red, green / blue, white.
Rgba quadrant(double u, double v) {
    if (v < 8) return u < 8 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
    return u < 8 ? Rgba{0, 0, 255, 255} : Rgba{255, 255, 255, 255};
}

TEST_F(PassRunnerGpu, FitModesAndFlipsPlaceThePicture) {
    const struct {
        int fit;
        bool cover, flipH, flipV;
        double left, top, size;  // where the 16 x 16 picture lands in a 64 x 32 frame
    } cases[] = {
        {0, false, false, false, 16, 0, 32},  {0, true, false, false, 0, -16, 64},
        {1, false, true, false, 0, -16, 64},  {2, false, false, true, 16, 0, 32},
        {3, false, true, true, 24, 8, 16},
    };
    for (const auto& c : cases) {
        PassRunner& r = runner(64, 32);
        ASSERT_TRUE(r.begin(frame(64, 32)));
        Layer l = layerOf(16, 16);
        l.fitMode = c.fit;
        l.cover = c.cover;
        l.flipH = c.flipH;
        l.flipV = c.flipV;
        r.drawPicture(picture(16, 16, [](int x, int y) { return quadrant(x, y); }), 16, 16, r.frameRect, l, 64);
        r.end();
        std::int32_t w, h;
        const auto px = read(w, h);
        const double texel = c.size / 16;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double u = (x + 0.5 - c.left) / texel, v = (y + 0.5 - c.top) / texel;
                // Edges of the picture and of its quadrants are left to the sampler.
                if (std::abs(u) < 1 || std::abs(u - 16) < 1 || std::abs(v) < 1 || std::abs(v - 16) < 1 ||
                    std::abs(u - 8) < 1 || std::abs(v - 8) < 1)
                    continue;
                if (c.flipH) u = 16 - u;
                if (c.flipV) v = 16 - v;
                const bool inside = u > 0 && u < 16 && v > 0 && v < 16;
                const std::string where = "fit " + std::to_string(c.fit) + " at " + std::to_string(x) + "," +
                                          std::to_string(y);
                expectNear(at(px, w, x, y), inside ? quadrant(u, v) : Rgba{0, 0, 0, 0}, where);
                if (::testing::Test::HasFailure()) return;
            }
    }
}

TEST_F(PassRunnerGpu, FullFramePictureIsDrawnPixelForPixel) {
    PassRunner& r = runner(1920, 1080);
    ASSERT_TRUE(r.begin(frame(1920, 1080)));
    Layer l = layerOf(1920, 1080);
    l.scale = 1919.6 / 1920;  // fit and scale give 1919.6 units
    auto pattern = [](int x, int y) { return Rgba{x % 2 ? 255 : 0, y % 2 ? 255 : 0, (x * 7 + y) & 255, 255}; };
    r.drawPicture(picture(1920, 1080, pattern), 1920, 1080, r.frameRect, l, 1920);
    r.end();
    std::int32_t w, h;
    const auto px = read(w, h);
    int wrong = 0;
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; ++x) {
            const Rgba got = at(px, w, x, y), want = pattern(x, y);
            for (int c = 0; c < 4; ++c) wrong += std::abs(got[c] - want[c]) > 2;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PassRunnerGpu, ProxyIsPlacedAsItsSource) {
    // Pure placement at the real sizes, then pixels at a small one.
    Layer source = layerOf(1920, 1080);
    const Placement p = placePicture(source, 960, 540, 960, 540, {0, 0, 1920, 1080}, 1920, 1);
    EXPECT_DOUBLE_EQ(p.w, 1920);
    EXPECT_DOUBLE_EQ(p.h, 1080);
    EXPECT_DOUBLE_EQ(p.x, 960);

    PassRunner& r = runner(64, 32);
    ASSERT_TRUE(r.begin(frame(64, 32)));
    Layer l = layerOf(64, 32);
    l.fitMode = 3;  // native size: a proxy must not come out half as large
    r.drawPicture(solid(32, 16, {0, 255, 0, 255}), 32, 16, r.frameRect, l, 64);
    r.end();
    std::int32_t w, h;
    const auto px = read(w, h);
    for (auto [x, y] : {std::pair{1, 1}, {62, 30}, {32, 16}}) expectNear(at(px, w, x, y), {0, 255, 0, 255}, "proxy");
}

TEST_F(PassRunnerGpu, LinearWorkingSpaceIsConvertedToTheOutput) {
    PassRunner& r = runner(8, 8);
    r.sdrDisplay = false;
    FrameSpec f = frame(8, 8);
    cq::color::findSpace("linear", f.colour.working);
    f.colour.output = 0;
    ASSERT_TRUE(r.begin(f));
    ASSERT_TRUE(r.linear);
    Layer l = layerOf(8, 8);
    l.solid = true;
    l.solidColour[0] = 0.5f;
    l.solidColour[1] = 0.2f;
    l.solidColour[2] = 0.9f;
    r.drawColour(r.frameRect, l);
    r.end();
    std::int32_t w, h;
    const auto px = read(w, h);
    Rgba want{0, 0, 0, 255};
    for (int c = 0; c < 3; ++c) {
        const double lin = cq::color::decode(cq::color::SRGB, l.solidColour[c]);
        want[c] = int(std::lround(255 * std::pow(lin, 1 / 2.4)));  // Rec.709 primaries are sRGB's
    }
    expectNear(at(px, w, 4, 4), want, "converted");
}

TEST_F(PassRunnerGpu, CompositeStartsAtTheWorkingSpacesBlack) {
    cq::color::Space slog3 = 0;
    ASSERT_TRUE(cq::color::findSpace("slog3-sgamut3cine", slog3));
    const int black = int(std::lround(255 * cq::color::fromLinear(slog3, 0)));
    ASSERT_GT(black, 20);
    for (bool transparent : {false, true}) {
        PassRunner& r = runner(8, 8);
        r.keepWorkingSpace = true;  // shows the composite as it is
        r.maxPictureSide = 8;
        FrameSpec f = frame(8, 8);
        f.colour.working = slog3;
        f.transparent = transparent;
        ASSERT_TRUE(r.begin(f));
        r.end();
        std::int32_t w, h;
        const auto px = read(w, h);
        expectNear(at(px, w, 2, 2), transparent ? Rgba{0, 0, 0, 0} : Rgba{black, black, black, 255},
                   transparent ? "transparent" : "opaque");
    }
}

// Shows the effect's width ratio (its parameter 14) as red.
const char kWidthRatio[] = R"(#version 330 core
uniform vec4 u_fx[4];
out vec4 fragColor;
void main() { fragColor = vec4(u_fx[3].z, 0.0, 0.0, 1.0); }
)";

TEST_F(PassRunnerGpu, LargePictureIsGradedIntoTheCompositeBeforeEffects) {
    cq::color::addFxProgram("t_width_ratio", kWidthRatio);
    const int big = solid(3840, 2160, {100, 100, 100, 255});
    for (bool graded : {true, false}) {
        PassRunner& r = runner(1920, 1080);
        ASSERT_TRUE(r.begin(frame(1920, 1080)));
        Layer l = layerOf(3840, 2160);
        l.label = "C1";
        if (graded) l.grade.exposure = 0.5;
        l.fxPasses = {std::make_shared<FxPass>("t_width_ratio")};
        l.fxWidth = 3840;
        r.drawPicture(big, 3840, 2160, r.frameRect, l, 1920);
        r.end();
        EXPECT_EQ(r.lastPictureWidth, graded ? 1920 : 3840);
        EXPECT_EQ(r.lastPictureHeight, graded ? 1080 : 2160);
        std::int32_t w, h;
        const auto px = read(w, h);
        // The effects ran at the picture's size against the planned width.
        expectNear(at(px, w, 960, 540), {graded ? 128 : 255, 0, 0, 255}, graded ? "graded" : "as decoded");
    }
}

TEST_F(PassRunnerGpu, NinthColourManagedPictureIsDrawnAsDecodedAndLoggedOnce) {
    PassRunner& r = runner(8, 8);
    r.maxPictureSide = 4;  // colour-managed pictures come out reduced
    const int image = solid(8, 8, {50, 60, 70, 255});
    Layer l = layerOf(8, 8);
    cq::color::findSpace("p3d65", l.colour.input);
    const std::uint64_t since = dravkit::logCount();
    for (int frameNo = 0; frameNo < 2; ++frameNo) {
        r.colourPassesUsed = 0;
        ASSERT_TRUE(r.begin(frame(8, 8)));
        for (int n = 0; n < 9; ++n) {
            r.drawPicture(image, 8, 8, r.frameRect, l, 8);
            EXPECT_EQ(r.lastPictureWidth, n < 8 ? 4 : 8) << "picture " << n;
        }
        r.end();
    }
    EXPECT_EQ(logLinesWith(since, "more than 8 colour-managed pictures in a frame"), 1u);
}

TEST(NestTargets, SizedToTheShownSizeWithinTheNestsOwn) {
    const struct {
        std::int32_t width, height;
        double scale;
        std::int32_t wantW, wantH;
    } cases[] = {
        {3840, 2160, 1, 1920, 1080},   // full frame: exact fit
        {3840, 2160, 0.5, 960, 540},   // half size
        {3840, 2160, 2, 3840, 2160},   // never above its own size
        {3840, 2160, 1e-4, 38, 22},    // at least 1 %
        {100, 100, 1e-4, 2, 2},        // and at least 2 x 2
    };
    for (const auto& c : cases) {
        NestLook nest;
        nest.width = c.width;
        nest.height = c.height;
        nest.scale = c.scale;
        std::int32_t w, h;
        nestTargetSize(nest, {0, 0, 1920, 1080}, 1, 1920, w, h);
        EXPECT_EQ(w, c.wantW) << c.width << " at " << c.scale;
        EXPECT_EQ(h, c.wantH) << c.width << " at " << c.scale;
    }
}

TEST_F(PassRunnerGpu, NestIsCompositedThenPlacedInTheFrame) {
    PassRunner& r = runner(32, 16);
    auto nest = std::make_shared<NestLook>();
    nest->id = ">n1";
    nest->width = 64;
    nest->height = 32;
    nest->scale = 0.5;  // a 16 x 8 picture in the middle of the frame
    nest->opacity = 1;
    ASSERT_TRUE(r.begin(frame(32, 16)));
    Layer inner = layerOf(64, 32);
    inner.nest = nest;
    r.drawPicture(solid(64, 32, {0, 0, 255, 255}), 64, 32, r.frameRect, inner, 32);
    Layer half = layerOf(32, 32);
    half.nest = nest;
    half.fitMode = 3;  // native: the left half of the nest
    half.offsetX = -25;
    r.drawPicture(solid(32, 32, {255, 0, 0, 255}), 32, 32, r.frameRect, half, 32);
    EXPECT_EQ(set_.nestSets.size(), 1u);
    EXPECT_EQ(set_.nestSets[0]->working.width, 16);  // shown at a quarter of its 64 pixels
    r.end();
    std::int32_t w, h;
    const auto px = read(w, h);
    expectNear(at(px, w, 2, 8), {0, 0, 0, 0}, "outside the nest");
    expectNear(at(px, w, 10, 8), {255, 0, 0, 255}, "left half");
    expectNear(at(px, w, 21, 8), {0, 0, 255, 255}, "right half");
}

TEST_F(PassRunnerGpu, TrackBusLookIsAppliedOnceOverItsLayers) {
    PassRunner& r = runner(16, 8);
    auto bus = std::make_shared<BusLook>();
    bus->id = "T2";
    bus->opacity = 0.5f;
    ASSERT_TRUE(r.begin(frame(16, 8)));
    const int red = solid(8, 8, {255, 0, 0, 255});
    for (double offset : {-12.5, 12.5}) {  // two 12 x 8 layers meeting over the middle 8 columns
        Layer l = layerOf(8, 8);
        l.bus = bus;
        l.fitMode = 3;
        l.scale = 1.5;
        l.offsetX = offset;
        r.drawPicture(red, 8, 8, r.frameRect, l, 16);
    }
    r.end();
    std::int32_t w, h;
    const auto px = read(w, h);
    expectNear(at(px, w, 8, 4), {128, 0, 0, 128}, "overlap");
    expectNear(at(px, w, 1, 4), {128, 0, 0, 128}, "one layer");
}

TEST_F(PassRunnerGpu, TargetThatCannotBeMadeIsLeftOut) {
    const std::uint64_t since = dravkit::logCount();
    CompositeTarget huge;
    EXPECT_FALSE(huge.prepare(vg_, 17000, 8, true, false, 0));
    EXPECT_EQ(huge.frameBuffer, 0);
    EXPECT_EQ(logLinesWith(since, "a 17000x8 composite cannot be made (bgfx): the frame drawn without it"), 1u);

    // A linear frame whose working target fails is drawn straight into the output.
    PassRunner& r = runner(8, 8);
    FrameSpec f = frame(17000, 8);
    f.forceLinear = true;
    ASSERT_TRUE(r.begin(f));
    EXPECT_FALSE(r.linear);
    Layer l = layerOf(8, 8);
    l.solid = true;
    l.solidColour[1] = 1;
    r.drawColour({0, 0, 8, 8}, l);
    r.end();
    std::int32_t w, h;
    const auto px = read(w, h);
    expectNear(at(px, w, 4, 4), {0, 255, 0, 255}, "drawn without the composite");
}

TEST_F(PassRunnerGpu, RunnerWithoutAnOutputDrawsNothing) {
    PassRunner& r = runner(8, 8);
    r.viewerTarget = -1;
    EXPECT_FALSE(r.begin(frame(8, 8)));
    EXPECT_FALSE(r.active);
    r.end();
    // An output but a composite of no pixels: no targets, layers straight to the output.
    r.viewerTarget = 0;
    FrameSpec empty = frame(0, 8);
    empty.forceLinear = true;
    EXPECT_TRUE(r.begin(empty));
    EXPECT_FALSE(r.active);
    r.end();
    EXPECT_EQ(set_.working.frameBuffer, 0);
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

TEST_F(PassRunnerGpu, ChainedRunnerDrawsTheSameFrameAtItsOwnSize) {
    PassRunner& main = runner(8, 8);
    cq::gpu::ViewerPass copyPass(vg_);
    TargetSet copySet;
    PassRunner copy;
    copy.nvg = vg_;
    copy.targets = &copySet;
    copy.viewerPass = &copyPass;
    copy.viewerTarget = copyPass.acquireTarget(4, 4, false, false);
    copy.pixelsPerUnit = 0.5f;
    main.next = &copy;
    FrameSpec f = frame(8, 8);
    auto look = std::make_shared<BusLook>();
    look->opacity = 0.5f;  // the master's look, drawn once at the end
    f.masterLook = look;
    ASSERT_TRUE(main.begin(f));
    EXPECT_EQ(copy.pixelWidth, 4);
    Layer l = layerOf(8, 8);
    main.drawPicture(solid(8, 8, {0, 255, 0, 255}), 8, 8, main.frameRect, l, 8);
    main.end();
    std::int32_t w, h;
    std::vector<std::uint8_t> px = read(w, h);
    expectNear(at(px, w, 5, 5), {0, 128, 0, 128}, "main");
    ASSERT_TRUE(copyPass.readTarget8(copy.viewerTarget, px, &w, &h));
    EXPECT_EQ(w, 4);
    expectNear(at(px, w, 2, 1), {0, 128, 0, 128}, "chained");
    copySet.release(vg_);
}

TEST_F(PassRunnerGpu, CompositeIsCopiedConvertedOrAsItIs) {
    PassRunner& r = runner(8, 8);
    r.sdrDisplay = false;
    FrameSpec f = frame(8, 8);
    cq::color::findSpace("linear", f.colour.working);
    ASSERT_TRUE(r.begin(f));
    Layer l = layerOf(8, 8);
    l.solidColour[0] = l.solidColour[1] = l.solidColour[2] = 0.5f;
    r.drawColour(r.frameRect, l);
    r.end();
    const double lin = cq::color::decode(cq::color::SRGB, 0.5);
    for (bool asIs : {true, false}) {
        std::int32_t fb = 0, tex = 0;
        ASSERT_TRUE(cq::gpu::makeFrameBuffer(fb, tex, 4, 4, cq::gpu::RGBA8, false, false));
        cq::gpu::beginTargetPass(fb, 0, 0, 0, 0, false);
        r.copyCompositeTo(fb, 4, 4, false, false, asIs, pass_.get());
        std::vector<std::uint8_t> px(64);
        ASSERT_TRUE(cq::gpu::readTexturePixels(tex, 0, 0, 4, 4, cq::gpu::ReadRGBA8, px.data(), 16));
        const int v = int(std::lround(255 * (asIs ? lin : std::pow(lin, 1 / 2.4))));
        expectNear(at(px, 4, 1, 1), {v, v, v, 255}, asIs ? "as it is" : "converted");
        cq::gpu::releaseFrameBuffer(fb, tex);
    }
}

TEST_F(PassRunnerGpu, OutputsReleaseTheirPassesWhenSwitchedOff) {
    CompositorOutputs out(vg_);
    const int image = solid(4, 4, {10, 20, 30, 255});
    cq::color::PictureColour p3;
    cq::color::findSpace("p3d65", p3.input);
    auto fill = [&](int runner) {
        EXPECT_NE(out.colourPasses[runner][0].render(vg_, image, 4, 4, 4, 4, p3, {}, 0, false, false, false), 0);
    };
    auto held = [&](int runner) { return out.colourPasses[runner][0].gpuBytes(); };
    fill(CompositorOutputs::Scopes);
    out.setScopes(2, 512, true, 0, 0);
    out.scopesTarget = 3;
    out.setScopes(1, 512, true, 0, 0);
    EXPECT_GT(held(CompositorOutputs::Scopes), 0);
    EXPECT_EQ(out.scopesTarget, 3);
    out.setScopes(0, 512, true, 0, 0);
    EXPECT_EQ(held(CompositorOutputs::Scopes), 0);
    EXPECT_EQ(out.scopesTarget, -1);
    EXPECT_FALSE(out.scopesWanted);

    fill(CompositorOutputs::SdrCopy);
    out.setSdrCopy(true);
    out.sdrCopyTarget = 1;
    for (int i = 0; i < 2; ++i) {
        out.setSdrCopy(false);
        EXPECT_EQ(held(CompositorOutputs::SdrCopy), 0);
        EXPECT_EQ(out.sdrCopyTarget, -1);
    }
    fill(CompositorOutputs::OutputCopy);
    out.outputCopyMade = true;
    out.releaseOutputCopyPasses();
    EXPECT_EQ(held(CompositorOutputs::OutputCopy), 0);
    EXPECT_FALSE(out.outputCopyMade);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(out.runners[r].fxSlotBase, 64 * r);
}

TEST_F(PassRunnerGpu, OutputsReadBackTheViewerAndCountTheirMemory) {
    CompositorOutputs out(vg_);
    std::vector<std::uint8_t> px;
    std::int32_t w = 0, h = 0;
    EXPECT_FALSE(out.readViewerPixels(false, px, w, h));  // a frame dump before any target
    EXPECT_FALSE(out.readSdrCopyPixels(px, w, h));
    OutputPicture picture;
    EXPECT_FALSE(out.hdrPicture(picture));
    EXPECT_FALSE(out.outputCopyPicture(picture));
    out.mainTarget = out.viewerPass->acquireTarget(6, 2, true, false);
    ASSERT_GE(out.mainTarget, 0);
    out.viewerPass->fillTarget(out.mainTarget, 1, 0, 0, 1, 0);
    ASSERT_TRUE(out.readViewerPixels(true, px, w, h));
    EXPECT_EQ(px.size(), 6u * 2 * 8);
    EXPECT_EQ(px[1], 0x3c);  // red 1.0 as a half float
    ASSERT_TRUE(out.readViewerPixels(false, px, w, h));
    EXPECT_EQ(px.size(), 6u * 2 * 4);

    const std::int64_t before = out.gpuBytes();
    EXPECT_TRUE(out.poolSet(1).working.prepare(vg_, 100, 30, true, false, 0));
    EXPECT_EQ(out.targetSetPool.size(), 2u);
    EXPECT_EQ(out.gpuBytes() - before, 8 * 100 * 30);
    EXPECT_EQ(compositorMemoryText(0, 0, 0, 0, 3 * 1024 * 1024 / 2),
              "viewer pictures 0 (0 MB), segment readers 0, held frames 0, the viewers' GPU textures 1.5 MB");
    Compositor compositor;
    EXPECT_EQ(compositor.memoryText(),
              "viewer pictures 0 (0 MB), segment readers 0, held frames 0, the viewers' GPU textures 0.0 MB");
    compositor.useGpu(vg_).poolSet(0).working.prepare(vg_, 1024, 256, true, false, -1);
    EXPECT_EQ(compositor.memoryText(),
              "viewer pictures 0 (0 MB), segment readers 0, held frames 0, the viewers' GPU textures 2.0 MB");
}

TEST_F(PassRunnerGpu, WindowOutputFlushesNanovgIntoTheComposite) {
    PassRunner& r = runner(8, 8);
    r.viewerPass = nullptr;  // a window: layers go through nanovg
    r.viewerTarget = -1;
    FrameSpec f = frame(8, 8);
    cq::color::findSpace("linear", f.colour.working);
    std::vector<std::pair<int, int>> flushes;
    f.flushHook = [&](std::int32_t w, std::int32_t h) { flushes.emplace_back(w, h); };
    nvgBeginFrame(vg_, 8, 8, 1);
    ASSERT_TRUE(r.begin(f));
    ASSERT_NE(r.currentTarget, nullptr);
    Layer l = layerOf(8, 8);
    l.solidColour[0] = 0;
    l.solidColour[1] = 1;
    l.solidColour[2] = 0.5f;
    r.drawColour(r.frameRect, l);
    std::vector<std::uint8_t> px(8 * 8 * 4);
    ASSERT_TRUE(cq::gpu::readTexturePixels(set_.working.texture, 0, 0, 8, 8, cq::gpu::ReadRGBA8, px.data(), 32));
    const int blue = int(std::lround(255 * cq::color::decode(cq::color::SRGB, 0.5)));
    expectNear(at(px, 8, 3, 3), {0, 255, blue, 255}, "in the working space");
    r.end();
    nvgEndFrame(vg_);
    ASSERT_FALSE(flushes.empty());
    EXPECT_EQ(flushes.front(), std::make_pair(8, 8));
}

}  // namespace
}  // namespace quor
