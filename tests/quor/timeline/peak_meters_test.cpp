// The tracks' peak meters: falling, holding and the full-scale mark over
// time, draining the audio thread's slots, and their texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "../edit/notation.h"
#include "dravkit/log.h"
#include "quor/audio/peak_slots.h"
#include "quor/timeline/peak_meters.h"

namespace {

namespace ds = dravkit::sequence;
using quor::PeakMeters;

struct Meters : ::testing::Test {
    PeakMeters meters;
    quor::PeakSlots slots;
    ds::Sequence sequence = edittest::parse("snd:a@0+100 | snd:b@0+100 | snd:c@0+100");

    // One frame at `now` with a peak raised for track position `track` first.
    void frameAt(double now, float peak = 0, int track = 0, bool playing = true) {
        if (peak > 0) slots.raise(track, peak, peak / 2);
        meters.update(&slots, sequence, playing, "/p/a.cqp", "tl1", now);
    }
    const PeakMeters::Meter& m(const char* id) { return meters.meterOf(id); }
};

TEST_F(Meters, LevelsFallAtMostAQuarterSecondAFrame) {
    frameAt(10.0, 0.5f);  // the first update has no step: nothing falls
    const float start = 20 * std::log10(0.5f);
    EXPECT_FLOAT_EQ(m("t1").level[0], start);
    frameAt(10.0);
    EXPECT_FLOAT_EQ(m("t1").level[0], start);
    frameAt(11.0);  // a second-long pause counts as a quarter second
    EXPECT_NEAR(m("t1").level[0], start - 5, 1e-4);
    frameAt(11.1);
    EXPECT_NEAR(m("t1").level[0], start - 7, 1e-4);
    for (double t = 11.2; t < 20; t += 0.1) frameAt(t);
    EXPECT_FLOAT_EQ(m("t1").level[0], PeakMeters::kFloor);  // never below the floor
}

TEST_F(Meters, AFullScaleSampleHoldsAndMarksRed) {
    frameAt(5.0, 1.0f);
    EXPECT_FLOAT_EQ(m("t1").level[0], 0);
    EXPECT_FLOAT_EQ(m("t1").hold[0], 0);
    EXPECT_TRUE(m("t1").reached);
    EXPECT_DOUBLE_EQ(m("t1").clipTime[0], 5.0);
    EXPECT_DOUBLE_EQ(m("t1").clipTime[1], -1);  // the right channel got half scale

    for (double t = 5.1; t < 6.49; t += 0.1) frameAt(t);
    EXPECT_FLOAT_EQ(m("t1").hold[0], 0);  // held for 1.5 s
    frameAt(6.6);
    EXPECT_LT(m("t1").hold[0], 0);
    EXPECT_GE(m("t1").hold[0], m("t1").level[0]);  // falls, never below the level
    // The red mark: shown while the last update is under 2 s after the sample.
    EXPECT_LT(meters.lastTime - m("t1").clipTime[0], PeakMeters::kClipMark);
    frameAt(7.1);
    EXPECT_GE(meters.lastTime - m("t1").clipTime[0], PeakMeters::kClipMark);
}

TEST_F(Meters, StoppedMetersAreEmptyButKeepTheLoudest) {
    frameAt(1.0, 1.0f, 1);
    frameAt(1.1, 0, 0, false);
    const auto& meter = m("t2");
    EXPECT_FLOAT_EQ(meter.level[0], PeakMeters::kFloor);
    EXPECT_FLOAT_EQ(meter.hold[1], PeakMeters::kFloor);
    EXPECT_DOUBLE_EQ(meter.clipTime[0], -1);
    EXPECT_FLOAT_EQ(meter.loudest[0], 1.0f);
    EXPECT_TRUE(meter.reached);
    // Peaks raised while stopped are drained, not shown later.
    slots.raise(0, 0.9f, 0.9f);
    frameAt(1.2, 0, 0, false);
    frameAt(1.3);
    EXPECT_FLOAT_EQ(m("t1").loudest[0], 0);
}

TEST_F(Meters, TracksPastTheSlotsStayAtTheFloorAndNoSlotsTakeNothing) {
    ds::Sequence many;
    many.tracks.resize(130);
    for (std::size_t i = 0; i < many.tracks.size(); ++i) many.tracks[i].id = "t" + std::to_string(i + 1);
    slots.raise(127, 0.5f, 0.5f);
    slots.raise(128, 0.5f, 0.5f);  // no slot: dropped
    meters.update(&slots, many, true, "", "tl1", 1.0);
    EXPECT_GT(meters.meterOf("t128").level[0], -7);
    EXPECT_FLOAT_EQ(meters.meterOf("t129").level[0], PeakMeters::kFloor);
    EXPECT_FLOAT_EQ(meters.meterOf("t130").loudest[0], 0);

    slots.raise(0, 0.5f, 0.5f);
    meters.update(nullptr, many, true, "", "tl1", 1.1);
    EXPECT_FLOAT_EQ(slots.take(0, 0), 0.5f);  // still waiting in its slot
}

TEST_F(Meters, AnotherTimelineOrDocumentStartsAfresh) {
    frameAt(1.0, 0.5f);
    meters.draw(nullptr, {0, 0, 6, 18}, sequence.tracks[0], "T3", false);
    ASSERT_FALSE(meters.loudestSummary(sequence).empty());
    meters.update(&slots, sequence, true, "/p/a.cqp", "tl2", 1.1);
    EXPECT_TRUE(meters.shown.empty());
    EXPECT_EQ(meters.playingFrames, 1);
    EXPECT_FLOAT_EQ(meters.meterOf("t1").loudest[0], 0);
    EXPECT_EQ(meters.loudestSummary(sequence), "");
    meters.draw(nullptr, {0, 0, 6, 18}, sequence.tracks[0], "T3", false);
    meters.update(&slots, sequence, true, "/p/b.cqp", "tl2", 1.2);
    EXPECT_TRUE(meters.shown.empty());
}

// The audio thread raises while the UI drains: nothing locks and the largest
// peak raised is the loudest taken.
TEST_F(Meters, ConcurrentRaisesAreNeverLost) {
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 200000; ++i) {
            const float v = i == 123457 ? 0.987f : float(i % 1000) / 2000.0f;
            slots.raise(i % 3, v, v / 4);
        }
        done = true;
    });
    double now = 1.0;
    while (!done) frameAt(now += 0.001);
    audio.join();
    frameAt(now + 0.001);  // the last raises land in the next frame
    EXPECT_FLOAT_EQ(m("t2").loudest[0], 0.987f);
    EXPECT_FLOAT_EQ(m("t2").loudest[1], 0.987f / 4);
    EXPECT_FLOAT_EQ(m("t1").loudest[0], 999.0f / 2000.0f);
}

