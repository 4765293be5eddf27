// Clip-count targeting, pattern cycles and pattern texts.

#include "cadrell/clip_count.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "planner_songs.h"

namespace {

using namespace cadrell;
using plannertest::steadySong;

// 64 bars of 4 beats at 120 BPM, the first beat at 0.
const dravkit::TrackBeatResult& sixtyFourBars() {
    static const dravkit::TrackBeatResult song = steadySong(120, 0, 256, 128);
    return song;
}

TEST(ClipCount, CandidatesInTheirOrder) {
    const std::vector<CutPlan> plans = candidatePlans(sixtyFourBars(), 25, DurationRange{});
    ASSERT_EQ(plans.size(), 7u);
    const struct {
        CutPattern pattern;
        int n, clips;
    } rows[] = {{CutPattern::beats, 1, 256}, {CutPattern::beats, 2, 128}, {CutPattern::bars, 1, 64},
                {CutPattern::bars, 2, 32},   {CutPattern::bars, 4, 16},   {CutPattern::bars, 8, 8},
                {CutPattern::range, 1, 256}};
    for (std::size_t i = 0; i < plans.size(); ++i) {
        EXPECT_EQ(plans[i].pattern, rows[i].pattern) << i;
        EXPECT_EQ(plans[i].n, rows[i].n) << i;
        EXPECT_EQ(plans[i].clipCount, rows[i].clips) << i;
    }
    DurationRange bad;
    bad.subdivisionsBeats = {3};
    EXPECT_THROW(candidatePlans(sixtyFourBars(), 25, bad), std::invalid_argument);
    EXPECT_THROW(candidatePlans(sixtyFourBars(), 29.5, DurationRange{}), std::invalid_argument);
}

TEST(ClipCount, NearestCandidateThenRefinements) {
    DurationRange mine;
    mine.minSec = 0.3;
    mine.mode = RangeMode::fixed;
    const struct {
        int target;
        CutPattern pattern;
        int n, clips;
    } rows[] = {
        {64, CutPattern::bars, 1, 64},    // exact: no refinement
        {100, CutPattern::beats, 2, 128},  // 28 away, outside the band, and no refinement nearer
        {192, CutPattern::beats, 1, 256},  // a tie with every 2 beats: the earlier wins
        {11, CutPattern::bars, 6, 11},     // every 8 bars misses by 3 of 2.75: every 6 bars hits
        {1, CutPattern::bars, 32, 2},
    };
    for (const auto& row : rows) {
        const CutPlan plan = planForClipCount(sixtyFourBars(), row.target, 25, mine);
        EXPECT_EQ(plan.pattern, row.pattern) << row.target;
        EXPECT_EQ(plan.n, row.n) << row.target;
        EXPECT_EQ(plan.clipCount, row.clips) << row.target;
        // The plan found keeps the caller's range, refinements included.
        EXPECT_EQ(plan.range.minSec, 0.3) << row.target;
        EXPECT_EQ(plan.range.mode, RangeMode::fixed) << row.target;
    }
    for (int bad : {0, -3}) {
        try {
            planForClipCount(sixtyFourBars(), bad, 25, DurationRange{});
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "target clip count must be >= 1");
        }
    }
}

TEST(ClipCount, ThePlanFoundIsWhole) {
    // Counting plans only times; the plan handed back has its frames,
    // timecodes and loudness like any other.
    auto song = sixtyFourBars();
    plannertest::addSwingingEnergy(song, 9);
    const CutPlan found = planForClipCount(song, 64, 29.97, DurationRange{});
    EXPECT_EQ(plannertest::planText(found, {}), plannertest::planText(candidatePlans(song, 29.97, DurationRange{})[2], {}));
    EXPECT_EQ(found.clips[5].startTimecode, "00:00:10:00");
    EXPECT_GT(found.clips[5].loudnessDb, -120);
}

TEST(ClipCount, WindowsCountTheClipsStartingInside) {
    // Every bar starts a clip at 10, 12 ... 18 s in [10, 20): 5; the clip at
    // 20 s and the one from 8 s reaching in are not counted.
    const CutPlan plan = planForClipCount(sixtyFourBars(), 5, 25, DurationRange{}, 10, 20);
    EXPECT_EQ(plan.pattern, CutPattern::bars);
    EXPECT_EQ(plan.n, 1);
    // In [9, 21) every 2 bars starts clips at 12, 16 and 20 s: 3.
    const CutPlan two = planForClipCount(sixtyFourBars(), 3, 25, DurationRange{}, 9, 21);
    EXPECT_EQ(two.pattern, CutPattern::bars);
    EXPECT_EQ(two.n, 2);
}

TEST(ClipCount, PatternCycles) {
    const auto song = sixtyFourBars();
    const auto rangeUpTo = [](double largest, double maxSec) {
        CutSettings s;
        s.pattern = CutPattern::range;
        s.range.minSec = 0.5;
        s.range.maxSec = maxSec;
        s.range.subdivisionsBeats = {1, largest};
        return s;
    };
    EXPECT_EQ(patternCycleBeats(song, rangeUpTo(16, 8)), 16);
    EXPECT_EQ(patternCycleBeats(song, rangeUpTo(8, 4)), 8);
    EXPECT_EQ(patternCycleBeats(song, rangeUpTo(4, 2)), 4);
    EXPECT_EQ(patternCycleBeats(song, rangeUpTo(16, 4)), 4);  // 16 beats (8 s) is not allowed up to 4 s
    auto waltz = song;
    waltz.beatsPerBar = 3;
    EXPECT_EQ(patternCycleBeats(waltz, rangeUpTo(8, 4)), 9);
    CutSettings s;
    s.pattern = CutPattern::beats, s.n = 3;
    EXPECT_EQ(patternCycleBeats(song, s), 3);
    s.pattern = CutPattern::bars, s.n = 2;
    EXPECT_EQ(patternCycleBeats(song, s), 8);
    EXPECT_EQ(patternCycleBeats(waltz, s), 6);
    s.pattern = CutPattern::downbeats;
    EXPECT_EQ(patternCycleBeats(waltz, s), 3);
    waltz.beatsPerBar = 1;
    EXPECT_EQ(patternCycleBeats(waltz, s), 1);
}

TEST(ClipCount, PatternTexts) {
    CutSettings s;
    s.pattern = CutPattern::range;
    EXPECT_EQ(describeCut(s), "range 0.25-1.0 s");
    s.range.minSec = 0.125, s.range.maxSec = 2;
    EXPECT_EQ(describeCut(s), "range 0.125-2.0 s");
    s.pattern = CutPattern::bars, s.n = 4;
    EXPECT_EQ(describeCut(s), "every 4 bars");
    const struct {
        CutPattern pattern;
        int n;
        const char* text;
    } rows[] = {{CutPattern::beats, 1, "every beat"},    {CutPattern::beats, 2, "every 2 beats"},
                {CutPattern::bars, 1, "every bar"},      {CutPattern::bars, 16, "every 16 bars"},
                {CutPattern::downbeats, 1, "downbeats"}, {CutPattern::downbeats, 3, "downbeats"},
                {CutPattern::range, 1, "duration range"}, {CutPattern(9), 1, "?"}};
    for (const auto& row : rows) EXPECT_EQ(describePattern(row.pattern, row.n), row.text);
    const struct {
        double beats;
        const char* text;
    } labels[] = {{0.25, "1/4"}, {0.5, "1/2"}, {1, "1"}, {2, "2"}, {48, "48"}, {0.2500000001, "1/4"}};
    for (const auto& row : labels) EXPECT_EQ(subdivisionLabel(row.beats), row.text);
}

}  // namespace
