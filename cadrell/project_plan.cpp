#include "cadrell/project_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "cadrell/beat_clock.h"
#include "cadrell/project_data.h"
#include "dravkit/beats/beat_records.h"

namespace cadrell {

namespace {

int clampInt(int v, int low, int high) { return std::clamp(v, low, high); }

// The clips a plan holds, whatever its count says.
int clipsOf(const CutPlan& plan) { return std::min(plan.clipCount, int(plan.clips.size())); }

// The range the project stores, or a warning when the checks refuse it.
bool takeRange(DurationRange& to, double minSec, double maxSec, const std::vector<double>& subdivisions,
               int32_t mode, uint64_t seed, const std::string& warningHead, std::vector<std::string>& warnings) {
    DurationRange r;
    r.minSec = minSec;
    r.maxSec = maxSec;
    r.subdivisionsBeats = subdivisions;
    r.mode = RangeMode(mode);
    r.seed = seed;
    try {
        r.check();
    } catch (const std::invalid_argument& e) {
        warnings.push_back(warningHead + e.what());
        return false;
    }
    to = std::move(r);
    return true;
}

// The first clip index whose start lies after `time`.
int clipsUpTo(const std::vector<PlanClip>& clips, int count, double time) {
    return int(std::upper_bound(clips.begin(), clips.begin() + count, time,
                                [](double t, const PlanClip& c) { return t < c.startSec; }) -
               clips.begin());
}

}  // namespace

bool CutSettings::hasCutEdits() const { return !forcedCuts.empty() || !suppressedCuts.empty(); }

void cutSettingsOf(const ProjectData& p, CutSettings& settings, Regions& regions, int32_t& selectedRegion,
                   int32_t& order, int32_t& strategy, uint64_t& poolSeed, double& skipHeadSec, double& gridOffsetSec,
                   TrackingOverrides& tracking, std::vector<std::string>& warnings) {
    takeRange(settings.range, p.minSec, p.maxSec, p.subdivisionsBeats, p.rangeMode, p.cutSeed,
              "project: cut range ignored: ", warnings);
    settings.pattern = CutPattern(clampInt(p.cutPattern, 0, 3));
    settings.n = clampInt(p.n, 1, 256);
    settings.fps = isSupportedFrameRate(p.cutFps) ? p.cutFps : 25;

    regions.clear();
    for (std::size_t i = 0; i < p.regions.size(); ++i) {
        const ProjectData::Region& stored = p.regions[i];
        Region r;
        r.startSec = i == 0 && !std::isfinite(stored.endSec) ? 0 : stored.startSec;
        r.endSec = stored.endSec;
        r.settings.pattern = CutPattern(clampInt(stored.pattern, 0, 3));
        r.settings.n = clampInt(stored.n, 1, 256);
        takeRange(r.settings.range, stored.minSec, stored.maxSec, stored.subdivisionsBeats, stored.rangeMode,
                  stored.seed, "project: region " + std::to_string(i + 1) + "'s range ignored: ", warnings);
        regions.push_back(std::move(r));
    }
    if (p.hasRegions) {
        if (regions.empty()) {
            selectedRegion = -1;
        } else {
            selectedRegion = clampInt(p.selectedRegion, -1, int(regions.size()) - 1);
            if (selectedRegion >= 0) copyPatternFields(settings, regions[std::size_t(selectedRegion)].settings);
        }
    } else {
        regions.assign(1, Region{});
        selectedRegion = 0;
    }

    order = p.poolOrder;
    strategy = p.poolStrategy;
    poolSeed = p.poolSeed;
    skipHeadSec = p.skipHeadSec > 0 ? std::min(p.skipHeadSec, 5.0) : 0;
    gridOffsetSec = p.gridOffsetSec;
    settings.startOffsetBeats = p.startOffsetBeats;
    tracking = {};
    if (p.forceBpm) {
        tracking.forceBpm = *p.forceBpm;
        tracking.hasForceBpm = true;
    }
    if (p.forcePhase) {
        tracking.forcePhase = *p.forcePhase;
        tracking.hasForcePhase = true;
    }
}

double Regions::endOf(const Regions& regions, int index, double songSec) {
    if (index < 0 || std::size_t(index) >= regions.size()) return 0;
    const std::size_t i = std::size_t(index);
    const double next = i + 1 < regions.size() ? regions[i + 1].startSec : songSec;
    const double own = regions[i].endSec;
    return std::isfinite(own) && own <= next ? own : next;
}

int Regions::indexAt(const Regions& regions, double time, double songSec) {
    for (std::size_t i = 0; i < regions.size(); ++i)
        if (regions[i].startSec - 1e-9 <= time && time < endOf(regions, int(i), songSec) - 1e-9) return int(i);
    return -1;
}

bool Regions::isWholeSong(const Regions& regions, double songSec) {
    return regions.size() == 1 && regions[0].startSec <= 1e-9 &&
           (!std::isfinite(regions[0].endSec) || regions[0].endSec >= songSec - 1e-6);
}

double snapToBeat(const dravkit::TrackBeatResult& beats, double time, bool downbeats, double limit) {
    const std::vector<double>& list = downbeats && !beats.downbeats.empty() ? beats.downbeats : beats.beats;
    if (list.empty()) return time;
    auto at = std::lower_bound(list.begin(), list.end(), time);
    if (at == list.end()) --at;
    if (at != list.begin() && std::fabs(*(at - 1) - time) < std::fabs(*at - time)) --at;
    const double b = *at;
    return limit < b ? limit : b < 0 ? 0 : b;
}

void Regions::apply(Regions& regions, int& selected, CutSettings& settings, const dravkit::TrackBeatResult* beats,
                    double songSec) {
    if (selected >= int(regions.size())) selected = int(regions.size()) - 1;
    if (selected >= 0) copyPatternFields(regions[std::size_t(selected)].settings, settings);
    if (regions.empty() || !beats || beats->beats.empty() || !(beats->bpm > 0)) return;

    const double c = selected >= 0 ? regions[std::size_t(selected)].startSec : -1;
    std::stable_sort(regions.begin(), regions.end(),
                     [](const Region& a, const Region& b) { return a.startSec < b.startSec; });
    const double oneBeat = 60 / beats->bpm;
    Regions kept;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const Region& r = regions[i];
        const double next = i + 1 < regions.size() ? regions[i + 1].startSec : songSec;
        double g = r.startSec <= 1e-9 ? 0 : snapToBeat(*beats, r.startSec, false, songSec);
        const double d = std::isfinite(r.endSec) ? r.endSec : next;
        const double h = d >= songSec - 1e-6 ? songSec : snapToBeat(*beats, d, false, songSec);
        if (!kept.empty()) g = std::max(g, kept.back().endSec);
        if (h - g >= oneBeat - 1e-6) {
            Region k = r;
            k.startSec = g;
            k.endSec = h;
            kept.push_back(std::move(k));
        }
    }
    regions = std::move(kept);
    if (selected < 0) return;

