// The clip picture cache against a fake GPU that counts images per context.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "dravkit/log.h"
#include "dravkit/ui/lut.h"
#include "quor/timeline/thumbnail_cache.h"

namespace {

using quor::ClipComposition;
using quor::ThumbnailCache;
using quor::ThumbnailColour;
using quor::ThumbnailImage;

NVGcontext* const kContextA = reinterpret_cast<NVGcontext*>(0x1000);
NVGcontext* const kContextB = reinterpret_cast<NVGcontext*>(0x2000);
const char kPool = 0;

struct FakeGpu {
    int next = 100;
    std::map<int, NVGcontext*> live;  // image -> its context
    int deletedOnWrongContext = 0;
    bool convertFails = false, copyFails = false, rendererFails = false;
    std::vector<std::pair<int, int>> copiedFrom;

    void install(ThumbnailCache& cache) {
        cache.gpu.createImage = [this](NVGcontext* vg, int, int) {
            live[++next] = vg;
            return next;
        };
        cache.gpu.deleteImage = [this](NVGcontext* vg, int image) {
            auto it = live.find(image);
            if (it == live.end() || it->second != vg) ++deletedOnWrongContext;
            else live.erase(it);
        };
        cache.gpu.convert = [this](NVGcontext*, int, int, int, const ThumbnailColour&) {
            return convertFails ? 0 : 7;
        };
        cache.gpu.copy = [this](NVGcontext*, int, int x, int y, const ThumbnailImage&) {
            copiedFrom.push_back({x, y});
            return !copyFails;
        };
        cache.gpu.drawComposition = [this](NVGcontext*, const ClipComposition&, std::string& error) {
            error = "no programs";
            return rendererFails ? 0 : 9;
        };
        cache.gpu.releasePasses = [](NVGcontext*) {};
    }
};

ThumbnailColour colour(double exposure, int working = 0) {
    ThumbnailColour c;
    c.grade.exposure = exposure;
    c.picture.working = working;
    c.hash = ThumbnailColour::hashOf(c.picture, c.grade);
    return c;
}

constexpr ThumbnailImage kTexture{5, 128, 72};

int graded(ThumbnailCache& cache, std::int64_t time, const ThumbnailColour& c, ThumbnailImage t = kTexture,
           NVGcontext* vg = kContextA) {
    return cache.graded(vg, &kPool, 0, time, 25, 0, t, c);
}

struct ThumbnailCacheTest : ::testing::Test {
    FakeGpu fake;
    std::unique_ptr<ThumbnailCache> cache = std::make_unique<ThumbnailCache>();
    void SetUp() override {
        fake.install(*cache);
        cache->beginFrame();
    }
};

TEST_F(ThumbnailCacheTest, PicturesNeedingNoConversionAreThePoolsOwn) {
    struct Case {
        ThumbnailImage texture;
        ThumbnailColour colour;
    } cases[] = {
        {kTexture, colour(0)},             // plain and as shot
        {{5, 0, 72}, colour(1)},           // no width
        {{5, 128, -1}, colour(1, 3)},      // no height
        {{0, 128, 72}, colour(1)},         // no image
    };
    for (const Case& c : cases) EXPECT_EQ(graded(*cache, 0, c.colour, c.texture), c.texture.image);
    EXPECT_TRUE(cache->entries.empty());
    EXPECT_TRUE(fake.live.empty());
}

TEST_F(ThumbnailCacheTest, ThreeNewPicturesAFrameTheFourthWaits) {
    const ThumbnailColour c = colour(1);
    for (int t = 0; t < 3; ++t) EXPECT_GT(graded(*cache, t, c), kTexture.image);
    EXPECT_EQ(graded(*cache, 3, c), 0);
    EXPECT_EQ(cache->madeCount, 3);
    EXPECT_NE(graded(*cache, 0, c), 0) << "a cached picture costs no budget";
    cache->beginFrame();
    EXPECT_GT(graded(*cache, 3, c), kTexture.image);
    EXPECT_EQ(cache->madeCount, 4);
}

TEST_F(ThumbnailCacheTest, EqualColoursShareAnEntryOthersDoNot) {
    const int first = graded(*cache, 0, colour(1));
    EXPECT_EQ(graded(*cache, 0, colour(1)), first);
    EXPECT_NE(graded(*cache, 0, colour(0.5)), first);
    EXPECT_NE(graded(*cache, 0, colour(1), {5, 64, 36}), first);
    EXPECT_EQ(cache->entries.size(), 3u);
    EXPECT_EQ(ThumbnailColour::hashOf({}, {}), colour(0).hash) << "every neutral grade hashes alike";
}

TEST_F(ThumbnailCacheTest, LutsCountByContent) {
    auto lut = [](float entry) {
        auto l = std::make_shared<dravkit::ui::Lut>();
        l->name = "look.cube";
        l->size1d = 2;
        l->entries1d = {0, 0, 0, entry, entry, entry};
        return l;
    };
    cq::color::PictureColour a, b;
    a.lut = lut(1);
    b.lut = lut(0.5f);
    EXPECT_NE(ThumbnailColour::hashOf(a, {}), ThumbnailColour::hashOf(b, {}));
    b.lut = lut(1);
    EXPECT_EQ(ThumbnailColour::hashOf(a, {}), ThumbnailColour::hashOf(b, {}));
}

TEST_F(ThumbnailCacheTest, FailuresShowThePoolsPictureAndKeepNothing) {
    fake.convertFails = true;
    EXPECT_EQ(graded(*cache, 0, colour(1)), kTexture.image);
    fake.convertFails = false;
    fake.copyFails = true;
    EXPECT_EQ(graded(*cache, 1, colour(1)), kTexture.image);
    EXPECT_TRUE(cache->entries.empty());
    EXPECT_TRUE(fake.live.empty()) << "the failed copy's image is deleted";
    EXPECT_EQ(cache->bytes, 0u);
}

TEST_F(ThumbnailCacheTest, PicturesOfThisFrameAreNeverLetGo) {
    // 1920 x 1080 pictures: 8100 KiB each, three over the budget in one frame.
    const ThumbnailImage big{5, 1920, 1080};
    for (int t = 0; t < 3; ++t) EXPECT_GT(graded(*cache, t, colour(1), big), big.image);
    cache->beginFrame();
    EXPECT_GT(graded(*cache, 3, colour(1), big), big.image);
    EXPECT_EQ(cache->entries.size(), 3u);
    EXPECT_EQ(cache->letGoCount, 1);
    ASSERT_EQ(cache->freeImages.size(), 1u) << "the picture let go waits for reuse";
    // All of this frame's: nothing goes although the budget is passed.
    for (int t = 1; t < 4; ++t) graded(*cache, t, colour(1), big);
    cache->beginFrame();
    for (int t = 1; t < 4; ++t) graded(*cache, t, colour(1), big);
    cache->trim(kContextA);
    EXPECT_EQ(cache->entries.size(), 3u);
    EXPECT_GT(cache->bytes, ThumbnailCache::kBudgetBytes);
}

TEST_F(ThumbnailCacheTest, FreeImagesAreReusedAndOnlySixteenKept) {
    const ThumbnailImage first = cache->takeImage(kContextA, 8, 8);
    cache->freeImages.push_back(first);
    EXPECT_EQ(cache->takeImage(kContextA, 16, 8).image, first.image + 1) << "another size is a new image";
    EXPECT_EQ(cache->takeImage(kContextA, 8, 8).image, first.image);

    // Sixteen wait already: a trim deletes what it lets go.
    for (int i = 0; i < 16; ++i) cache->freeImages.push_back({0, 1, 1});
    const ThumbnailImage big{5, 2048, 2048};  // 16 MiB each
    graded(*cache, 0, colour(1), big);
    graded(*cache, 1, colour(1), big);
    cache->beginFrame();
    graded(*cache, 1, colour(1), big);
    cache->trim(kContextA);
    EXPECT_EQ(cache->entries.size(), 1u);
    EXPECT_EQ(cache->freeImages.size(), 16u);
    EXPECT_LE(cache->bytes, ThumbnailCache::kBudgetBytes);
}

TEST_F(ThumbnailCacheTest, ImagesAreDeletedOnTheirOwnContext) {
    graded(*cache, 0, colour(1));
    graded(*cache, 1, colour(1), kTexture, kContextB);  // another context: the first's images go
    EXPECT_EQ(cache->entries.size(), 1u);
    EXPECT_EQ(fake.live.size(), 1u);
    EXPECT_EQ(fake.live.begin()->second, kContextB);
    cache.reset();
    EXPECT_TRUE(fake.live.empty());
    EXPECT_EQ(fake.deletedOnWrongContext, 0);
}

ClipComposition composition(int width, int height, bool animated = false, double frame = 0) {
    ClipComposition c;
    c.composition = std::make_shared<int>(1);
    c.width = width;
    c.height = height;
    c.animated = animated;
    c.frame = frame;
    c.key = "title:hello";
    return c;
}

TEST_F(ThumbnailCacheTest, CompositionPicturesAreCroppedToTheirAspect) {
    struct Case {
        int width, height, pictureWidth, pictureHeight, copyX, copyY;
    } cases[] = {
        {1920, 1080, 128, 72, 0, 28},
        {1080, 1920, 72, 128, 28, 0},
        {500, 500, 128, 128, 0, 0},
        {3000, 10, 128, 1, 0, 63},
    };
    for (const Case& c : cases) {
        cache->beginFrame();
        fake.copiedFrom.clear();
        std::int32_t w = -1, h = -1;
        EXPECT_NE(cache->compositionPicture(kContextA, false, composition(c.width, c.height), w, h), 0);
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.pictureWidth, c.pictureHeight)) << c.width;
        ASSERT_EQ(fake.copiedFrom.size(), 1u);
        EXPECT_EQ(fake.copiedFrom[0], std::make_pair(c.copyX, c.copyY)) << c.width;
    }
}

