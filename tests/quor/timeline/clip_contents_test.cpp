// Composition tiles' frames and backgrounds, sound clips' fades and waveform requests.
#include <gtest/gtest.h>

#include "../edit/notation.h"
#include "quor/timeline/composition_tiles.h"
#include "quor/timeline/sound_clip.h"
#include "quor/timeline/timeline.h"

namespace {

using dravkit::ui::Rect;

std::vector<std::int64_t> framesOf(const std::vector<quor::CompositionTile>& tiles) {
    std::vector<std::int64_t> out;
    for (const auto& t : tiles) out.push_back(t.frame);
    return out;
}

TEST(CompositionTiles, AnimatedFramesStepAndStopAtTheClipsEnd) {
    // 10-point tiles at 0.3 frames a point: 3 frames a tile, step 2.
    EXPECT_EQ(framesOf(quor::compositionTiles({0, 0, 50, 10}, 0, 0.3, 100, true)),
              (std::vector<std::int64_t>{0, 2, 6, 8, 12, 14}));
    // The last tile would ask for frame 16 of a 13-frame clip.
    EXPECT_EQ(framesOf(quor::compositionTiles({0, 0, 50, 10}, 0, 0.3, 13, true)).back(), 12);
    // Still: every tile frame 0, up to 1024 tiles.
    const auto still = quor::compositionTiles({0, 0, 20000, 10}, 0, 0.3, 10000, false);
    EXPECT_EQ(still.size(), 1024u);
    EXPECT_EQ(still.back().frame, 0);
    EXPECT_EQ(quor::compositionTiles({0, 0, 20000, 10}, 0, 0.3, 10000, true).size(), 64u);
}

TEST(CompositionTiles, AMissingTileSplitsTheBackground) {
    using Runs = std::vector<std::pair<float, float>>;
    EXPECT_EQ(quor::backgroundRuns({0, 10, 20, 30}, 10), (Runs{{0, 40}}));
    EXPECT_EQ(quor::backgroundRuns({10, 30}, 10), (Runs{{10, 10}, {30, 10}}));
    EXPECT_TRUE(quor::backgroundRuns({}, 10).empty());
}

TEST(SoundClip, FadesAreCutToTheArea) {
    const Rect area{100, 10, 50, 30}, raw{100, 9, 50, 48};
    struct Case {
        std::int64_t frames;
        bool atStart, shown;
        float x0, x1, handle;
    } cases[] = {
        {20, true, true, 100, 120, 120},
        {20, false, true, 130, 150, 130},
        {500, true, true, 100, 150, 150},  // wider than the area: the handle at its right edge
        {0, true, false, 0, 0, 0},
        {-3, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const quor::FadeShape f = quor::fadeShape(area, raw, 1.0, c.frames, c.atStart);
        EXPECT_EQ(f.shown, c.shown) << c.frames;
        if (!c.shown) continue;
        EXPECT_FLOAT_EQ(f.x0, c.x0) << c.frames;
        EXPECT_FLOAT_EQ(f.x1, c.x1) << c.frames;
        EXPECT_FLOAT_EQ(f.handleX, c.handle) << c.frames;
        EXPECT_FLOAT_EQ(f.bottom, 40);
    }
}

TEST(SoundClip, WaveformRequestFollowsSpeedAndDirection) {
    quor::Timeline timeline;
    timeline.framesPerPoint = 2;
    timeline.lanesX = 0;
    timeline.viewStart = 0;
    dravkit::sequence::Sequence seq = edittest::parse("snd:s@0+100");
    dravkit::sequence::Item clip = seq.tracks[0].items[0];
    clip.clip.in = 50;
    const Rect area{10, 0, 40, 30};
    const dravkit::sequence::Rate rate{25, 1};

    const quor::WaveRequest forward = quor::waveRequest(timeline, clip, rate, area);
    ASSERT_TRUE(forward.shown);
    EXPECT_FALSE(forward.mirrored);
    EXPECT_DOUBLE_EQ(forward.start, (50 + 20) / 25.0);  // frame 20 at x 10
    EXPECT_DOUBLE_EQ(forward.secondsPerPoint, 2 / 25.0);
    EXPECT_FLOAT_EQ(forward.y, 2);
    EXPECT_FLOAT_EQ(forward.h, 26);

    clip.clip.reverse = true;
    const quor::WaveRequest reversed = quor::waveRequest(timeline, clip, rate, area);
    ASSERT_TRUE(reversed.shown);
    EXPECT_TRUE(reversed.mirrored);
    // Its left edge shows the source time at the area's right edge (frame 100).
    EXPECT_DOUBLE_EQ(reversed.start, clip.sourceSecondsAt(100 / 25.0, rate));
    EXPECT_DOUBLE_EQ(reversed.secondsPerPoint, forward.secondsPerPoint);

    clip.clip.speed = 0;  // a hold: fades and ticks only
    EXPECT_FALSE(quor::waveRequest(timeline, clip, rate, area).shown);
}

}  // namespace
