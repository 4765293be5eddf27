// What a thumbnail's look changes (neutral grades, identity looks), the
// diamond, and the thumbnail textures' 24 MiB budget on the software
// renderer.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "quor/timeline/paint.h"
#include "quor/timeline/picture_tiles.h"
#include "quor/timeline/thumbnail_cache.h"
#include "tests/picture_check.h"

namespace {

using quor::ThumbnailCache;
using quor::ThumbnailColour;
using quor::ThumbnailImage;

TEST(ThumbnailLook, NeutralGradesAndIdentityLooks) {
    struct Case {
        const char* what;
        void (*change)(ThumbnailColour&);
        bool neutral, identity;
    } cases[] = {
        {"as made", [](ThumbnailColour&) {}, true, true},
        {"saturation 1.0000001", [](ThumbnailColour& c) { c.grade.saturation = 1.0000001; }, false, false},
        {"a NaN exposure", [](ThumbnailColour& c) { c.grade.exposure = std::numeric_limits<double>::quiet_NaN(); }, false,
         false},
        {"a red gain", [](ThumbnailColour& c) { c.grade.gainRgb[0] = 1.01; }, false, false},
        {"density with its mix at 0", [](ThumbnailColour& c) { c.grade.density.red = 0.4, c.grade.density.mix = 0; },
         true, true},
        {"density with its mix above 0", [](ThumbnailColour& c) { c.grade.density.red = 0.4, c.grade.density.mix = 0.01; },
         false, false},
        {"a display space", [](ThumbnailColour& c) { c.picture.output = 1; }, true, false},
        {"an input space", [](ThumbnailColour& c) { c.picture.input = 2; }, true, false},
    };
    for (const Case& c : cases) {
        ThumbnailColour colour;
        c.change(colour);
        EXPECT_EQ(colour.grade.isNeutral(), c.neutral) << c.what;
        EXPECT_EQ(quor::isIdentityLook(colour), c.identity) << c.what;
    }
}

TEST(ThumbnailLook, DiamondCornersAreItsHalfSizeAway) {
    constexpr int w = 20, h = 20;
    const auto px = picturetest::drawnOffscreen(w, h, [](NVGcontext* vg) {
        quor::drawDiamond(vg, 10, 10, 6, nvgRGBA(255, 255, 255, 255));
    });
    ASSERT_FALSE(px.empty());
    const auto lit = [&](int x, int y) { return px[(std::size_t(y) * w + std::size_t(x)) * 4] > 128; };
    EXPECT_TRUE(lit(10, 10));
    EXPECT_TRUE(lit(10, 5));   // near the top corner
    EXPECT_TRUE(lit(5, 10));   // near the left corner
    EXPECT_FALSE(lit(6, 6));   // outside an edge
    EXPECT_FALSE(lit(10, 2));  // past the top corner
}

// 41 textures of 1 MiB: 17 past the budget.
struct Budget : ::testing::Test {
    static constexpr int kSide = 512;
    static constexpr int kTextures = 41;
    NVGcontext* vg = nullptr;
    ThumbnailCache cache;

    void SetUp() override {
        ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
        vg = cq::gpu::createVgContext();
        ASSERT_TRUE(vg);
        cache.context = vg;
        for (int i = 0; i < kTextures; ++i) {
            const ThumbnailImage image = cache.takeImage(vg, kSide, kSide);
            ASSERT_NE(image.image, 0);
            quor::ThumbnailKey key;
            key.source = i;
            cache.entries[key] = {image, std::uint64_t(i + 1)};  // older first
        }
        cache.useCounter = kTextures;
        cache.beginFrame();
    }
    void TearDown() override {
        cache.clear();
        if (vg) cq::gpu::deleteVgContext(vg);
    }
    static std::uint64_t mib(std::uint64_t n) { return n << 20; }
};

TEST_F(Budget, EachTrimPoolsOneTextureThenAFullPoolDeletesUntilWithin) {
    ASSERT_EQ(cache.bytes, mib(41));
    for (int call = 1; call <= 16; ++call) {
        cache.trim(vg);
        EXPECT_EQ(cache.freeImages.size(), std::size_t(call));
        EXPECT_EQ(cache.bytes, mib(41));  // pooled textures still count
    }
    cache.trim(vg);
    EXPECT_EQ(cache.freeImages.size(), 16u);
    EXPECT_EQ(cache.bytes, ThumbnailCache::kBudgetBytes);
    EXPECT_EQ(cache.entries.size(), std::size_t(kTextures - 16 - 17));
    EXPECT_EQ(cache.letGoCount, 33);

    // A pooled size is handed out again without a new texture.
    const int pooled = cache.freeImages.front().image;
    EXPECT_EQ(cache.takeImage(vg, kSide, kSide).image, pooled);
    EXPECT_EQ(cache.bytes, ThumbnailCache::kBudgetBytes);
}

TEST_F(Budget, TexturesUsedThisFrameStay) {
    for (auto& [key, entry] : cache.entries) entry.lastUse = ++cache.useCounter;  // all drawn this frame
    cache.trim(vg);
    EXPECT_EQ(cache.entries.size(), std::size_t(kTextures));
    EXPECT_TRUE(cache.freeImages.empty());
}

TEST_F(Budget, ReleaseFreesEverythingAndForgetsTheContext) {
    cache.trim(vg);
    const int kept = cache.entries.begin()->second.image.image;
    cache.clear();
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_TRUE(cache.freeImages.empty());
    EXPECT_EQ(cache.bytes, 0u);
    EXPECT_EQ(cache.context, nullptr);
    int w = -1, h = -1;
    nvgImageSize(vg, kept, &w, &h);
    EXPECT_EQ(w, 0) << "the texture is gone from the context";
}

}  // namespace