TEST_F(ThumbnailCacheTest, OneCompositionPictureAFrameNoneWhilePlaying) {
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(cache->compositionPicture(kContextA, true, composition(1920, 1080), w, h), 0);
    const int still = cache->compositionPicture(kContextA, false, composition(1920, 1080, false, 0), w, h);
    EXPECT_NE(still, 0);
    EXPECT_EQ(cache->compositionPicture(kContextA, true, composition(1920, 1080, false, 40), w, h), still)
        << "a still composition's frames share one picture";
    EXPECT_EQ(cache->compositionPicture(kContextA, false, composition(1920, 1080, true, 1), w, h), 0);
    cache->beginFrame();
    EXPECT_NE(cache->compositionPicture(kContextA, false, composition(1920, 1080, true, 1), w, h), still);
    EXPECT_EQ(cache->picturesDrawn, 2);
}

TEST_F(ThumbnailCacheTest, ARendererFailureStopsCompositionPicturesOnce) {
    fake.rendererFails = true;
    const std::uint64_t before = dravkit::logCount();
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(cache->compositionPicture(kContextA, false, composition(100, 100), w, h), 0);
    cache->beginFrame();
    EXPECT_EQ(cache->compositionPicture(kContextA, false, composition(100, 100), w, h), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(dravkit::logCount() - before, 1u);
    const std::string line = cache->describe();
    EXPECT_NE(line.find("(the renderer not running: their flat colours)"), std::string::npos) << line;
    EXPECT_EQ(line.rfind("0 graded thumbnails kept (0.0 MB of 24), 0 made", 0), 0u) << line;
}

}  // namespace
