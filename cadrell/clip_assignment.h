#pragma once
// Clip assignment: every slot of a cut plan gets a still or a video of the
// item's media pool and an in-point. Sources are dealt in the pool's order
// by the item's strategy and seed, each on one clip before any shows again;
// the user's manual sources, blanks, locked clips, ripple deletes and skip
// heads are laid over the dealing. A rejected or removed source gives its
// visible clips to other sources and moves no other clip. Pure computation
// over what the caller passes: equal inputs give equal slots.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "cadrell/beat_clock.h"
#include "cadrell/clip_look.h"
#include "cadrell/cut_planner.h"

namespace cadrell {

class MediaPool;
struct MediaSource;

// Project words: "name", "shuffle", "reverse".
enum class PoolOrder : int32_t { Name = 0, Shuffle = 1, Reverse = 2 };
// Project words: "sequential", "shuffle", "roundrobin".
enum class Strategy : int32_t { Sequential = 0, Shuffle = 1, RoundRobin = 2 };

// The word of a value; "?" for any other value.
const char* poolOrderName(int32_t order);
const char* strategyName(int32_t strategy);

// How the assignment sees a pool.
struct PoolAccess {
    std::vector<int32_t> sources;  // the usable sources, removed ones included, in file-name order
    std::function<bool(int32_t)> exists;
    std::function<bool(int32_t)> isStill;
    std::function<bool(int32_t)> setAside;  // removed or rejected
    std::function<int64_t(int32_t)> frameCount;
    // Optional: the part of a source the item may use, first frame and end
    // frame (exclusive) at the plan's rate; false when it has none.
    std::function<bool(int32_t, int64_t& first, int64_t& end)> range;
};

// Over a pool at the plan's rate, without a range; the pool must outlive it.
PoolAccess poolAccess(const MediaPool& pool, double rate);
// 0 for no source and for a video not opened yet or failed; 2^40 for a
// still. Throws as frameRateOf for an unsupported rate.
int64_t sourceFrameCount(const MediaSource* source, double rate);
SourceTiming sourceTiming(const MediaSource& source);

// One usable source as the dealing sees it.
struct Candidate {
    int32_t source = -1;
    bool still = false;
    int64_t endFrame = 0;  // the frames available (2^40 for a still)
    int64_t inFrame = 0;   // the preferred first frame
};

struct SlotClip {
    int32_t source = -1;
    int64_t inFrame = 0;  // at the plan's rate
    bool manual = false;
    bool shortSource = false;  // a video that ends before the slot does
    bool blank = false;        // the user's blank, or no source left for it
};

struct Assignment {
    std::vector<SlotClip> slots;  // one per plan clip
    std::vector<int32_t> eligibleSources;
    int32_t stillCount = 0, videoCount = 0;
    uint64_t candidateCount = 0;  // set-aside ones included
    uint64_t replacedCount = 0;   // visible slots whose set-aside source was dealt again
    int32_t skipHeadsApplied = 0;
};

struct ManualSource {
    int32_t source = -1;
    double inSec = 0;
};

// `anchorPlan` is empty unless the plan has plain forced or suppressed cuts;
// `rippledSlots` number the anchor plan's slots; `firstSlot` and `lastSlot`
// are the plan slots the item shows first and last (-1: to the end).
Assignment assignClips(const CutPlan& plan, const CutPlan& anchorPlan, const PoolAccess& access, PoolOrder order,
                       Strategy strategy, uint64_t seed, double skipHeadSec, double rate,
                       const std::vector<int32_t>& rippledSlots, const std::set<int32_t>& lockedSlots,
                       const std::map<int32_t, ManualSource>& manual, const std::set<int32_t>& blanks,
                       const std::map<int32_t, ClipLook>& looks, int32_t firstSlot, int32_t lastSlot, bool again);

// A permutation of 0..count-1 (empty below 1).
std::vector<int32_t> poolOrder(int32_t count, PoolOrder order, uint64_t seed);

// One slot per length; slots before startSlot stay blank. Without `again`
// each candidate shows once at most.
std::vector<SlotClip> dealSources(const std::vector<int64_t>& lengths, const std::vector<Candidate>& candidates,
                                  Strategy strategy, uint64_t seed, uint64_t startSlot, bool again);
// Fills the blank slots from startSlot on with candidates used before, each
// video going on from where it left off.
void dealAgain(std::vector<SlotClip>& slots, std::vector<uint64_t>& picked, const std::vector<int64_t>& lengths,
               const std::vector<Candidate>& candidates, Strategy strategy, uint64_t startSlot, uint64_t cursor,
               uint64_t& state);
// The in-points in lowest..end for `length` frames that overlap no used span;
// with `out`, the one numbered `wanted` among them.
int64_t freeInPoints(std::vector<std::pair<int64_t, int64_t>> used, int64_t lowest, int64_t end, int64_t length,
                     int64_t wanted, int64_t* out);
// Where each place's clip comes from after ripple deletes: survivors close
// up within each stretch between locked slots, and freed places get new
// numbers at or above slotCount.
std::vector<int32_t> rippleSlotMap(int32_t slotCount, const std::vector<int32_t>& rippled,
                                   const std::vector<int32_t>& lockedBounds);
// The anchor slots above 0 that the locked plan slots start in, ascending.
std::vector<int32_t> lockedSlotsIn(const CutPlan& plan, const CutPlan& anchorPlan, const std::set<int32_t>& locked);

}  // namespace cadrell
