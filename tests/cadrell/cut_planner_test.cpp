// The cut planner: patterns, regions, anchors, forced, replacing and
// suppressed cuts, the clips between the cuts and the refusals.

#include "cadrell/cut_planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "planner_songs.h"

namespace {

using namespace cadrell;
using plannertest::planText;
using plannertest::steadySong;

CutSettings settingsOf(CutPattern pattern, int n = 1) {
    CutSettings s;
    s.pattern = pattern;
    s.n = n;
    return s;
}

Region regionAt(double startSec, CutPattern pattern, int n = 1, double endSec = NAN) {
    Region r;
    r.startSec = startSec;
    r.settings = settingsOf(pattern, n);
    r.endSec = endSec;
    return r;
}

std::vector<double> times(const std::vector<Cut>& cuts) {
    std::vector<double> out;
    for (const Cut& c : cuts) out.push_back(c.sec);
    return out;
}

std::vector<double> clipStarts(const CutPlan& plan) {
    std::vector<double> out;
    for (const PlanClip& c : plan.clips) out.push_back(c.startSec);
    return out;
}

void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected, const char* what = "") {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " #" << i;
}

std::vector<double> stepping(double from, double to, double step) {
    std::vector<double> out;
    for (double t = from; t <= to + 1e-12; t += step) out.push_back(t);
    return out;
}

std::vector<double> joined(std::initializer_list<std::vector<double>> parts) {
    std::vector<double> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// 64 beats at 120 BPM from 0 in a song of 32 s, 4 beats a bar.
const dravkit::TrackBeatResult& sixteenBars() {
    static const dravkit::TrackBeatResult song = steadySong(120, 0, 64, 32);
    return song;
}

TEST(CutPlanner, BarsCountFromTheDownbeatPhaseBeforeTheFirstBeat) {
    // First beat at 8 s, downbeat phase 1: every 2 bars from beat 1, and
    // the continued beats -7 and -15 before the first one.
    const auto song = steadySong(120, 8.0, 40, 28, 1);
    CutSettings s = settingsOf(CutPattern::bars, 2);
    const std::vector<Cut> cuts = patternCuts(song, s);
    const struct {
        double sec, position;
        int beat, bar;
    } rows[] = {{0.5, -15, -15, -3}, {4.5, -7, -7, -1}, {8.5, 1, 1, 1},     {12.5, 9, 9, 3},
                {16.5, 17, 17, 5},   {20.5, 25, 25, 7}, {24.5, 33, 33, 9}};
    ASSERT_EQ(cuts.size(), std::size(rows));
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        EXPECT_EQ(cuts[i].sec, rows[i].sec) << i;
        EXPECT_EQ(cuts[i].beatPos, rows[i].position) << i;
        EXPECT_EQ(cuts[i].beat, rows[i].beat) << i;
        EXPECT_EQ(cuts[i].bar, rows[i].bar) << i;
        EXPECT_EQ(cuts[i].beatInBar, 0) << i;
        EXPECT_FALSE(cuts[i].fixed);
    }
    EXPECT_EQ(cuts[2].frame, 213);  // 8.5 s at 25: 212.5, away from zero
    EXPECT_EQ(cuts[2].timecode, "00:00:08:13");
    // The include list leaves out detected beats only.
    s.includeBeats.assign(40, false);
    EXPECT_EQ(times(patternCuts(song, s)), (std::vector<double>{0.5, 4.5}));
}

