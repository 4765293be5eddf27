#pragma once
// The steps of an item's re-plan as the item runtime takes them (project to
// cut settings and regions, regions on the beats, plans, stored choices to
// slots, clip assignment), over a media pool whose probing is faked: a
// video's length comes from its name ("..._12s.mov" lasts 12 s). Shared by
// the assignment fixture test and its benchmark.

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cadrell/clip_assignment.h"
#include "cadrell/media_pool.h"
#include "cadrell/project_data.h"
#include "cadrell/project_plan.h"
#include "dravkit/beats/beat_records.h"
#include "planner_songs.h"

namespace replantest {

inline cadrell::MediaPool::Services fakeServices() {
    cadrell::MediaPool::Services s;
    s.probeMovie = [](const std::string& path, quor::sound::MediaInfo& f, std::string& error) {
        const std::size_t under = path.rfind('_');
        const double sec = under == std::string::npos ? 0 : std::atof(path.c_str() + under + 1);
        if (!(sec > 0)) {
            error = "unknown duration";
            return false;
        }
        f.durationValue = int64_t(sec * 1000);
        f.durationScale = 1000;
        f.durationSeconds = sec;
        f.fps = 25;
        return true;
    };
    s.decodeStill = [](const std::string&, int32_t, cadrell::DecodedPicture&, cadrell::DecodedPicture*, int32_t,
                       quor::StillInfo&, std::string&) { return true; };
    s.gyroSummary = [](const std::string&, cadrell::GyroSummary&) { return false; };
    return s;
}

struct Replan {
    cadrell::CutPlan plan, anchorPlan;
    std::vector<cadrell::Cut> cuts;
    cadrell::Assignment assignment;
    std::vector<std::string> warnings;
};

// The whole song is shown. Manual files are looked up in the pool, which
// may add them on demand.
inline Replan replan(const dravkit::TrackBeatResult& beats, double songSec, const cadrell::ProjectData& project,
                     cadrell::MediaPool& pool) {
    using namespace cadrell;
    Replan r;
    CutSettings settings;
    Regions regions;
    int32_t selected = 0, order = 0, strategy = 0;
    uint64_t seed = 0;
    double skipHead = 0, gridOffset = 0;
    TrackingOverrides tracking;
    cutSettingsOf(project, settings, regions, selected, order, strategy, seed, skipHead, gridOffset, tracking,
                  r.warnings);
    for (const ProjectData::ForcedCut& f : project.forcedCuts) settings.forcedCuts.push_back({f.sec, f.anchor, f.replaces});
    settings.suppressedCuts = project.suppressedCuts;
    Regions::apply(regions, selected, settings, &beats, songSec);
    makePlans(beats, regions, settings, songSec, r.plan, r.anchorPlan, r.cuts);

    const SlotChoices choices = choicesToSlots(project, r.plan, r.anchorPlan);
    std::set<int32_t> locked, blanks, grouped;
    for (int32_t s : choices.locked)
        if (s >= 0) locked.insert(s);
    for (int32_t s : choices.blanks)
        if (s >= 0) blanks.insert(s);
    for (const std::set<int32_t>& g : choices.groupSlots) grouped.insert(g.begin(), g.end());
    std::map<int32_t, ManualSource> manual;
    for (std::size_t k = 0; k < choices.manual.size(); ++k) {
        std::string error;
        const int32_t index = choices.manual[k] < 0 ? -1 : pool.indexOf(project.manual[k].path, error);
        if (index >= 0) manual[choices.manual[k]] = {index, project.manual[k].inSec};
    }
    std::map<int32_t, ClipLook> looks;
    for (std::size_t k = 0; k < choices.looks.size(); ++k)
        if (choices.looks[k] >= 0 && !grouped.count(choices.looks[k]))
            looks[choices.looks[k]] = clampedLook(project.clipLooks[k].look);

    const int32_t first = std::max(r.plan.clipAt(0), 0);
    const int32_t last = songSec > 0 ? r.plan.clipAt(songSec - 0.001) : -1;
    r.assignment = assignClips(r.plan, r.anchorPlan, poolAccess(pool, r.plan.fps), PoolOrder(order),
                               Strategy(strategy), seed, skipHead, r.plan.fps, choices.rippled, locked, manual, blanks,
                               looks, first, last, project.again);
    return r;
}

// The cuts, then one line a slot naming its source by file name.
inline std::string replanText(const Replan& r, const cadrell::MediaPool& pool) {
    std::string out = plannertest::planText(r.plan, r.cuts);
    plannertest::appendf(out, "anchor clips %d\n", r.anchorPlan.clipCount);
    for (const std::string& w : r.warnings) out += "warning " + w + "\n";
    const cadrell::Assignment& a = r.assignment;
    plannertest::appendf(out, "stills %d videos %d candidates %llu replaced %llu heads %d\n", a.stillCount,
                         a.videoCount, (unsigned long long)a.candidateCount, (unsigned long long)a.replacedCount,
                         a.skipHeadsApplied);
    for (std::size_t i = 0; i < a.slots.size(); ++i) {
        const cadrell::SlotClip& s = a.slots[i];
        const cadrell::MediaSource* source = s.source >= 0 ? pool.source(s.source) : nullptr;
        plannertest::appendf(out, "slot %zu %s in %lld%s%s%s\n", i, source ? source->name.c_str() : "-",
                             (long long)s.inFrame, s.manual ? " manual" : "", s.shortSource ? " short" : "",
                             s.blank ? " blank" : "");
    }
    return out;
}

}  // namespace replantest