TEST(PeakMeterTexts, DbTextAndDescriptions) {
    const std::pair<float, const char*> cases[] = {
        {-90, "under -60"}, {-60, "under -60"}, {-59.96f, "-60.0"}, {-6.02f, "-6.0"}, {0, "0.0"}};
    for (const auto& [db, text] : cases) EXPECT_EQ(quor::dbText(db), text) << db;

    PeakMeters meters;
    ds::Sequence s = edittest::parse("snd:a@0+10 | snd:b@0+10");
    ds::Track& track = s.tracks[0];
    const std::string base =
        "T2's peak meter: its sound after its effects, volume and pan, left and right, -60 to 0 dBFS (red at the top: "
        "0 dBFS reached)";
    EXPECT_EQ(meters.describe(track, "T2", false), base + ": empty while stopped");
    quor::PeakSlots slots;
    slots.raise(0, 0.5f, 0.0005f);
    meters.update(&slots, s, true, "", "tl1", 1);
    EXPECT_EQ(meters.describe(track, "T2", false), base + ": its peaks held -6.0 and under -60 dBFS");
    EXPECT_EQ(meters.describe(track, "T2", true), base + ": empty (soloed out)");
    track.enabled = false;
    EXPECT_EQ(meters.describe(track, "T2", true), base + ": empty (disabled)");
    track.mute = true;
    EXPECT_EQ(meters.describe(track, "T2", true), base + ": empty (muted)");
}

TEST(PeakMeterTexts, TheLoudestSummaryListsShownMetersInTrackOrder) {
    PeakMeters meters;
    ds::Sequence s = edittest::parse("snd:a@0+10 | snd:b@0+10 | snd:c@0+10");
    quor::PeakSlots slots;
    meters.update(&slots, s, true, "", "tl1", 1);
    std::vector<std::string> lines;
    dravkit::setLogListener([&](const char* tag, const std::string& text, bool) { lines.push_back(std::string(tag) + ": " + text); });
    meters.draw(nullptr, {140, 20, 6, 18}, s.tracks[2], "T1", false);
    meters.draw(nullptr, {140, 20, 6, 18}, s.tracks[2], "T1", false);  // logged once
    meters.draw(nullptr, {140, 80, 6, 18}, s.tracks[0], "T3", false);
    dravkit::setLogListener({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "meter: T1: peak meter shown (t3; x 140-146 y 20-38, after its lock: its sound after its effects, volume "
              "and pan, left and right, -60 to 0 dBFS)");
    slots.raise(0, 1.0f, 0.5f);
    meters.update(&slots, s, true, "", "tl1", 1.1);
    EXPECT_EQ(meters.loudestSummary(s),
              "the tracks' meters, the loudest each was while playing (left / right, 2 frame(s) taken playing): T3 "
              "0.0 / -6.0 dBFS (0 dBFS reached), T1 silent");
}

}  // namespace