TEST(CutPlanner, PhaseOffsetsAndPerBeatLists) {
    const auto song = steadySong(120, 0, 16, 8);
    const struct {
        const char* what;
        std::function<void(CutSettings&)> change;
        std::vector<double> cuts;
    } rows[] = {
        {"downbeats", [](CutSettings&) {}, {0, 2, 4, 6}},
        {"start offset 2", [](CutSettings& s) { s.startOffsetBeats = 2; }, {1, 3, 5, 7}},
        {"phase 3.4", [](CutSettings& s) { s.phaseBeat = 3.4; }, {1.5, 3.5, 5.5, 7.5}},
        {"phase 2.5", [](CutSettings& s) { s.phaseBeat = 2.5; }, {1.5, 3.5, 5.5, 7.5}},
        {"offset", [](CutSettings& s) { s.offsetSec = 0.25; }, {0.25, 2.25, 4.25, 6.25}},
        {"include", [](CutSettings& s) { s.includeBeats = {1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}; },
         {0, 4, 6}},
        {"beat offsets",
         [](CutSettings& s) {
             s.beatOffsetsSec.assign(16, 0.0);
             s.beatOffsetsSec[4] = 0.125;
         },
         {0, 2.125, 4, 6}},
        {"every 3 beats", [](CutSettings& s) { s.pattern = CutPattern::beats, s.n = 3; }, {0, 1.5, 3, 4.5, 6, 7.5}},
    };
    for (const auto& row : rows) {
        CutSettings s = settingsOf(CutPattern::downbeats);
        row.change(s);
        EXPECT_EQ(times(patternCuts(song, s)), row.cuts) << row.what;
    }
}

TEST(CutPlanner, RegionsStartAtTheirFirstBarLine) {
    const auto& song = sixteenBars();
    const struct {
        const char* what;
        Region second;
        std::vector<double> cuts;
    } rows[] = {
        // Mid-bar at 5.25 s: the downbeats start at 6 s; 5 s to 6 s stays one clip.
        {"downbeats", regionAt(5.25, CutPattern::downbeats), joined({stepping(0.5, 5, 0.5), stepping(6, 30, 2)})},
        {"every beat", regionAt(5.25, CutPattern::beats, 1), joined({stepping(0.5, 5, 0.5), stepping(5.25, 5.25, 1),
                                                                     stepping(5.5, 31.5, 0.5)})},
        {"every 4 beats", regionAt(5.25, CutPattern::beats, 4), joined({stepping(0.5, 5, 0.5), stepping(6, 30, 2)})},
    };
    for (const auto& row : rows) {
        Regions regions{regionAt(0, CutPattern::beats, 1), row.second};
        std::vector<Cut> cuts;
        const CutPlan plan = planRegions(song, regions, CutSettings{}, &cuts);
        EXPECT_EQ(times(cuts), row.cuts) << row.what;
        std::vector<double> starts{0};
        starts.insert(starts.end(), row.cuts.begin(), row.cuts.end());
        EXPECT_EQ(clipStarts(plan), starts) << row.what;
        for (const Cut& c : cuts) EXPECT_EQ(c.fixed, c.sec == row.cuts[10]) << row.what << " " << c.sec;
        EXPECT_EQ(plan.pattern, CutPattern::beats);  // the first region's
        EXPECT_TRUE(plan.uncovered.empty());
    }
}

TEST(CutPlanner, AnchorsRestartThePattern) {
    const auto& song = sixteenBars();
    CutSettings s;  // downbeats: 2, 4, 6 ... s
    s.forcedCuts = {{7.25, true, NAN}};
    std::vector<Cut> cuts;
    CutPlan plan = planRegions(song, Regions{regionAt(0, CutPattern::downbeats)}, s, &cuts);
    EXPECT_EQ(times(cuts), joined({{2, 4, 6, 7.25}, stepping(9.25, 31.25, 2)}));
    EXPECT_TRUE(cuts[3].fixed && cuts[3].anchor);
    EXPECT_EQ(cuts[4].beatPos, 18.5);  // whole bars from the anchor's position
    EXPECT_TRUE(plan.clips[4].anchorStart && plan.clips[4].fixedStart);
    EXPECT_EQ(planText(planCuts(song, s), {}), planText(plan, {}));

    // An anchor before a region's snapped start takes its place.
    s.forcedCuts = {{5.5, true, NAN}};
    planRegions(song, Regions{regionAt(0, CutPattern::beats, 1), regionAt(5.25, CutPattern::downbeats)}, s, &cuts);
    EXPECT_EQ(times(cuts), joined({stepping(0.5, 5, 0.5), {5.5}, stepping(7.5, 31.5, 2)}));
    EXPECT_TRUE(cuts[10].anchor);
}

