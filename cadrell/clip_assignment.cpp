#include "cadrell/clip_assignment.h"

#include <algorithm>
#include <cmath>

#include "cadrell/duration_range.h"
#include "cadrell/media_pool.h"
#include "cadrell/project_words.h"

namespace cadrell {

namespace {

constexpr int64_t kStillFrames = int64_t(1) << 40;

int32_t clipsOf(const CutPlan& plan) { return std::min(plan.clipCount, int32_t(plan.clips.size())); }

const char* nameOr(int32_t code, const Words& words) {
    return code >= 0 && std::size_t(code) < words.size() && !words[std::size_t(code)].empty()
               ? words[std::size_t(code)].data()
               : "?";
}

// Seconds as frames at the rate, nearest; 0 for a time that is no number.
int64_t framesOf(double sec, double rate) {
    const double f = std::round(sec * rate);
    return std::isfinite(f) ? int64_t(std::clamp(f, -9e18, 9e18)) : 0;
}

int64_t clampFrame(int64_t in, int64_t frames, int64_t length) {
    return std::clamp<int64_t>(in, 0, std::max<int64_t>(frames - length, 0));
}

bool fits(const Candidate& c, int64_t length) { return c.still || c.endFrame >= length; }

int64_t baseIn(const Candidate& c, int64_t length) {
    return c.inFrame >= 1 && c.inFrame + length <= c.endFrame ? c.inFrame : 0;
}

// The first candidate with the most frames among those `open` allows; -1
// for none.
template <class Open>
int64_t longest(const std::vector<Candidate>& candidates, Open open) {
    int64_t best = -1;
    for (std::size_t k = 0; k < candidates.size(); ++k)
        if (open(k) && (best < 0 || candidates[k].endFrame > candidates[std::size_t(best)].endFrame)) best = int64_t(k);
    return best;
}

uint64_t draw(uint64_t& state, uint64_t k) { return splitMix64(state) % k; }

}  // namespace

const char* poolOrderName(int32_t order) { return nameOr(order, kPoolOrderWords); }
const char* strategyName(int32_t strategy) { return nameOr(strategy, kPoolStrategyWords); }

SourceTiming sourceTiming(const MediaSource& source) {
    SourceTiming t;
    t.still = source.isVideo == 0;
    if (!t.still) {
        t.durationValue = source.info.durationValue;
        t.durationTimescale = source.info.durationScale;
    }
    return t;
}

int64_t sourceFrameCount(const MediaSource* source, double rate) {
    if (!source) return 0;
    if (source->isVideo == 0) return kStillFrames;
    if (source->status != 1) return 0;
    return sourceTiming(*source).frameCount(rate);
}

PoolAccess poolAccess(const MediaPool& pool, double rate) {
    PoolAccess a;
    a.sources = pool.usableSources();
    const MediaPool* p = &pool;
    a.exists = [p](int32_t i) { return p->source(i) != nullptr; };
    a.isStill = [p](int32_t i) {
        const MediaSource* s = p->source(i);
        return s && s->isVideo == 0;
    };
    a.setAside = [p](int32_t i) {
        const MediaSource* s = p->source(i);
        return s && (s->removed || !s->enabled);
    };
    a.frameCount = [p, rate](int32_t i) { return sourceFrameCount(p->source(i), rate); };
    return a;
}

std::vector<int32_t> poolOrder(int32_t count, PoolOrder order, uint64_t seed) {
    std::vector<int32_t> out;
    if (count < 1) return out;
    out.resize(std::size_t(count));
    for (int32_t i = 0; i < count; ++i) out[std::size_t(i)] = i;
    if (order == PoolOrder::Reverse) {
        std::reverse(out.begin(), out.end());
    } else if (order == PoolOrder::Shuffle) {
        uint64_t state = seed ^ 0x5DEECE66Dull;
        for (int64_t i = count; i >= 2; --i) std::swap(out[std::size_t(i - 1)], out[draw(state, uint64_t(i))]);
    }
    return out;
}

std::vector<SlotClip> dealSources(const std::vector<int64_t>& lengths, const std::vector<Candidate>& candidates,
                                  Strategy strategy, uint64_t seed, uint64_t startSlot, bool again) {
    const std::size_t n = lengths.size(), count = candidates.size();
    if (count == 0) return std::vector<SlotClip>(n);
    std::vector<SlotClip> slots(n, SlotClip{-1, 0, false, false, true});
    std::vector<bool> used(count, false);
    std::vector<uint64_t> picked(n, count);
    uint64_t state = seed, cursor = 0;
    const bool shuffle = strategy == Strategy::Shuffle;
    std::vector<std::size_t> open;
    for (std::size_t i = std::size_t(std::min<uint64_t>(startSlot, n)); i < n; ++i) {
        const int64_t L = lengths[i];
        int64_t taken = -1;
        if (shuffle) {
            open.clear();
            for (std::size_t k = 0; k < count; ++k)
                if (!used[k] && fits(candidates[k], L)) open.push_back(k);
            if (!open.empty()) taken = int64_t(open[draw(state, open.size())]);
        } else {
            for (std::size_t step = 0; step < count && taken < 0; ++step) {
                const std::size_t k = (cursor + step) % count;
                if (!used[k] && fits(candidates[k], L)) taken = int64_t(k);
            }
        }
        if (taken < 0) taken = longest(candidates, [&](std::size_t k) { return !used[k]; });
        if (taken < 0) continue;  // every source shown: the slot stays blank
        const std::size_t k = std::size_t(taken);
        const Candidate& c = candidates[k];
        if (!shuffle) cursor = (k + 1) % count;
        used[k] = true;
        picked[i] = k;
        SlotClip& s = slots[i];
        s.source = c.source;
        s.blank = false;
        s.shortSource = !c.still && c.endFrame < L;
        if (!c.still && !s.shortSource) {
            const int64_t base = baseIn(c, L);
            s.inFrame = base + (shuffle ? int64_t(draw(state, uint64_t(c.endFrame - base - L + 1))) : 0);
        }
    }
    if (again) dealAgain(slots, picked, lengths, candidates, strategy, startSlot, shuffle ? 0 : cursor, state);
    return slots;
}

void dealAgain(std::vector<SlotClip>& slots, std::vector<uint64_t>& picked, const std::vector<int64_t>& lengths,
               const std::vector<Candidate>& candidates, Strategy strategy, uint64_t startSlot, uint64_t cursor,
               uint64_t& state) {
    const std::size_t count = candidates.size();
    const std::size_t n = std::min({slots.size(), picked.size(), lengths.size()});
    if (count == 0) return;
    std::vector<std::vector<std::pair<int64_t, int64_t>>> spans(count);
    std::vector<int64_t> lastEnd(count, 0);
    const std::size_t start = std::size_t(std::min<uint64_t>(startSlot, n));
    const auto isVideo = [&](uint64_t k) { return k < count && !candidates[k].still; };
    const auto use = [&](std::size_t k, int64_t in, int64_t L) {
        spans[k].push_back({in, in + L});
        lastEnd[k] = in + L;
    };
    for (std::size_t i = start; i < n; ++i)
        if (isVideo(picked[i])) use(std::size_t(picked[i]), slots[i].inFrame, lengths[i]);

    const bool shuffle = strategy == Strategy::Shuffle;
    std::vector<std::size_t> c1, c2;
    std::vector<int64_t> freeCounts(count, 0);
    for (std::size_t i = start; i < n; ++i) {
        if (!slots[i].blank) continue;
        const int64_t L = lengths[i];
        int64_t taken = -1, in = 0;
        if (shuffle) {
            c1.clear();
            for (std::size_t k = 0; k < count; ++k)
                if (fits(candidates[k], L)) c1.push_back(k);
            if (c1.size() > 1 && i != 0) std::erase(c1, std::size_t(picked[i - 1]));
            c2.clear();
            for (std::size_t k : c1) {
                const Candidate& c = candidates[k];
                freeCounts[k] = c.still ? 0 : freeInPoints(spans[k], baseIn(c, L), c.endFrame, L, 0, nullptr);
                if (c.still || freeCounts[k] > 0) c2.push_back(k);
            }
            const std::vector<std::size_t>& among = c2.empty() ? c1 : c2;
            if (!among.empty()) {
                const std::size_t k = among[draw(state, among.size())];
                const Candidate& c = candidates[k];
                taken = int64_t(k);
                if (c.still) {
                    in = 0;
                } else if (freeCounts[k] > 0) {
                    freeInPoints(spans[k], baseIn(c, L), c.endFrame, L, int64_t(draw(state, uint64_t(freeCounts[k]))),
                                 &in);
                } else {
                    const int64_t base = baseIn(c, L);
                    in = base + int64_t(draw(state, uint64_t(c.endFrame - base - L + 1)));
                }
            }
        } else {
            const auto from = [&](std::size_t k) { return std::max(lastEnd[k], baseIn(candidates[k], L)); };
            bool room = false, longEnough = false;
            for (std::size_t k = 0; k < count; ++k) {
                if (candidates[k].still) continue;
                room = room || from(k) + L <= candidates[k].endFrame;
                longEnough = longEnough || candidates[k].endFrame >= L;
            }
            if (!room && longEnough) std::fill(lastEnd.begin(), lastEnd.end(), 0);
            for (std::size_t step = 0; step < count && taken < 0; ++step) {
                const std::size_t k = (cursor + step) % count;
                if (candidates[k].still) {
                    taken = int64_t(k);
                    in = 0;
                } else if (from(k) + L <= candidates[k].endFrame) {
                    taken = int64_t(k);
                    in = from(k);
                }
            }
        }
        SlotClip& s = slots[i];
        if (taken < 0) {  // nothing fits: the longest, short, from its start
            taken = longest(candidates, [](std::size_t) { return true; });
            in = 0;
            s.shortSource = !candidates[std::size_t(taken)].still;
        }
        const std::size_t k = std::size_t(taken);
        s.source = candidates[k].source;
        s.inFrame = in;
        s.blank = false;
        picked[i] = k;
        cursor = (k + 1) % count;
        if (!candidates[k].still) use(k, in, L);
    }
}

int64_t freeInPoints(std::vector<std::pair<int64_t, int64_t>> used, int64_t a, int64_t b, int64_t length,
                     int64_t wanted, int64_t* out) {
    std::sort(used.begin(), used.end());
    used.push_back({b, b});
    int64_t count = 0;
    for (const auto& [s, e] : used) {
        const int64_t g = std::min(b, s) - length - a;
        if (g >= 0) {
            if (out && wanted >= count && wanted <= count + g) *out = a + (wanted - count);
            count += g + 1;
        }
        a = std::max(a, e);
    }
    return count;
}

std::vector<int32_t> rippleSlotMap(int32_t slotCount, const std::vector<int32_t>& rippled,
                                   const std::vector<int32_t>& lockedBounds) {
    if (slotCount < 1) return {};
    std::vector<int32_t> map(std::size_t(slotCount), -1);
    const std::set<int32_t> gone(rippled.begin(), rippled.end());
    std::vector<int32_t> bounds;
    for (int32_t b : lockedBounds)
        if (b > 0 && b < slotCount) bounds.push_back(b);
    bounds.push_back(slotCount);
    int32_t counter = slotCount, prev = 0;
    for (int32_t e : bounds) {
        if (e <= prev) continue;
        int32_t at = prev;
        for (int32_t s = prev; s < e; ++s)
            if (!gone.count(s)) map[std::size_t(at++)] = s;
        for (; at < e; ++at) {
            while (gone.count(counter)) ++counter;
            map[std::size_t(at)] = counter++;
        }
        prev = e;
    }
    return map;
}

std::vector<int32_t> lockedSlotsIn(const CutPlan& plan, const CutPlan& anchorPlan, const std::set<int32_t>& locked) {
    std::vector<int32_t> out;
    for (int32_t s : locked)
        if (const int32_t u = plan.slotIn(anchorPlan, s); u > 0) out.push_back(u);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

Assignment assignClips(const CutPlan& plan, const CutPlan& anchorPlan, const PoolAccess& access, PoolOrder order,
                       Strategy strategy, uint64_t seed, double skipHeadSec, double rate,
                       const std::vector<int32_t>& rippledSlots, const std::set<int32_t>& lockedSlots,
                       const std::map<int32_t, ManualSource>& manual, const std::set<int32_t>& blanks,
                       const std::map<int32_t, ClipLook>& looks, int32_t firstSlot, int32_t lastSlot, bool again) {
    Assignment out;
    const auto setAside = [&](int32_t source) { return source >= 0 && access.setAside(source); };
    const auto isVideo = [&](int32_t source) { return source >= 0 && access.exists(source) && !access.isStill(source); };

    // The candidates in the pool's order; set-aside ones keep their turns.
    std::vector<Candidate> all, eligible;
    for (int32_t k : poolOrder(int32_t(access.sources.size()), order, seed)) {
        const int32_t source = access.sources[std::size_t(k)];
        if (!access.exists(source)) continue;
        Candidate c{source, access.isStill(source), 0, 0};
        const int64_t frames = access.frameCount(source);
        c.endFrame = frames;
        if (!c.still) {
            if (frames < 1) continue;  // not opened yet, or empty
            c.inFrame = framesOf(skipHeadSec, rate);
            int64_t first = 0, end = 0;
            if (access.range && access.range(source, first, end) && first < end) {
                c.endFrame = std::min(c.endFrame, end);
                c.inFrame = std::max(c.inFrame, first);
            }
        }
        all.push_back(c);
        if (!access.setAside(source)) {
            eligible.push_back(c);
            out.eligibleSources.push_back(source);
            ++(c.still ? out.stillCount : out.videoCount);
        }
    }
    out.candidateCount = all.size();

    // The slots are dealt on the anchor plan when there is one.
    const int32_t planCount = clipsOf(plan);
    const bool anchored = clipsOf(anchorPlan) > 0;
    const CutPlan& base = anchored ? anchorPlan : plan;
    const int32_t baseCount = clipsOf(base);
    std::vector<int64_t> lengths(static_cast<std::size_t>(baseCount));
    for (int32_t i = 0; i < baseCount; ++i)
        lengths[std::size_t(i)] = std::max<int64_t>(base.clips[std::size_t(i)].lengthFrames, 1);
    const std::vector<int64_t> baseLengths = lengths;

    std::vector<int32_t> map;
    if (!rippledSlots.empty() && baseCount > 0) {
        map = rippleSlotMap(baseCount, rippledSlots, lockedSlotsIn(plan, anchorPlan, lockedSlots));
        const int32_t largest = *std::max_element(map.begin(), map.end());
        lengths.resize(std::size_t(largest) + 1, lengths.back());
    }

    int32_t start = 0;
    if (firstSlot > 0 && firstSlot < planCount) {
        int32_t s = plan.slotIn(anchorPlan, firstSlot);
        if (s >= 0 && std::size_t(s) < map.size()) s = map[std::size_t(s)];
        start = std::max(s, 0);
    }

    std::vector<SlotClip> dealt = dealSources(lengths, again ? eligible : all, strategy, seed, uint64_t(start), again);

    // The visible window, in dealt slots.
    const int32_t top = std::max(planCount - 1, 0);
    const int32_t lo = std::clamp(firstSlot, 0, top);
    const int32_t hi = lastSlot < 0 ? planCount - 1 : std::clamp(lastSlot, lo, top);
    const int32_t a = std::max(plan.slotIn(anchorPlan, lo), 0), b = plan.slotIn(anchorPlan, hi);
    std::vector<int32_t> window;
    for (int32_t i = a; i <= std::max(a, b); ++i) {
        const int32_t j = map.empty() ? i : std::size_t(i) < map.size() ? map[std::size_t(i)] : -1;
        if (j >= 0 && std::size_t(j) < dealt.size()) window.push_back(j);
    }

    // Visible slots of set-aside sources and freed places past the plan are dealt again.
    std::vector<int32_t> again2;
    for (int32_t j : window) {
        const SlotClip& s = dealt[std::size_t(j)];
        if (setAside(s.source)) {
            ++out.replacedCount;
            again2.push_back(j);
        } else if (j >= baseCount && s.source < 0) {
            again2.push_back(j);
        }
    }
    if (!again2.empty()) {
        std::set<int32_t> shown;
        const auto note = [&](int32_t j) {
            if (j >= 0 && std::size_t(j) < dealt.size() && !setAside(dealt[std::size_t(j)].source))
                shown.insert(dealt[std::size_t(j)].source);
        };
        for (int32_t j : window) note(j);
        for (int32_t j : rippledSlots) note(j);
        std::vector<Candidate> remaining;
        for (const Candidate& c : eligible)
            if (!shown.count(c.source)) remaining.push_back(c);
        std::vector<int64_t> againLengths;
        for (int32_t j : again2) againLengths.push_back(lengths[std::size_t(j)]);
        const std::vector<SlotClip> redealt =
            remaining.empty() ? std::vector<SlotClip>(again2.size(), SlotClip{-1, 0, false, false, true})
                              : dealSources(againLengths, remaining, strategy, seed, 0, false);
        for (std::size_t k = 0; k < again2.size(); ++k) dealt[std::size_t(again2[k])] = redealt[k];
    }

    // The places after ripple deletes: a moved video keeps within its frames.
    std::vector<SlotClip> slots;
    if (map.empty()) {
        slots = std::move(dealt);
    } else {
        for (std::size_t u = 0; u < map.size(); ++u) {
            if (map[u] < 0 || std::size_t(map[u]) >= dealt.size()) break;
            SlotClip e = dealt[std::size_t(map[u])];
            if (isVideo(e.source)) {
                const int64_t frames = access.frameCount(e.source);
                e.inFrame = clampFrame(e.inFrame, frames, baseLengths[u]);
                e.shortSource = frames >= 1 && frames < baseLengths[u];
            }
            slots.push_back(e);
        }
    }

    // Each plan clip continues the anchor slot it starts in.
    if (anchored) {
        std::vector<SlotClip> onPlan(static_cast<std::size_t>(planCount));
        for (int32_t i = 0; i < planCount && !slots.empty(); ++i) {
            const PlanClip& clip = plan.clips[std::size_t(i)];
            const int32_t u = std::max(plan.slotIn(anchorPlan, i), 0);
            SlotClip e = slots[std::min(std::size_t(u), slots.size() - 1)];
            if (isVideo(e.source)) {
                const int64_t frames = access.frameCount(e.source);
                const int64_t length = std::max<int64_t>(clip.lengthFrames, 1);
                const int64_t into = std::max<int64_t>(clip.startFrame - anchorPlan.clips[std::size_t(u)].startFrame, 0);
                e.inFrame = clampFrame(e.inFrame + into, frames, length);
                e.shortSource = frames >= 1 && frames < length;
            }
            onPlan[std::size_t(i)] = e;
        }
        slots = std::move(onPlan);
    }
    slots.resize(std::size_t(planCount), SlotClip{-1, 0, false, false, true});

    const auto lengthOf = [&](int32_t slot) { return std::max<int64_t>(plan.clips[std::size_t(slot)].lengthFrames, 1); };
    for (const auto& [slot, m] : manual) {
        if (slot < 0 || slot >= planCount || m.source < 0 || !access.exists(m.source)) continue;
        const int64_t frames = access.frameCount(m.source), L = lengthOf(slot);
        slots[std::size_t(slot)] =
            SlotClip{m.source, clampFrame(framesOf(m.inSec, rate), frames, L), true, frames >= 1 && frames < L, false};
    }
    for (int32_t slot : blanks)
        if (slot >= 0 && slot < planCount) slots[std::size_t(slot)] = SlotClip{-1, 0, false, false, true};
    for (const auto& [slot, look] : looks) {
        if (!(look.skipHeadSec >= 0) || slot < 0 || slot >= planCount) continue;
        SlotClip& s = slots[std::size_t(slot)];
        if (!isVideo(s.source)) continue;
        const int64_t frames = access.frameCount(s.source);
        const int64_t head = framesOf(look.skipHeadSec, rate);
        if (s.inFrame < head && head + plan.clips[std::size_t(slot)].lengthFrames <= frames) {
            s.inFrame = head;
            ++out.skipHeadsApplied;
        }
    }
    out.slots = std::move(slots);
    return out;
}

}  // namespace cadrell
