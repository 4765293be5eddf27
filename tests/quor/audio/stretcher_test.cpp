#include "quor/audio/stretcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cadrell/source_audio.h"
#include "dravkit/memory_room.h"

namespace {

using Key = quor::Stretcher::Key;

// A mono source whose sample i is i + 1, so that copies show where they came from.
std::shared_ptr<cadrell::SourceAudio> rampSource(int64_t frames, int32_t channels = 1) {
    auto s = std::make_shared<cadrell::SourceAudio>();
    s->path = "/media/tone.wav";
    s->buffer = dravkit::AudioBuffer(48000, channels, frames);
    for (int32_t c = 0; c < channels; ++c)
        for (int64_t i = 0; i < frames; ++i) s->buffer.samples[std::size_t(c)][std::size_t(i)] = float(i + 1) * (c + 1) / float(frames);
    return s;
}

// Polls until the worker delivered something or 20 s passed.
bool pollUntil(quor::Stretcher& s) {
    for (int i = 0; i < 2000; ++i) {
        if (s.poll()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(StretcherKey, TextNamesTheFileRangeSpeedAndDirection) {
    EXPECT_EQ((Key{"/home/a/Music/take 1.wav", 0, 96000, 1.5, true}).text(),
              "take 1.wav samples 0-96000 at 150 %, backward");
    EXPECT_EQ((Key{"clip.mov", -5, 10, 0.5, false}).text(), "clip.mov samples -5-10 at 50 %");
    // Only "/" separates folders here.
    EXPECT_EQ((Key{"C:\\x\\y.wav", 1, 2, 2, false}).text(), "C:\\x\\y.wav samples 1-2 at 200 %");
}

TEST(StretcherKey, OrdersByPathThenRangeThenSpeedThenDirection) {
    const Key k{"b", 10, 20, 1.5, false};
    EXPECT_LT((Key{"a", 99, 99, 9, true}), k);
    EXPECT_LT((Key{"b", 9, 99, 9, true}), k);
    EXPECT_LT((Key{"b", 10, 19, 9, true}), k);
    EXPECT_LT((Key{"b", 10, 20, 1.25, true}), k);
    EXPECT_LT(k, (Key{"b", 10, 20, 1.5, true}));
}

TEST(Stretcher, CopyTakesTheKeysRangeWithZerosOutsideTheSource) {
    const auto source = rampSource(48000, 2);
    struct Case {
        Key key;
        int64_t frames;  // of the copy at speed 1
        int64_t firstInside, endInside;
    };
    const Case cases[] = {
        {{"", 1000, 5000, 1, false}, 4000, 0, 4000},
        {{"", -2000, 3000, 1, false}, 5000, 2000, 5000},   // before the source
        {{"", 46000, 50000, 1, false}, 4000, 0, 2000},     // past its end
        {{"", 7, 7, 1, false}, 1, 0, 1},                   // an empty range copies one frame
    };
    for (const Case& c : cases) {
        const dravkit::AudioBuffer out = quor::Stretcher::stretch(c.key, source->buffer);
        ASSERT_EQ(out.channels, 2);
        ASSERT_EQ(out.frames(), c.frames) << c.key.text();
        EXPECT_EQ(out.sampleRate, 48000);
        float outside = 0, inside = 0;
        for (int64_t i = 0; i < out.frames(); ++i) {
            const float v = std::abs(out.samples[1][std::size_t(i)]);
            (i >= c.firstInside && i < c.endInside ? inside : outside) += v;
        }
        EXPECT_LT(outside, 1e-3 * float(c.frames)) << c.key.text();
        EXPECT_GT(inside, 0) << c.key.text();
    }
}

TEST(Stretcher, SpeedSetsTheLengthClampedAndBackwardReverses) {
    const auto source = rampSource(48000);
    struct Case {
        double speed;
        int64_t frames;
    };
    const Case cases[] = {{2, 12000}, {0.5, 48000}, {0.01, 480000}, {100, 1200}};
    for (const Case& c : cases)
        EXPECT_EQ(quor::Stretcher::stretch({"", 0, 24000, c.speed, false}, source->buffer).frames(), c.frames) << c.speed;

    // A rising ramp played backward falls.
    const auto back = quor::Stretcher::stretch({"", 0, 24000, 1, true}, source->buffer);
    double early = 0, late = 0;
    for (int64_t i = 2048; i < 6000; ++i) early += back.samples[0][std::size_t(i)];
    for (int64_t i = 18000; i < 22000; ++i) late += back.samples[0][std::size_t(i)];
    EXPECT_GT(early, late);

    // A source without channels gives one channel of zeros.
    const auto silent = quor::Stretcher::stretch({"", 0, 4096, 1, false}, dravkit::AudioBuffer(48000, 0, 0));
    ASSERT_EQ(silent.channels, 1);
    for (float v : silent.samples[0]) ASSERT_EQ(v, 0.0f);
}

TEST(Stretcher, OneKeyIsOneJobAndCopiesStayUntilLetGo) {
    std::atomic<int> changes{0};
    quor::Stretcher s([&] { ++changes; });
    const auto source = rampSource(48000);
    const Key key{"/media/tone.wav", 0, 24000, 2, false};
    EXPECT_EQ(s.request(key, nullptr), nullptr);  // no sound yet: nothing queued
    EXPECT_FALSE(s.asked(key));
    EXPECT_EQ(s.request(key, source), nullptr);
    EXPECT_EQ(s.request(key, source), nullptr);  // the same key again: still one job
    ASSERT_TRUE(pollUntil(s));
    EXPECT_EQ(changes.load(), 1);
    const auto copy = s.find(key);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->frames(), 12000);
    EXPECT_EQ(s.request(key, source), copy);
    EXPECT_FALSE(s.poll());

    s.keepOnly({key});
    EXPECT_EQ(s.find(key), copy);
    s.keepOnly({});
    EXPECT_EQ(s.find(key), nullptr);
    EXPECT_EQ(s.request(key, source), nullptr);  // asked again after letting go
    ASSERT_TRUE(pollUntil(s));
    EXPECT_NE(s.find(key), nullptr);
}

TEST(Stretcher, ABackgroundFailureIsRetriedOnlyAtOnce) {
    quor::Stretcher s({});
    const auto source = rampSource(48000);
    // A range too large for the memory there is fails like any stretch.
    const Key huge{"/media/tone.wav", 0, int64_t(1) << 40, 1.5, false};
    EXPECT_EQ(s.request(huge, source), nullptr);
    ASSERT_TRUE(pollUntil(s));
    EXPECT_EQ(s.find(huge), nullptr);
    EXPECT_EQ(s.failure(huge).rfind("stretch: not enough memory", 0), 0u) << s.failure(huge);
    EXPECT_EQ(s.request(huge, source), nullptr);
    EXPECT_FALSE(s.asked(huge));  // not queued again

    // A key that failed for want of room is made at once when room is there.
    const Key key{"/media/tone.wav", 0, 24000, 1.5, false};
    dravkit::setMemoryRoomHook([] { return int64_t(1000); });
    EXPECT_EQ(s.request(key, source), nullptr);
    ASSERT_TRUE(pollUntil(s));
    dravkit::setMemoryRoomHook({});
    ASSERT_FALSE(s.failure(key).empty());
    EXPECT_EQ(s.request(key, source), nullptr);
    EXPECT_FALSE(s.asked(key));
    const auto copy = s.stretchNow(key, source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->frames(), 16000);
    EXPECT_TRUE(s.failure(key).empty());
    EXPECT_EQ(s.request(key, source), copy);
}

TEST(Stretcher, StretchNowWaitsForAJobInFlight) {
    quor::Stretcher s({});
    const auto source = rampSource(96000);
    const Key key{"/media/tone.wav", 0, 96000, 0.75, false};
    EXPECT_EQ(s.request(key, source), nullptr);
    // Without a source it can only take the worker's copy.
    const auto copy = s.stretchNow(key, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->frames(), 128000);
    EXPECT_FALSE(s.asked(key));
    EXPECT_EQ(s.stretchNow({"/media/other.wav", 0, 10, 2, false}, nullptr), nullptr);
}

}  // namespace
