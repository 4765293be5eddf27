#pragma once
// An Auto Cadrell item's project as the planner takes it: its cut settings,
// regions and pool settings, the regions kept on the song's beats, the plan
// with (when user cuts need it) the anchor plan that the clips are dealt on,
// and the plan slots that the project's per-clip choices belong to. Choices
// are stored by clip start, so they follow their clips when the plan
// changes. Pure computation; nothing is kept between calls.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cadrell/cut_planner.h"

namespace cadrell {

struct ProjectData;

struct TrackingOverrides {
    double forceBpm = 0;
    bool hasForceBpm = false;
    int32_t forcePhase = 0;
    bool hasForcePhase = false;
};

// The project's per-clip choices as plan slots, -1 where a choice finds none.
struct SlotChoices {
    std::vector<int32_t> locked;
    std::vector<int32_t> rippled;  // the stored numbers still in range, in stored order
    std::vector<int32_t> manual;   // -1 also for an entry without a path
    std::vector<int32_t> blanks;
    std::vector<int32_t> looks;
    std::vector<std::set<int32_t>> groupSlots;  // a slot belongs to the first group naming it
    std::vector<int32_t> groupCounts;           // entries that found a slot no earlier group holds
};

// Fills the outputs from the project. `settings` comes in with the caller's
// defaults and keeps its range where the project's is refused; a refused
// range (the item's or a region's) appends a warning and never throws.
// Forced and suppressed cuts are left to the caller.
void cutSettingsOf(const ProjectData& project, CutSettings& settings, Regions& regions, int32_t& selectedRegion,
                   int32_t& order, int32_t& strategy, uint64_t& poolSeed, double& skipHeadSec, double& gridOffsetSec,
                   TrackingOverrides& tracking, std::vector<std::string>& warnings);

// The beat nearest `time` (of the downbeats when asked and there are any;
// equal distances take the later), held to 0..limit; `time` itself
// without beats.
double snapToBeat(const dravkit::TrackBeatResult& beats, double time, bool downbeats, double limit);

// The plan and its cuts; the anchor plan (anchors alone, without the plain
// forced and the suppressed cuts) only when there are such cut edits, else
// empty. The planner's errors pass through.
void makePlans(const dravkit::TrackBeatResult& beats, const Regions& regions, const CutSettings& settings,
               double songSec, CutPlan& plan, CutPlan& anchorPlan, std::vector<Cut>& cuts);

SlotChoices choicesToSlots(const ProjectData& project, const CutPlan& plan, const CutPlan& anchorPlan);

}  // namespace cadrell