TEST(CutPlanner, SuppressedCutsTakeTheNearestAutomaticCut) {
    const auto& song = sixteenBars();
    CutSettings s;
    s.suppressedCuts = {4.15, 6.3};  // 0.3 and 0.6 beats from the nearest cut
    std::vector<Cut> cuts;
    CutPlan plan = planRegions(song, Regions{regionAt(0, CutPattern::downbeats)}, s, &cuts);
    EXPECT_EQ(plan.suppressedRemoved, std::vector<double>{4.0});
    EXPECT_EQ(plan.suppressedUnmatched, std::vector<double>{6.3});
    EXPECT_EQ(times(cuts), joined({{2}, stepping(6, 30, 2)}));

    // A region's start is fixed: suppressing near it removes nothing.
    s.suppressedCuts = {6.1};
    plan = planRegions(song, Regions{regionAt(0, CutPattern::downbeats), regionAt(6, CutPattern::downbeats)}, s, &cuts);
    EXPECT_TRUE(plan.suppressedRemoved.empty());
    EXPECT_EQ(plan.suppressedUnmatched, std::vector<double>{6.1});
    EXPECT_EQ(times(cuts), stepping(2, 30, 2));

    // A forced cut within 1 ms of an automatic one fixes it; none is added.
    s.suppressedCuts = {};
    s.forcedCuts = {{4.0005, false, NAN}};
    plan = planRegions(song, Regions{regionAt(0, CutPattern::downbeats)}, s, &cuts);
    EXPECT_EQ(times(cuts), stepping(2, 30, 2));
    EXPECT_TRUE(cuts[1].fixed);
    EXPECT_TRUE(plan.clips[2].fixedStart);
}

TEST(CutPlanner, ReplacingCutsClearTheirWindow) {
    dravkit::TrackBeatResult song;
    song.bpm = 120;
    song.durationSec = 12.5;
    song.beats = stepping(0, 8.5, 0.5);
    for (double t : {8.9989, 8.999001, 9.0, 9.3, 9.4989, 9.499, 9.501, 9.5019, 9.502, 9.8, 9.999999, 10.0, 10.5,
                     11.0, 11.5, 12.0})
        song.beats.push_back(t);
    const struct {
        ForcedCut forced;
        std::vector<double> removed;
    } rows[] = {
        // Later than the cut it replaces: from 9.499 s up to the forced cut.
        {{10.0, false, 9.5}, {9.499, 9.501, 9.5019, 9.502, 9.8, 9.999999}},
        // Earlier: from 8.999001 s up to 9.502 s, not including it.
        {{9.0, false, 9.5}, {8.999001, 9.0, 9.3, 9.4989, 9.499, 9.501, 9.5019}},
        // An earlier anchor removes nothing.
        {{9.0, true, 9.5}, {}},
    };
    for (const auto& row : rows) {
        CutSettings s = settingsOf(CutPattern::beats);
        s.forcedCuts = {row.forced};
        std::vector<Cut> cuts;
        const CutPlan plan = planRegions(song, Regions{regionAt(0, CutPattern::beats)}, s, &cuts);
        EXPECT_EQ(plan.replacedRemoved, row.removed) << row.forced.sec;
        const auto at = std::find_if(cuts.begin(), cuts.end(), [&](const Cut& c) { return c.sec == row.forced.sec; });
        ASSERT_NE(at, cuts.end());
        EXPECT_TRUE(at->fixed);
        EXPECT_EQ(std::count_if(cuts.begin(), cuts.end(), [&](const Cut& c) { return c.sec == row.forced.sec; }), 1);
        const std::vector<double> left = times(cuts);
        for (double gone : row.removed)
            if (gone != row.forced.sec) {
                EXPECT_EQ(std::count(left.begin(), left.end(), gone), 0) << gone;
            }
    }
}

