#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cq/media/environment.h"
#include "cq/media/video_decoder.h"

using namespace cq::media;

TEST(VideoDecoderRecords, FrameDurationFractions) {
    struct Case {
        double fps;
        std::int64_t timescale, ticks, expectedScale;
    } cases[] = {
        {29.97, 90000, 1001, 30000}, {29.975, 0, 1001, 30000}, {23.976, 600, 1001, 24000}, {25, 12800, 1, 25},
        {59.94, 0, 1001, 60000},     {119.88, 0, 1001, 120000}, {12.5, 0, 48, 600},        {12.5, 1000, 80, 1000},
        {0, 0, 600, 600},            {0.5, 90, 90, 90},         {1e9, 600, 1, 600},
        {std::numeric_limits<double>::quiet_NaN(), 0, 600, 600},
    };
    for (const Case& c : cases) {
        std::int64_t ticks = -1, scale = -1;
        frameDurationFraction(c.fps, c.timescale, ticks, scale);
        EXPECT_EQ(ticks, c.ticks) << c.fps << " over " << c.timescale;
        EXPECT_EQ(scale, c.expectedScale) << c.fps << " over " << c.timescale;
    }
}

TEST(VideoDecoderRecords, TheSkipTestCountsAMissingDurationAsOneFrame) {
    // The picture's end against skipBefore + 1 µs.
    EXPECT_TRUE(endsBefore(1.0, 0.04, 25, 1.04));
    EXPECT_TRUE(endsBefore(1.0, 0.04, 25, 1.04 - 0.0000009));
    EXPECT_FALSE(endsBefore(1.0, 0.04, 25, 1.04 - 0.0000011));
    // Without a duration, one frame at the rate, else 1/30 s.
    EXPECT_TRUE(endsBefore(1.0, 0, 10, 1.1));
    EXPECT_FALSE(endsBefore(1.0, 0, 10, 1.09));
    EXPECT_TRUE(endsBefore(1.0, 0, 0, 1.0 + 1.0 / 30));
    EXPECT_FALSE(endsBefore(1.0, 0, 0, 1.03));
    EXPECT_FALSE(endsBefore(-5, 0.04, 25, kSkipNothing));

    VideoInfo info;
    info.width = 64;
    info.height = 48;
    VideoFrame f;
    f.pixels.assign(100, 7);
    f.gpu = std::make_shared<GpuFrame>();
    markSkipped(f, info, 2.5, 0);
    EXPECT_TRUE(f.pixels.empty());
    EXPECT_GE(f.pixels.capacity(), 100u);
    EXPECT_FALSE(f.gpu);
    EXPECT_EQ(f.width, 64);
    EXPECT_EQ(f.height, 48);
    EXPECT_EQ(f.time, 2.5);
    EXPECT_EQ(f.duration, 0);
}

TEST(ZeroCopy, EligibilityGivesTheFirstReasonThatApplies) {
    const ZeroCopyTarget rgba{1920, 1080, 0, 1, 0};
    const ZeroCopyTarget words{1920, 1080, 0, 2, 0};
    struct Case {
        ColourDescription colour;
        int bits;
        bool alpha;
        const ZeroCopyTarget* target;
        const char* reason;  // empty: eligible
    } cases[] = {
        {{1, 1, 1, false}, 8, false, &rgba, ""},
        {{2, 2, 2, true}, 8, false, &rgba, ""},
        {{5, 6, 6, false}, 8, false, &rgba, ""},
        {{9, 16, 9, false}, 10, true, &words, "an alpha channel"},
        {{9, 16, 9, false}, 10, false, &words, "more than 8 bits"},
        {{1, 1, 1, false}, 8, false, &words, "10-bit words ('l10r')"},
        {{1, 18, 1, false}, 8, false, &rgba, "an HDR curve (PQ / HLG): tone mapped on the CPU"},
        {{9, 1, 1, false}, 8, false, &rgba, "wide primaries"},
        {{1, 1, 9, false}, 8, false, &rgba, "a matrix the video processor has not"},
    };
    for (const Case& c : cases) {
        std::string reason = "stale";
        const bool eligible = c.colour.zeroCopyEligible(c.bits, c.alpha, *c.target, &reason);
        EXPECT_EQ(eligible, std::string(c.reason).empty()) << c.reason;
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(ZeroCopy, NotAvailableHereWithTheReason) {
    detail::resetDecodingDeviceForTests();
    std::string reason;
    EXPECT_FALSE(zeroCopyAvailable(&reason));
    EXPECT_EQ(reason, "the interface does not draw with OpenGL on a GPU (software rendering)");
    int device = 0;
    setInterfaceDevice(&device);
    ensureDecodingDeviceChosen();
    EXPECT_FALSE(zeroCopyAvailable(&reason));
    EXPECT_EQ(reason, std::string("the decoders do not run on the GPU (software decoding: ") +
                          kNoHardwareDecodingReason + ")");
    EXPECT_FALSE(zeroCopyAvailable());
    detail::resetDecodingDeviceForTests();
}