    selected = -1;
    for (std::size_t i = 0; i < regions.size(); ++i)
        if (regions[i].startSec - 1e-6 <= c && c < regions[i].endSec - 1e-6) selected = int(i);
    if (selected < 0) selected = indexAt(regions, std::max(c, 0.0), songSec);
    if (selected >= 0) copyPatternFields(settings, regions[std::size_t(selected)].settings);
}

void makePlans(const dravkit::TrackBeatResult& beats, const Regions& regions, const CutSettings& settings,
               double songSec, CutPlan& plan, CutPlan& anchorPlan, std::vector<Cut>& cuts) {
    anchorPlan = CutPlan{};
    const bool plainEdits =
        !settings.suppressedCuts.empty() ||
        std::any_of(settings.forcedCuts.begin(), settings.forcedCuts.end(), [](const ForcedCut& f) { return !f.anchor; });
    if (plainEdits) {
        CutSettings anchors = settings;
        anchors.suppressedCuts.clear();
        std::erase_if(anchors.forcedCuts, [](const ForcedCut& f) { return !f.anchor; });
        anchorPlan = planRegions(beats, regions, anchors);
    }
    if (Regions::isWholeSong(regions, songSec) && !settings.hasCutEdits()) {
        plan = planCuts(beats, settings);
        cuts = patternCuts(beats, settings);
    } else {
        cuts.clear();
        plan = planRegions(beats, regions, settings, &cuts);
    }
}

int CutPlan::clipAt(double time) const {
    const int count = clipsOf(*this);
    if (count == 0) return -1;
    return std::max(clipsUpTo(clips, count, time) - 1, 0);
}

int CutPlan::slotNear(double time) const {
    const int count = clipsOf(*this);
    if (count == 0 || !std::isfinite(time)) return -1;
    int i = clipAt(time);
    const auto distance = [&](int k) { return std::fabs(clips[std::size_t(k)].startSec - time); };
    if (i + 1 < count && distance(i + 1) < distance(i)) ++i;
    return distance(i) <= clips[std::size_t(i)].lengthSec * 0.5 ? i : -1;
}

int CutPlan::slotIn(const CutPlan& other, int slot) const {
    if (slot < 0 || slot >= clipsOf(*this)) return -1;
    const CutPlan& over = clipsOf(other) > 0 ? other : *this;
    const int number = clipsUpTo(over.clips, clipsOf(over), clips[std::size_t(slot)].startSec + 0.001);
    return number < 2 ? 0 : number - 1;
}

SlotChoices choicesToSlots(const ProjectData& p, const CutPlan& plan, const CutPlan& anchorPlan) {
    SlotChoices out;
    const auto slotsOf = [&plan](const std::vector<double>& starts) {
        std::vector<int32_t> slots;
        slots.reserve(starts.size());
        for (double t : starts) slots.push_back(plan.slotNear(t));
        return slots;
    };
    out.locked = slotsOf(p.locked);
    const int64_t limit =
        int64_t(clipsOf(anchorPlan) > 0 ? clipsOf(anchorPlan) : clipsOf(plan)) + int64_t(p.rippledSlots.size());
    for (int32_t s : p.rippledSlots)
        if (s >= 0 && s < limit) out.rippled.push_back(s);
    for (const ProjectData::ManualChoice& m : p.manual)
        out.manual.push_back(m.path.empty() ? -1 : plan.slotNear(m.clipStartSec));
    out.blanks = slotsOf(p.blanks);
    for (const ProjectData::ClipLookEntry& e : p.clipLooks) out.looks.push_back(plan.slotNear(e.clipStartSec));

    std::set<int32_t> held;
    for (const ProjectData::Group& g : p.groups) {
        std::set<int32_t> mine;
        int32_t count = 0;
        for (const ProjectData::Member& m : g.members) {
            const int32_t s = plan.slotNear(m.clipStartSec);
            if (s < 0 || held.count(s)) continue;
            mine.insert(s);
            ++count;
        }
        held.insert(mine.begin(), mine.end());
        out.groupSlots.push_back(std::move(mine));
        out.groupCounts.push_back(count);
    }
    return out;
}

}  // namespace cadrell
