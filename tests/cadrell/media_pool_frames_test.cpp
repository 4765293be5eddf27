// The media pool's frame cache: requests, placing with an upload count,
// budgets, stale requests, failures and the memory hold.
#include <gtest/gtest.h>

#include <random>

#include "tests/cadrell/media_pool_fakes.h"

namespace pooltest {
namespace {

using Key = cadrell::FrameKey;

uint64_t bytes(const cadrell::Texture& t) { return uint64_t(t.width) * uint64_t(t.height) * 4; }

// Every counter against what the entries hold, and the live images.
void expectCountersMatch(const cadrell::MediaPool& pool, const FakeMedia& media) {
    int32_t full = 0, thumbs = 0;
    uint64_t fullBytes = 0, sized = 0, gpu = 0;
    for (const auto& [key, e] : pool.entries()) {
        if (e.full.image) {
            ++full;
            fullBytes += bytes(e.full);
            gpu += bytes(e.full);
        }
        if (e.thumb.image) {
            ++thumbs;
            gpu += bytes(e.thumb) + bytes(e.thumb) / 3;
            if (key.size > 0) sized += bytes(e.thumb);
        }
    }
    EXPECT_EQ(pool.fullCount, full);
    EXPECT_EQ(pool.thumbCount, thumbs);
    EXPECT_EQ(pool.fullBytes, fullBytes);
    EXPECT_EQ(pool.sizedThumbBytes, sized);
    EXPECT_EQ(pool.gpuBytes, gpu);
    EXPECT_EQ(media.liveImages.size(), std::size_t(full + thumbs));
}

// A pool of probed videos v0.mov ... and, optionally, names besides.
struct Videos {
    FakeMedia media;
    Folder folder;
    std::unique_ptr<cadrell::MediaPool> pool;
    explicit Videos(int count, cadrell::MediaPool::Config cfg = config(), std::vector<std::string> more = {}) {
        for (int i = 0; i < count; ++i) folder.add("v" + std::to_string(i) + ".mov");
        for (const std::string& n : more) folder.add(n);
        pool = std::make_unique<cadrell::MediaPool>(media.services(), cfg, nullptr);
        cadrell::MediaPool::ScanCounts counts;
        std::string error;
        EXPECT_TRUE(pool->scanFolder(folder.path(), counts, error)) << error;
        EXPECT_TRUE(settle(*pool, 0));
    }
    // Waits until every request is decoded, without taking the results in.
    void waitDecoded() {
        for (int i = 0; i < 2500 && pool->pendingCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};

Key frame(int32_t source, int64_t time, int32_t size = 0) { return Key{source, time, 25, false, size}; }

TEST(PoolFrameCache, SizedThumbnailsAreEntriesOfTheirOwnAndCountApart) {
    Videos v(1);
    cadrell::MediaPool& pool = *v.pool;
    pool.requestFrame(frame(0, 10), false, true, 1);
    pool.requestFrame(frame(0, 10, 256), false, true, 1);
    ASSERT_TRUE(settle(pool, 1));
    EXPECT_EQ(pool.entries().size(), 2u);
    ASSERT_NE(pool.frameReady(frame(0, 10)), nullptr);
    EXPECT_EQ(pool.frameReady(frame(0, 10))->width, 128);
    EXPECT_EQ(pool.frameReady(frame(0, 10, 256))->width, 256);
    EXPECT_EQ(pool.touchFrame(frame(0, 10)), nullptr);
    EXPECT_EQ(pool.thumbCount, 2);
    EXPECT_EQ(pool.sizedThumbBytes, 256u * 128 * 4);
    expectCountersMatch(pool, v.media);

    // Over the sized budget, the sized one goes once nobody asks for it.
    pool.config.thumbBudget = 1;
    pool.update(1, 4);
    EXPECT_NE(pool.frameReady(frame(0, 10, 256)), nullptr);  // asked in the frame before
    pool.update(2, 4);
    EXPECT_EQ(pool.frameReady(frame(0, 10, 256)), nullptr);
    EXPECT_NE(pool.frameReady(frame(0, 10)), nullptr);
    EXPECT_EQ(pool.sizedThumbBytes, 0u);
    expectCountersMatch(pool, v.media);
}

TEST(PoolFrameCache, OneUploadPerUpdateDefersTheOtherFullPictures) {
    Videos v(3);
    cadrell::MediaPool& pool = *v.pool;
    for (int i = 0; i < 3; ++i) pool.requestFrame(frame(i, 5), true, false, 1);
    v.waitDecoded();
    for (int placed = 1; placed <= 3; ++placed) {
        EXPECT_TRUE(pool.isBusy());
        EXPECT_TRUE(pool.update(0, 1));
        EXPECT_EQ(pool.fullCount, placed);
        EXPECT_EQ(pool.framesDecoded, 3);  // counted once, when first taken in
    }
    EXPECT_FALSE(pool.isBusy());
    EXPECT_EQ(pool.fullBytes, 3u * 1600 * 800 * 4);
    expectCountersMatch(pool, v.media);
}

TEST(PoolFrameCache, PicturesAskedThisMarkStayTheLeastRecentlyUsedGoesLater) {
    cadrell::MediaPool::Config cfg = config();
    cfg.maxFull = 2;
    Videos v(3, cfg);
    cadrell::MediaPool& pool = *v.pool;
    for (int i = 0; i < 3; ++i) pool.requestFrame(frame(i, 0), true, false, 1);
    v.waitDecoded();
    pool.update(1, 4);
    EXPECT_EQ(pool.fullCount, 3);  // over the count, all asked at this mark
    for (int i = 0; i < 3; ++i) pool.requestFrame(frame(i, 0), true, false, 1);
    pool.update(2, 4);
    EXPECT_EQ(pool.fullCount, 3);
    // Drawn but not asked: source 0 is used later than source 1.
    EXPECT_NE(pool.touchFrame(frame(0, 0)), nullptr);
    pool.requestFrame(frame(2, 0), true, false, 1);
    pool.update(3, 4);
    EXPECT_EQ(pool.fullCount, 2);
    EXPECT_EQ(pool.fullEvictions, 1);
    EXPECT_EQ(pool.touchFrame(frame(1, 0)), nullptr);
    EXPECT_NE(pool.touchFrame(frame(0, 0)), nullptr);
    expectCountersMatch(pool, v.media);

    // An unasked picture arriving at a full cache is thrown away.
    pool.requestFrame(frame(1, 0), true, false, 1);
    v.waitDecoded();
    pool.requestFrame(frame(0, 0), true, false, 1);
    pool.requestFrame(frame(2, 0), true, false, 1);
    pool.update(10, 4);
    EXPECT_EQ(pool.touchFrame(frame(1, 0)), nullptr);
    EXPECT_FALSE(pool.entries().at(frame(1, 0)).fullAsked);
    EXPECT_EQ(pool.fullCount, 2);
    EXPECT_FALSE(pool.isBusy());
    expectCountersMatch(pool, v.media);
}

TEST(PoolFrameCache, ARequestNotRenewedFor91MarksLeavesTheQueue) {
    Videos v(1, config(1), {"gate.mov"});
    cadrell::MediaPool& pool = *v.pool;
    ASSERT_EQ(pool.source(0)->name, "gate.mov");
    v.media.shut();
    pool.requestFrame(Key{0, 1, 25, false, 0}, false, true, 0);  // the worker waits in it
    ASSERT_TRUE(v.media.waitForWaiting(1));
    pool.requestFrame(frame(1, 7), true, true, 1);
    EXPECT_EQ(pool.pendingCount(), 2);
    pool.update(90, 4);
    EXPECT_EQ(pool.pendingCount(), 2);
    pool.update(91, 4);
    EXPECT_EQ(pool.pendingCount(), 1);
    EXPECT_FALSE(pool.entries().at(frame(1, 7)).fullAsked);
    EXPECT_FALSE(pool.entries().at(frame(1, 7)).thumbAsked);
    pool.requestFrame(frame(1, 7), true, true, 1);
    EXPECT_EQ(pool.pendingCount(), 2);
    v.media.open();
    ASSERT_TRUE(settle(pool, 91));
    EXPECT_NE(pool.touchFrame(frame(1, 7)), nullptr);
    EXPECT_NE(pool.frameReady(frame(1, 7)), nullptr);
}

TEST(PoolFrameCache, FailuresAreNeverAskedAgain) {
    Videos v(1, config(), {"bad.mov"});
    cadrell::MediaPool& pool = *v.pool;
    const int32_t bad = 0, good = 1;
    ASSERT_EQ(pool.source(bad)->status, 2);
    pool.requestFrame(frame(good, -1), true, true, 1);
    ASSERT_TRUE(settle(pool, 1));
    EXPECT_TRUE(pool.entries().at(frame(good, -1)).failed);
    EXPECT_TRUE(pool.isUnusable(frame(good, -1)));
    EXPECT_FALSE(pool.isUnusable(frame(good, 0)));
    EXPECT_EQ(pool.framesFailed, 1);
    pool.requestFrame(frame(good, -1), true, true, 1);
    ASSERT_TRUE(settle(pool, 2));
    EXPECT_EQ(v.media.frameList().size(), 1u);

    // A failed source and a removed one make no entry.
    const int32_t removed = pool.addRemoved(v.folder.path("gone.mov"), true, {}, {});
    pool.requestFrame(frame(bad, 0), true, true, 1);
    pool.requestFrame(frame(removed, 0), true, true, 1);
    EXPECT_TRUE(pool.isUnusable(frame(bad, 3)));
    EXPECT_EQ(pool.entries().count(frame(bad, 0)) + pool.entries().count(frame(removed, 0)), 0u);
    pool.requestFrame(frame(99, 0), true, true, 1);
    EXPECT_EQ(pool.entries().size(), 1u);
    EXPECT_EQ(pool.pendingCount(), 0);
}

TEST(PoolFrameCache, WhileHeldNothingIsAskedAndHeldPicturesStayDrawable) {
    Videos v(1);
    cadrell::MediaPool& pool = *v.pool;
    pool.requestFrame(frame(0, 1), true, true, 1);
    ASSERT_TRUE(settle(pool, 1));
    for (int way = 0; way < 2; ++way) {
        pool.holdLoads = way == 0;
        v.media.held = way == 1;
        pool.requestFrame(frame(0, 2), true, true, 1);
        pool.requestFrame(frame(0, 1), true, true, 1);
        EXPECT_EQ(pool.pendingCount(), 0);
        pool.update(2 + way, 4);
        EXPECT_NE(pool.touchFrame(frame(0, 1)), nullptr);
        EXPECT_NE(pool.frameReady(frame(0, 1)), nullptr);
    }
    pool.holdLoads = false;
    v.media.held = false;
    pool.requestFrame(frame(0, 2), true, true, 1);
    EXPECT_EQ(pool.pendingCount(), 1);
}

TEST(PoolFrameCache, AnImageThatCannotBeMadeIsAskedAgainLater) {
    Videos v(1);
    cadrell::MediaPool& pool = *v.pool;
    v.media.failImages = true;
    pool.requestFrame(frame(0, 1), true, true, 1);
    ASSERT_TRUE(settle(pool, 1));
    const cadrell::MediaPool::CacheEntry& e = pool.entries().at(frame(0, 1));
    EXPECT_FALSE(e.failed || e.fullAsked || e.thumbAsked);
    EXPECT_EQ(pool.fullCount + pool.thumbCount, 0);
    EXPECT_EQ(pool.gpuBytes, 0u);
    v.media.failImages = false;
    pool.requestFrame(frame(0, 1), true, true, 1);
    ASSERT_TRUE(settle(pool, 2));
    EXPECT_NE(pool.touchFrame(frame(0, 1)), nullptr);
    expectCountersMatch(pool, v.media);
}

TEST(PoolFrameCache, CountersFollowTheEntriesThroughALongRandomRun) {
    FakeMedia media;
    Folder folder({"v0.mov", "v1.mov", "v2.mov", "v3.bad.mov", "s0.jpg", "s1.png", "s2.bad.jpg", "s3.tif"});
    cadrell::MediaPool::Config cfg = config(3);
    cfg.fullSize = 96;  // small pictures: many decodes in the run
    cfg.thumbSize = 24;
    cadrell::MediaPool pool(media.services(), cfg, nullptr);
    cadrell::MediaPool::ScanCounts counts;
    std::string error;
    ASSERT_TRUE(pool.scanFolder(folder.path(), counts, error));
    std::mt19937 random(95);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const int32_t sizes[] = {0, 32, 256};
    int64_t mark = 1;
    for (int step = 0; step < 4000; ++step) {
        const int what = pick(100);
        if (what < 60) {
            const int32_t source = pick(pool.sourceCount() + 1);
            const bool still = pool.source(source) && !pool.source(source)->isVideo;
            const Key key{source, still ? 0 : pick(12) - 1, still ? 0 : 25, false, sizes[pick(3)]};
            pool.requestFrame(key, pick(2) == 0, pick(3) != 0, pick(100) / 10.0);
            if (pick(2)) pool.frameReady(key);
            if (pick(2)) pool.touchFrame(key);
        } else if (what < 85) {
            mark += pick(20) == 0 ? 95 : 1;
            pool.update(mark, pick(4));
            expectCountersMatch(pool, media);
        } else if (what < 92) {
            pool.config.maxFull = 1 + pick(6);
            pool.config.fullBudget = uint64_t(1 + pick(40)) << 12;
            pool.config.maxThumbs = 2 + pick(20);
            pool.config.thumbBudget = uint64_t(pick(400)) << 8;
        } else if (what < 94) {
            pool.reopen(pick(pool.sourceCount()));
        } else if (what < 96 && pick(4) == 0) {
            pool.clear();
            ASSERT_TRUE(pool.scanFolder(folder.path(), counts, error));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (::testing::Test::HasFailure()) FAIL() << "at step " << step;
    }
    ASSERT_TRUE(settle(pool, ++mark));
    expectCountersMatch(pool, media);
    // Nobody asks any more: the budgets are met.
    pool.update(mark + 1, 4);
    EXPECT_LE(pool.fullCount, pool.config.maxFull);
    EXPECT_LE(pool.fullBytes, pool.config.fullBudget);
    EXPECT_LE(pool.thumbCount, pool.config.maxThumbs);
    EXPECT_LE(pool.sizedThumbBytes, pool.config.thumbBudget);
    expectCountersMatch(pool, media);
    EXPECT_GT(media.imagesMade, 200);
}

}  // namespace
}  // namespace pooltest
