#pragma once
// One Auto Cadrell item's runtime state as the layer list and its clip renders
// read it: the pool, the cut plan with each plan clip's source, the item's
// looks and plug-in stacks, and the records of the plan clips' renders.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cadrell/clip_look.h"
#include "cadrell/cut_planner.h"
#include "cadrell/effect_stack.h"
#include "dravkit/ui/color_grade.h"
#include "quor/cadrell/clip_render_records.h"

namespace cadrell {
class MediaPool;
}

namespace quor {

struct CadrellEntry {
    enum : std::int32_t { kReady = 3 };
    std::string name;
    cadrell::MediaPool* pool = nullptr;  // none until the item has one
    std::int32_t poolReading = 0;        // 2: every source read
    std::int32_t state = 0;
    bool cut = false;
    double fps = 25;         // the cut's frame rate
    double planOffset = 0;   // plan seconds at the item's start
    cadrell::CutPlan plan;

    struct Assignment {
        std::int32_t source = -1;  // a pool index
        std::int64_t in = 0;       // media offset in frames of the cut's rate
        bool skip = false;         // a gap
    };
    std::vector<Assignment> assignments;  // by plan clip

    double crossfade = 0;  // half-length, seconds; 0 none
    bool cover = true;
    bool slowZoom = false;
    double zoomAmount = 0;
    dravkit::ui::ColorGrade grade;

    struct Look {
        cadrell::ClipLook look;
        cadrell::EffectStack stack;
    };
    std::vector<Look> looks;
    std::vector<std::int32_t> lookOfClip;                 // by plan clip; -1 none
    std::map<std::int32_t, cadrell::EffectStack> manualStacks;  // by plan clip
    struct Region {
        double start = 0, end = 0;  // seconds on the item
        cadrell::EffectStack stack;
    };
    std::vector<Region> regions;
    cadrell::EffectStack stack;  // the item's own

    std::map<std::int32_t, std::int32_t> proxies;  // pool source -> its made proxy
    std::map<std::int32_t, PlanClipRenderRecord> clipRenderRecords;
    std::int32_t rendersAsked = 0, rendersInCache = 0;

    // The look plan clip `clip` uses, or none.
    const Look* lookOf(std::int32_t clip) const {
        if (clip < 0 || std::size_t(clip) >= lookOfClip.size()) return nullptr;
        const std::int32_t l = lookOfClip[std::size_t(clip)];
        return l >= 0 && std::size_t(l) < looks.size() ? &looks[std::size_t(l)] : nullptr;
    }
    // The pool index of a source's made proxy, -1 when none.
    std::int32_t sourceOfClip(std::int32_t source) const {
        auto it = proxies.find(source);
        return it == proxies.end() ? -1 : it->second;
    }
};

}  // namespace quor
