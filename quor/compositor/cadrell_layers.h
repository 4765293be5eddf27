#pragma once
// The arithmetic of an Auto Cadrell item's layers: where each plan clip lies
// on the timeline, the slow zoom of stills and the time inside a clip's
// effects render.

#include <cstdint>

namespace cadrell {
struct CutPlan;
}

namespace quor {

// The plan's clips: those it counts that it lists.
std::int64_t planClipCount(const cadrell::CutPlan& plan);

// The first timeline frame of plan clip c of an item starting at `itemStart`
// whose plan is `offset` seconds in at that start.
std::int64_t cadrellClipStart(std::int64_t itemStart, const cadrell::CutPlan& plan, double offset, double fps,
                              std::int64_t c);
// The frame after plan clip c: the next clip's start, the item's end for
// the last; the item's start for c = -1.
std::int64_t cadrellClipEnd(std::int64_t count, std::int64_t itemStart, std::int64_t itemEnd,
                            const cadrell::CutPlan& plan, double offset, double fps, std::int64_t c);

struct KenBurns {
    double scale = 1, x = 0, y = 0;
};
// The slow zoom of plan clip c's still by `amount` at progress 0..1: in or
// out and its direction drawn from the clip's index.
KenBurns kenBurns(std::int64_t clip, double amount, double progress);

}  // namespace quor