TEST(CutPlanner, LeadInClipsAndSlivers) {
    // Downbeats, beats every 0.5 s from 2.4 s: the continued beat -4 cuts at 0.4 s.
    CutPlan plan = planCuts(steadySong(120, 2.4, 20, 12.4), CutSettings{});
    expectTimes(clipStarts(plan), {0, 0.4, 2.4, 4.4, 6.4, 8.4, 10.4});
    EXPECT_EQ(plan.leadInCount, 2);
    EXPECT_TRUE(plan.clips[0].leadIn && plan.clips[1].leadIn && !plan.clips[2].leadIn);
    EXPECT_EQ(plan.gridStartSec, 2.4);
    EXPECT_EQ(plan.clips[1].startBeat, -4);
    EXPECT_EQ(plan.clips[0].startBeatPos, -4.8);

    // From 2.1 s the cut at 0.1 s would leave a sliver: it goes.
    plan = planCuts(steadySong(120, 2.1, 20, 12.1), CutSettings{});
    expectTimes(clipStarts(plan), {0, 2.1, 4.1, 6.1, 8.1, 10.1});
    EXPECT_EQ(plan.leadInCount, 1);

    // A song on a beat at 0 has no lead-in.
    plan = planCuts(sixteenBars(), CutSettings{});
    EXPECT_EQ(plan.gridStartSec, 0);
    EXPECT_EQ(plan.leadInCount, 0);
    EXPECT_EQ(plan.clipCount, 16);
    EXPECT_EQ(plan.clips.back().endSec, 32);
    EXPECT_EQ(plan.clips[3].bar, 4);
    EXPECT_EQ(plan.clips[3].beats, 4);
    EXPECT_EQ(plan.clips[3].bars, 1);
    EXPECT_EQ(plan.clips[3].lengthTimecode, "00:00:02:00");

    // Every beat, the song ending 0.2 s after the last: no sliver at the end,
    // unless that last cut is fixed.
    const auto song = steadySong(120, 0, 64, 31.7);
    CutSettings beats = settingsOf(CutPattern::beats);
    plan = planCuts(song, beats);
    EXPECT_EQ(plan.clips.back().startSec, 31.0);
    EXPECT_EQ(plan.clips.back().endSec, 31.7);
    beats.forcedCuts = {{31.5, false, NAN}};
    plan = planCuts(song, beats);
    EXPECT_EQ(plan.clips.back().startSec, 31.5);
    EXPECT_TRUE(plan.clips.back().fixedStart);
}

TEST(CutPlanner, TimesOnlyPlansPlaceTheSameClips) {
    auto song = steadySong(120, 0.3, 60, 31);
    plannertest::addSwingingEnergy(song, 4);
    for (CutPattern pattern : {CutPattern::beats, CutPattern::downbeats, CutPattern::range}) {
        CutSettings s = settingsOf(pattern);
        s.forcedCuts = {{7.7, true, NAN}};
        const CutPlan whole = planCuts(song, s), times = planCuts(song, s, PlanDetail::times);
        ASSERT_EQ(whole.clipCount, times.clipCount);
        for (std::size_t i = 0; i < whole.clips.size(); ++i) {
            EXPECT_EQ(times.clips[i].startSec, whole.clips[i].startSec);
            EXPECT_EQ(times.clips[i].beats, whole.clips[i].beats);
            EXPECT_EQ(times.clips[i].bar, whole.clips[i].bar);
            EXPECT_TRUE(times.clips[i].startTimecode.empty());
        }
    }
}

TEST(CutPlanner, ClipsPastTheLastBeatCountForwards) {
    // The beats stop at 7.5 s in a song of 20 s; after an anchor the bars go
    // on at the tempo. The last clip, from 19.25 s (beat 38.5), counts the
    // beat to the song's end, not back to the beat after the last one.
    CutSettings s;
    s.forcedCuts = {{3.25, true, NAN}};
    const CutPlan plan = planCuts(steadySong(120, 0, 16, 20), s);
    ASSERT_EQ(plan.clips.back().startSec, 19.25);
    EXPECT_EQ(plan.clips.back().beats, 1);
    for (const PlanClip& clip : plan.clips) EXPECT_GE(clip.beats, 0) << clip.startSec;
}

