// An item's project as cut settings and regions, the regions on the beats,
// the plans, and the plan slots of stored per-clip choices.

#include <gtest/gtest.h>

#include <cmath>

#include "cadrell/project_data.h"
#include "cadrell/project_plan.h"
#include "planner_songs.h"

namespace {

using namespace cadrell;
using plannertest::steadySong;

struct Cut {
    CutSettings settings;
    Regions regions;
    int32_t selected = 99, order = -1, strategy = -1;
    uint64_t poolSeed = 0;
    double skipHead = -1, gridOffset = -1;
    TrackingOverrides tracking;
    std::vector<std::string> warnings;
};

Cut cutOf(const ProjectData& p, CutSettings defaults = {}) {
    Cut c;
    c.settings = std::move(defaults);
    cutSettingsOf(p, c.settings, c.regions, c.selected, c.order, c.strategy, c.poolSeed, c.skipHead, c.gridOffset,
                  c.tracking, c.warnings);
    return c;
}

ProjectData::Region storedRegion(double start, int32_t pattern, double end = NAN) {
    ProjectData::Region r;
    r.startSec = start;
    r.pattern = pattern;
    r.endSec = end;
    return r;
}

TEST(CutSettingsOf, WithoutRegionsOneOpenRegionIsSelected) {
    ProjectData p;
    p.cutPattern = ProjectData::kBars;
    p.n = 900;
    p.cutFps = 26;
    p.poolOrder = 1;
    p.poolStrategy = 2;
    p.poolSeed = 77;
    p.skipHeadSec = 9;
    p.gridOffsetSec = 0.04;
    p.startOffsetBeats = 3;
    p.forceBpm = 128;
    const Cut c = cutOf(p);
    ASSERT_EQ(c.regions.size(), 1u);
    EXPECT_EQ(c.regions[0].startSec, 0);
    EXPECT_TRUE(std::isnan(c.regions[0].endSec));
    EXPECT_EQ(c.regions[0].settings.pattern, CutPattern::downbeats);
    EXPECT_EQ(c.selected, 0);
    EXPECT_EQ(c.settings.pattern, CutPattern::bars);
    EXPECT_EQ(c.settings.n, 256);
    EXPECT_EQ(c.settings.fps, 25);
    EXPECT_EQ(c.settings.startOffsetBeats, 3);
    EXPECT_EQ(c.order, 1);
    EXPECT_EQ(c.strategy, 2);
    EXPECT_EQ(c.poolSeed, 77u);
    EXPECT_EQ(c.skipHead, 5);
    EXPECT_EQ(c.gridOffset, 0.04);
    EXPECT_TRUE(c.tracking.hasForceBpm);
    EXPECT_EQ(c.tracking.forceBpm, 128);
    EXPECT_FALSE(c.tracking.hasForcePhase);
    EXPECT_TRUE(c.warnings.empty());
}

TEST(CutSettingsOf, SelectedRegionIsHeldToTheList) {
    ProjectData p;
    p.hasRegions = true;
    p.cutPattern = ProjectData::kBeats;
    p.regions = {storedRegion(4, ProjectData::kBars), storedRegion(10, ProjectData::kRange, 20),
                 storedRegion(30, ProjectData::kDownbeats)};
    p.regions[2].n = 0;
    const struct {
        int32_t stored, expected;
        CutPattern pattern;
    } cases[] = {{7, 2, CutPattern::downbeats}, {-5, -1, CutPattern::beats}, {1, 1, CutPattern::range}};
    for (const auto& k : cases) {
        p.selectedRegion = k.stored;
        const Cut c = cutOf(p);
        EXPECT_EQ(c.selected, k.expected) << k.stored;
        EXPECT_EQ(c.settings.pattern, k.pattern) << k.stored;
    }
    const Cut c = cutOf(p);
    EXPECT_EQ(c.regions[0].startSec, 0);  // the first, without an end, starts the song
    EXPECT_EQ(c.regions[1].startSec, 10);
    EXPECT_EQ(c.regions[1].endSec, 20);
    EXPECT_EQ(c.regions[2].settings.n, 1);

    p.regions.clear();
    EXPECT_EQ(cutOf(p).selected, -1);
}

TEST(CutSettingsOf, RefusedRangesWarnAndKeepTheDefaults) {
    ProjectData p;
    p.minSec = 2;
    p.maxSec = 1;
    p.hasRegions = true;
    p.selectedRegion = -1;
    p.regions = {storedRegion(0, ProjectData::kRange, 10), storedRegion(10, ProjectData::kRange)};
    p.regions[1].subdivisionsBeats = {3};
    p.regions[0].minSec = 0.5;
    CutSettings defaults;
    defaults.range.minSec = 0.4;
    const Cut c = cutOf(p, defaults);
    ASSERT_EQ(c.warnings.size(), 2u);
    EXPECT_EQ(c.warnings[0], "project: cut range ignored: duration range: expected 0 < min <= max seconds");
    EXPECT_EQ(c.warnings[1].rfind("project: region 2's range ignored: duration range: subdivision 3", 0), 0u)
        << c.warnings[1];
    EXPECT_EQ(c.settings.range.minSec, 0.4);
    EXPECT_EQ(c.regions[0].settings.range.minSec, 0.5);
    EXPECT_EQ(c.regions[1].settings.range.subdivisionsBeats, (std::vector<double>{0.5, 1, 2}));
}

TEST(SnapToBeat, NearestBeatWithinTheLimit) {
    const auto song = steadySong(120, 1.0, 10, 8);  // beats 1.0 .. 5.5
    const double cases[][3] = {
        // time, limit, snapped
        {0.2, 8, 1.0}, {9, 8, 5.5}, {2.2, 8, 2.0}, {2.25, 8, 2.5}, {2.3, 8, 2.5}, {4.9, 4.2, 4.2},
    };
    for (const auto& [t, limit, expected] : cases) EXPECT_EQ(snapToBeat(song, t, false, limit), expected) << t;
    EXPECT_EQ(snapToBeat(song, 2.2, true, 8), 3.0);  // downbeats every fourth beat from 1.0
    EXPECT_EQ(snapToBeat(dravkit::TrackBeatResult{}, 2.2, false, 1), 2.2);
}

TEST(RegionsApply, SnapsDropsShortRegionsAndButtsOverlaps) {
    const auto song = steadySong(120, 0, 41, 20.5);  // beats every 0.5 s up to 20.0
    struct Case {
        const char* name;
        double songSec;
        std::vector<std::pair<double, double>> in;  // start, end (NaN: open)
        int selected;
        std::vector<std::pair<double, double>> out;
        int selectedAfter;
    };
    const Case cases[] = {
        {"0.4 s at the end is dropped", 20.4, {{0, NAN}, {20.1, NAN}}, 1, {{0, 20}}, -1},
        {"0.5 s stays", 20.5, {{0, NAN}, {20.1, NAN}}, 1, {{0, 20}, {20, 20.5}}, 1},
        {"overlaps butt", 20.5, {{0, 8.1}, {6.9, NAN}}, 1, {{0, 8}, {8, 20.5}}, 0},
        {"in order of start", 20.5, {{9, NAN}, {0, 3.1}}, 0, {{0, 3}, {9, 20.5}}, 1},
        {"shorter than a beat inside", 20.5, {{0, NAN}, {5.1, 5.2}, {9, NAN}}, 2, {{0, 5}, {9, 20.5}}, 1},
    };
    for (const Case& k : cases) {
        Regions regions;
        for (const auto& [s, e] : k.in) {
            Region r;
            r.startSec = s;
            r.endSec = e;
            r.settings.pattern = CutPattern::bars;
            regions.push_back(r);
        }
        CutSettings settings;
        settings.pattern = CutPattern::beats;  // the item's pattern goes into the selected region
        int selected = k.selected;
        Regions::apply(regions, selected, settings, &song, k.songSec);
        ASSERT_EQ(regions.size(), k.out.size()) << k.name;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            EXPECT_NEAR(regions[i].startSec, k.out[i].first, 1e-12) << k.name << " " << i;
            EXPECT_NEAR(regions[i].endSec, k.out[i].second, 1e-12) << k.name << " " << i;
        }
        EXPECT_EQ(selected, k.selectedAfter) << k.name;
        if (selected >= 0) EXPECT_EQ(settings.pattern, regions[std::size_t(selected)].settings.pattern) << k.name;
    }
}

