#include "cadrell/source_audio_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Clicks every half second: tracking 90 s of them takes a while.
std::shared_ptr<const cadrell::SourceAudio> clicks(int64_t id, double seconds) {
    auto s = std::make_shared<cadrell::SourceAudio>();
    s->id = id;
    s->buffer = dravkit::AudioBuffer(44100, 1, int64_t(44100 * seconds));
    for (int64_t at = 0; at + 441 < s->buffer.frames(); at += 22050)
        for (int64_t i = 0; i < 441; ++i) s->buffer.samples[0][std::size_t(at + i)] = float(0.8 * std::sin(0.14 * double(i)));
    return s;
}

std::vector<cadrell::SourceAudioResult> drain(cadrell::SourceAudioLoader& loader, std::size_t count) {
    std::vector<cadrell::SourceAudioResult> out;
    for (int i = 0; i < 6000 && out.size() < count; ++i) {
        while (auto r = loader.takeResult()) out.push_back(std::move(*r));
        if (out.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
}

}  // namespace

TEST(SourceAudioLoader, ANewerWaitingRequestReplacesTheOlder) {
    std::atomic<int> told{0};
    cadrell::SourceAudioLoader loader([&] { ++told; });
    EXPECT_FALSE(loader.isBusy());
    loader.requestTracking(clicks(1, 90), std::nullopt, std::nullopt);
    EXPECT_TRUE(loader.isBusy());
    // While the first one is tracked, two more wait in turn: only the second
    // of them is tracked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the worker has taken it
    loader.requestTracking(clicks(2, 10), std::nullopt, std::nullopt);
    loader.requestTracking(clicks(3, 10), 120.0, std::nullopt);
    const auto results = drain(loader, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].audioId, 1);
    EXPECT_EQ(results[1].audioId, 3);
    EXPECT_EQ(results[1].forceBpm, 120.0);
    ASSERT_TRUE(results[1].tracked);
    EXPECT_TRUE(results[1].beats->bpmForced);
    EXPECT_EQ(results[1].sequence, 2);
    EXPECT_EQ(told.load(), 2);
    EXPECT_FALSE(loader.isBusy());
    EXPECT_FALSE(loader.takeResult().has_value());
}

TEST(SourceAudioLoader, FailuresCarryTheTextAndDoNotCount) {
    cadrell::SourceAudioLoader loader([] {});
    const auto song = clicks(7, 8);
    loader.requestTracking(song, std::nullopt, std::nullopt);
    drain(loader, 1);
    loader.requestTracking(song, std::nullopt, 7);
    const auto failed = drain(loader, 1);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_FALSE(failed[0].tracked);
    EXPECT_EQ(failed[0].audioId, 7);
    EXPECT_EQ(failed[0].message, "trackBeatsFull: forcePhase must be in 0..beatsPerBar-1");
    loader.requestTracking(song, std::nullopt, 1);
    drain(loader, 1);
    loader.requestTracking(song, std::nullopt, std::nullopt);
    const auto third = drain(loader, 1);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].sequence, 3);

    // An absurd forced tempo is refused at once rather than tracked for hours.
    loader.requestTracking(song, 0.01, std::nullopt);
    const auto slow = drain(loader, 1);
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_EQ(slow[0].message, "trackBeatsFull: forceBpm out of range");
}

TEST(SourceAudioLoader, DestroyedWhileTrackingFinishesAndAnnouncesOnce) {
    std::atomic<int> told{0};
    {
        cadrell::SourceAudioLoader loader([&] { ++told; });
        loader.requestTracking(clicks(1, 60), std::nullopt, std::nullopt);
        for (int i = 0; i < 500 && !loader.isBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the worker has taken it
    }
    EXPECT_EQ(told.load(), 1);
}