TEST(CutPlanner, ShortClipsBesideFixedCuts) {
    CutSettings s;
    s.forcedCuts = {{4.1, false, NAN}};
    const CutPlan plan = planCuts(sixteenBars(), s);
    ASSERT_EQ(plan.clips[2].startSec, 4.0);
    EXPECT_TRUE(plan.clips[2].tooShort);  // 0.1 s, ending at the forced cut
    EXPECT_FALSE(plan.clips[3].tooShort);
    EXPECT_FALSE(plan.clips[1].tooShort);  // beside no fixed cut
}

TEST(CutPlanner, OneWholeSongRegionPlansAsPlanCuts) {
    const auto& song = sixteenBars();
    for (CutPattern pattern : {CutPattern::beats, CutPattern::bars, CutPattern::downbeats, CutPattern::range}) {
        CutSettings s;
        s.fps = 29.97;
        s.offsetSec = 0.01;
        for (double end : {double(NAN), 32.0, 40.0}) {
            const Region whole = regionAt(0, pattern, 2, end);
            std::vector<Cut> cuts;
            const CutPlan plan = planRegions(song, Regions{whole}, s, &cuts);
            const CutSettings own = regionSettings(s, whole);
            EXPECT_EQ(planText(plan, cuts), planText(planCuts(song, own), patternCuts(song, own))) << int(pattern);
        }
    }
}

TEST(CutPlanner, UncoveredSpansKeepOnlyFixedCuts) {
    const auto& song = sixteenBars();
    CutSettings s;
    s.forcedCuts = {{13.25, true, NAN}, {26.5, true, NAN}};
    std::vector<Cut> cuts;
    const CutPlan plan =
        planRegions(song, Regions{regionAt(4, CutPattern::downbeats, 1, 12), regionAt(20, CutPattern::bars, 2)}, s,
                    &cuts);
    EXPECT_EQ(plan.uncovered, (std::vector<std::pair<double, double>>{{0, 4}, {12, 20}}));
    EXPECT_EQ(times(cuts), (std::vector<double>{4, 6, 8, 10, 12, 13.25, 20, 24, 26.5, 30.5}));
    EXPECT_EQ(plan.pattern, CutPattern::downbeats);
    EXPECT_EQ(plan.clips.back().endSec, 32);
}