TEST(RegionsApply, WithoutTempoOnlyTheSelectionTakesThePattern) {
    Regions regions(2);
    regions[1].startSec = 3.3;
    CutSettings settings;
    settings.pattern = CutPattern::beats;
    int selected = 5;
    Regions::apply(regions, selected, settings, nullptr, 10);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(regions[1].settings.pattern, CutPattern::beats);
    EXPECT_EQ(regions[1].startSec, 3.3);
    EXPECT_EQ(Regions::indexAt(regions, 3.3, 10), 1);
    EXPECT_EQ(Regions::indexAt(regions, 10, 10), -1);
    EXPECT_EQ(Regions::endOf(regions, 0, 10), 3.3);
    EXPECT_EQ(Regions::endOf(regions, 2, 10), 0);
    EXPECT_FALSE(Regions::isWholeSong(regions, 10));
}

CutPlan planOfStarts(const std::vector<std::pair<double, double>>& clips) {
    CutPlan plan;
    for (const auto& [start, length] : clips) {
        PlanClip c;
        c.startSec = start;
        c.lengthSec = length;
        c.endSec = start + length;
        plan.clips.push_back(c);
    }
    plan.clipCount = int(plan.clips.size());
    return plan;
}

TEST(CutPlanSlots, StoredStartsFindTheNearestClipWithinHalfItsLength) {
    const CutPlan plan = planOfStarts({{0, 10}, {10, 1}, {11, 1}, {12, 8}});
    const CutPlan shortSecond = planOfStarts({{0, 10}, {10, 1}, {11, 0.5}, {11.5, 8}});
    const double cases[][3] = {
        // time, slot, slot when the second is 0.5 s
        {10.3, 1, 1}, {10.6, 2, -1}, {-6, -1, -1}, {-3, 0, 0}, {0.2, 0, 0}, {30, -1, -1}, {NAN, -1, -1},
    };
    for (const auto& [t, slot, shortSlot] : cases) {
        EXPECT_EQ(plan.slotNear(t), slot) << t;
        EXPECT_EQ(shortSecond.slotNear(t), shortSlot) << t;
    }
    EXPECT_EQ(CutPlan{}.slotNear(0), -1);
    EXPECT_EQ(CutPlan{}.clipAt(0), -1);
    EXPECT_EQ(plan.clipAt(-1), 0);
    EXPECT_EQ(plan.clipAt(11.5), 2);

    const CutPlan anchors = planOfStarts({{0, 11}, {11, 9}});
    const int starts[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, -1}, {-1, -1}};
    for (const auto& [slot, expected] : starts) EXPECT_EQ(plan.slotIn(anchors, slot), expected) << slot;
    EXPECT_EQ(plan.slotIn(CutPlan{}, 3), 3);
}

