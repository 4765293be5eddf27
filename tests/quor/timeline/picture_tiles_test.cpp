// Which tiles a picture strip draws and which pool frames they ask for.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../edit/notation.h"
#include "panel_fixture.h"
#include "quor/library/media_cache.h"
#include "quor/timeline/picture_tiles.h"
#include "tests/picture_check.h"

namespace {

using dravkit::ui::Rect;

TEST(PictureTiles, RangeCoversTheAreaFromTheFirstTileInView) {
    struct Case {
        Rect area;
        float x0;
        int first, count;
    } cases[] = {
        {{0, 0, 100, 7.9f}, 0, 0, 0},       // too low for tiles
        {{0, 0, 40, 8}, 0, 0, 6},           // 8 x 8 tiles, the last one cut
        {{0, 0, 80, 8}, -10000, 1250, 11},  // origin far left: starts in view
        {{0, 0, 800, 8}, 0, 0, 64},         // 100 tiles: the first 64
        {{30, 0, 20, 10}, 45, 0, 1},        // origin inside the area
    };
    for (const Case& c : cases) {
        const quor::TileRange r = quor::tileRange(c.area, c.x0, quor::kMaxPictureTiles);
        EXPECT_EQ(r.first, c.first) << c.area.x << " " << c.x0;
        EXPECT_EQ(r.count, c.count) << c.area.x << " " << c.x0;
    }
}

std::vector<std::int64_t> times(const std::vector<quor::SourceTile>& tiles) {
    std::vector<std::int64_t> out;
    for (const auto& t : tiles) out.push_back(t.key.time);
    return out;
}

TEST(PictureTiles, FramesAreAskedAtPowerOfTwoSteps) {
    // 8-point tiles at 1.25 frames a point: 10 frames a tile, step 8.
    const auto tiles = quor::sourceTiles({0, 0, 32, 8}, 0, 3, true, 0, 30000, 1001, 1.25, false);
    EXPECT_EQ(times(tiles), (std::vector<std::int64_t>{0, 8 * 1001, 16 * 1001, 24 * 1001, 40 * 1001}));
    EXPECT_EQ(tiles[0].key.timescale, 30000);
    EXPECT_LT(tiles[0].priority, tiles[1].priority);

    // From in-point 100, reversed: frames below it, each towards zero to the step.
    const auto reversed = quor::sourceTiles({0, 0, 24, 8}, 0, 3, true, 100, 25, 1, -1.25, false);
    EXPECT_EQ(times(reversed), (std::vector<std::int64_t>{96, 88, 80, 64}));

    EXPECT_EQ(quor::tileStep(0.4), 1);
    EXPECT_EQ(quor::tileStep(3), 2);
    EXPECT_EQ(quor::tileStep(16.4), 16);
}

TEST(PictureTiles, AStillAsksOneKeyAndOnlyMovingMediaCarriesTheColourFlag) {
    const auto tiles = quor::sourceTiles({0, 0, 80, 8}, 0, 2, false, 50, 25, 1, 3, true);
    ASSERT_EQ(tiles.size(), 11u);
    for (const auto& t : tiles) EXPECT_TRUE(t.key == tiles[0].key);
    EXPECT_EQ(tiles[0].key.time, 0);
    EXPECT_EQ(tiles[0].key.timescale, 0);
    EXPECT_FALSE(tiles[0].key.ownColour);
    EXPECT_TRUE(quor::sourceTiles({0, 0, 8, 8}, 0, 2, true, 0, 25, 1, 1, true)[0].key.ownColour);
}

TEST(PictureTiles, ColourOfAClipFollowsItsSequenceAndGrade) {
    dravkit::sequence::Sequence sequence;
    dravkit::sequence::ClipPart clip;
    const quor::ThumbnailColour plain = quor::thumbnailColourOf(sequence, clip, true);
    EXPECT_TRUE(plain.isAsShot());
    EXPECT_FALSE(plain.differsFromAsShot);
    std::string error;
    ASSERT_TRUE(dravkit::sequence::Json::parse(R"({"exposureEv":1})", clip.color, error)) << error;
    const quor::ThumbnailColour graded = quor::thumbnailColourOf(sequence, clip, true);
    EXPECT_FALSE(graded.isAsShot());
    EXPECT_NE(graded.hash, plain.hash);
}

// A compound clip over a nested timeline: empty at its first tile, a clip
// whose file cannot be read at the others.
TEST(PictureTiles, CompoundClipsShowWhatTheirTimelineHolds) {
    quor::Document document;
    document.live = edittest::parse("c@0+100");
    document.live.tracks[0].items[0].clip.timeline = "tl2";
    quor::Document::TimelineEntry nested{"tl2", edittest::parse("x@8+92")};
    nested.sequence.tracks[0].items[0].clip.source.path = "/nonexistent/missing.mov";
    document.timelines.push_back(nested);
    quor::MediaCache cache({});
    // The file's probe fails on the pool's worker.
    const std::int32_t index = cache.probe("/nonexistent/missing.mov");
    ASSERT_GE(index, 0);
    for (int i = 0; i < 400 && cache.pool().source(index)->status != 2; ++i) {
        cache.step(i);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(cache.pool().source(index)->status, 2);
    quor::Timeline timeline;
    timeline.framesPerPoint = 1;
    quor::ToolSettings tools;
    int64_t playhead = 0;
    const auto px = picturetest::drawnOffscreen(32, 8, [&](NVGcontext* vg) {
        paneltest::PaintFrame paint(vg, document, tools, playhead);
        paint.frame.mediaCache = &cache;
        quor::drawCompoundTiles(timeline, paint.frame, document.live.tracks[0].items[0], {0, 0, 32, 8}, 0);
    });
    ASSERT_EQ(px.size(), 32u * 8 * 4);
    auto at = [&](int x) { return std::vector<int>{px[std::size_t(4 * (32 * 4 + x))], px[std::size_t(4 * (32 * 4 + x)) + 1],
                                                   px[std::size_t(4 * (32 * 4 + x)) + 2]}; };
    EXPECT_EQ(at(4), (std::vector<int>{24, 25, 29}));
    EXPECT_EQ(at(12), (std::vector<int>{46, 49, 56}));
    EXPECT_EQ(at(28), (std::vector<int>{46, 49, 56}));
    EXPECT_FALSE(timeline.picturePending) << "an unreadable file keeps no frames coming";
}

}  // namespace