std::string refusal(const std::function<void()>& plan) {
    try {
        plan();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

TEST(CutPlanner, RefusesBadSettingsBeforePlanning) {
    const auto song = steadySong(120, 0, 8, 4);
    const struct {
        std::function<void(CutSettings&, Regions&)> change;
        std::string message;
    } rows[] = {
        {[](CutSettings& s, Regions&) { s.n = 0; }, ""},  // n of the regions counts, not the settings'
        {[](CutSettings&, Regions& r) { r[1].settings.n = 0; }, "cut pattern: n must be >= 1"},
        {[](CutSettings& s, Regions&) { s.fps = 29.5; },
         "unsupported frame rate 29.5 (23.976, 24, 25, 29.97, 30, 50, 59.94, 60)"},
        {[](CutSettings& s, Regions&) { s.offsetSec = INFINITY; }, "cut offset must be finite"},
        {[](CutSettings& s, Regions&) { s.includeBeats = {true, false}; }, "cut include list: 2 flags for 8 beats"},
        {[](CutSettings& s, Regions&) { s.beatOffsetsSec = {0.1}; }, "cut beat offsets: 1 values for 8 beats"},
        {[](CutSettings& s, Regions&) { s.beatOffsetsSec = {0, 0, 0, NAN, 0, 0, 0, 0}; },
         "cut beat offsets must be finite"},
        {[](CutSettings&, Regions& r) {
             r[1].settings.pattern = CutPattern::range;
             r[1].settings.range.subdivisionsBeats = {};
         },
         "duration range: no subdivision allowed"},
        {[](CutSettings&, Regions& r) { r[1].startSec = 0; }, "regions: their starts must increase"},
        {[](CutSettings&, Regions& r) { r[1].startSec = NAN; }, "regions: their starts must increase"},
        {[](CutSettings&, Regions& r) { r[0].endSec = -1; }, "regions: each must end after its start"},
        {[](CutSettings&, Regions& r) { r[1].startSec = 5; }, "regions: each must end after its start"},
        // Region order is checked before the settings.
        {[](CutSettings& s, Regions& r) { s.fps = 7, r[1].startSec = 0; }, "regions: their starts must increase"},
        {[](CutSettings& s, Regions&) { s.forcedCuts = {{1, false, NAN}, {NAN, false, NAN}}; },
         "forced cuts must be finite"},
        {[](CutSettings& s, Regions&) { s.forcedCuts = {{INFINITY, true, NAN}}; }, "forced cuts must be finite"},
    };
    for (const auto& row : rows) {
        CutSettings s;
        Regions regions{regionAt(0, CutPattern::beats), regionAt(2, CutPattern::downbeats)};
        row.change(s, regions);
        std::vector<Cut> cuts(1);
        cuts[0].sec = -42;
        EXPECT_EQ(refusal([&] { planRegions(song, regions, s, &cuts); }), row.message);
        if (!row.message.empty()) {
            EXPECT_EQ(times(cuts), std::vector<double>{-42}) << "the cut list is left as it was";
        }
        // Songs without beats are refused alike (their lists count 0 beats).
        dravkit::TrackBeatResult silent;
        silent.durationSec = 4;
        EXPECT_EQ(refusal([&] { planRegions(silent, regions, s, &cuts); }).empty(), row.message.empty())
            << row.message;
    }
    CutSettings bad;
    bad.fps = 1;
    EXPECT_EQ(refusal([&] { planRegions(song, Regions{}, bad); }),
              "unsupported frame rate 1 (23.976, 24, 25, 29.97, 30, 50, 59.94, 60)");
    EXPECT_EQ(refusal([&] { planCuts(song, bad); }), refusal([&] { patternCuts(song, bad); }));
}

TEST(CutPlanner, SongsWithoutBeatsOrLength) {
    dravkit::TrackBeatResult none;
    none.durationSec = 30;
    CutSettings s;
    s.forcedCuts = {{3, false, NAN}, {5, true, NAN}};
    s.suppressedCuts = {4};
    std::vector<Cut> cuts(3);
    const CutPlan plan = planRegions(none, Regions{regionAt(0, CutPattern::bars), regionAt(10, CutPattern::beats)}, s,
                                     &cuts);
    EXPECT_EQ(plan.clipCount, 0);
    EXPECT_TRUE(plan.clips.empty());
    EXPECT_TRUE(cuts.empty());
    EXPECT_EQ(plan.pattern, CutPattern::bars);
    EXPECT_EQ(planCuts(none, CutSettings{}).clipCount, 0);
    EXPECT_TRUE(patternCuts(none, CutSettings{}).empty());

    // A song whose length is not a number plans as one without length.
    auto endless = steadySong(120, 0, 16, INFINITY);
    EXPECT_EQ(planCuts(endless, CutSettings{}).clipCount, 0);
    endless.durationSec = NAN;
    EXPECT_EQ(planCuts(endless, s).clipCount, 0);
}

TEST(CutPlanner, HugeOffsetsAndPhasesStayQuick) {
    const auto& song = sixteenBars();
    CutSettings s;
    s.startOffsetBeats = 2000000000;
    s.phaseBeat = 1e300;
    s.forcedCuts = {{7.25, true, NAN}};
    const CutPlan plan =
        planRegions(song, Regions{regionAt(0, CutPattern::beats), regionAt(5.25, CutPattern::downbeats)}, s);
    EXPECT_GT(plan.clipCount, 10);
    s.originBeat = -1e300;
    EXPECT_GT(planCuts(song, s).clipCount, 0);
}

}  // namespace