TEST(ChoicesToSlots, ChoicesByClipStart) {
    const CutPlan plan = planOfStarts({{0, 2}, {2, 2}, {4, 2}, {6, 2}});
    ProjectData p;
    p.locked = {2.1, 9.5};
    p.blanks = {4};
    p.rippledSlots = {1, 5, 6};
    p.manual = {{1, 6.2, "/m/a.mov", "", 0, 0.5}, {2, 2.0, "", "", 0, 0}, {3, 40, "/m/b.mov", "", 0, 0}};
    p.clipLooks.resize(1);
    p.clipLooks[0].clipStartSec = 5.9;
    p.groups.resize(2);
    p.groups[0].members = {{1, 0}, {2, 2}};
    p.groups[1].members = {{2, 2.1}, {3, 4}, {4, 4.2}, {9, 50}};
    const SlotChoices c = choicesToSlots(p, plan, CutPlan{});
    EXPECT_EQ(c.locked, (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(c.blanks, (std::vector<int32_t>{2}));
    EXPECT_EQ(c.rippled, (std::vector<int32_t>{1, 5, 6}));  // below 4 clips + 3 rippled
    EXPECT_EQ(c.manual, (std::vector<int32_t>{3, -1, -1}));
    EXPECT_EQ(c.looks, (std::vector<int32_t>{3}));
    ASSERT_EQ(c.groupSlots.size(), 2u);
    EXPECT_EQ(c.groupSlots[0], (std::set<int32_t>{0, 1}));
    EXPECT_EQ(c.groupSlots[1], (std::set<int32_t>{2}));  // clip 2 stays with the first group
    EXPECT_EQ(c.groupCounts, (std::vector<int32_t>{2, 2}));

    p.rippledSlots = {1, 4, 7};  // an anchor plan of 2 clips: the limit is 5
    EXPECT_EQ(choicesToSlots(p, plan, planOfStarts({{0, 4}, {4, 4}})).rippled, (std::vector<int32_t>{1, 4}));
}

TEST(MakePlans, AnchorPlanOnlyForPlainCutEdits) {
    const auto song = steadySong(120, 0, 40, 20);
    Regions regions(1);
    struct Case {
        const char* name;
        std::vector<ForcedCut> forced;
        std::vector<double> suppressed;
        bool anchorPlan;
    };
    const Case cases[] = {
        {"none", {}, {}, false},
        {"anchors only", {{5.25, true}}, {}, false},
        {"a forced cut", {{5.25, false}}, {}, true},
        {"a suppressed cut", {}, {4.0}, true},
    };
    for (const Case& k : cases) {
        CutSettings s;
        s.forcedCuts = k.forced;
        s.suppressedCuts = k.suppressed;
        CutPlan plan, anchorPlan = planOfStarts({{0, 1}});
        std::vector<cadrell::Cut> cuts;
        makePlans(song, regions, s, 20, plan, anchorPlan, cuts);
        EXPECT_EQ(anchorPlan.clipCount > 0, k.anchorPlan) << k.name;
        EXPECT_EQ(s.hasCutEdits(), !k.forced.empty() || !k.suppressed.empty()) << k.name;
        EXPECT_GT(plan.clipCount, 1) << k.name;
        EXPECT_FALSE(cuts.empty()) << k.name;
    }
    CutSettings s;
    s.forcedCuts = {{5.25, false}};
    CutPlan plan, anchorPlan;
    std::vector<cadrell::Cut> cuts;
    makePlans(song, regions, s, 20, plan, anchorPlan, cuts);
    const int at = plan.slotNear(5.25);
    ASSERT_GE(at, 0);
    EXPECT_NEAR(plan.clips[std::size_t(at)].startSec, 5.25, 1e-9);
    EXPECT_EQ(plan.clipCount, anchorPlan.clipCount + 1);  // the pattern alone has no cut there
}

}  // namespace
