#include "quor/timeline/cut_points.h"

#include <algorithm>

#include "dravkit/sequence/records.h"

namespace quor {

namespace ds = dravkit::sequence;

bool nearestCutPoint(const ds::Sequence& sequence, std::int64_t frame, std::string& left, std::string& right,
                     std::int64_t& cut) {
    const ds::Track* chosen = nullptr;
    const ds::Track* lowest = nullptr;
    for (auto it = sequence.tracks.rbegin(); it != sequence.tracks.rend() && !chosen; ++it) {
        if (!it->autoSelect || it->locked) continue;
        if (!lowest) lowest = &*it;
        if (std::any_of(it->items.begin(), it->items.end(), [](const ds::Item& i) { return i.pictureKind(); }))
            chosen = &*it;
    }
    if (!chosen) chosen = lowest;
    if (!chosen || chosen->items.empty()) return false;

    std::int64_t best = chosen->items.front().start;
    auto distance = [frame](std::int64_t f) { return f > frame ? f - frame : frame - f; };
    for (const ds::Item& item : chosen->items)
        for (std::int64_t candidate : {item.start, item.start + item.duration})
            if (distance(candidate) < distance(best)) best = candidate;

    left.clear();
    right.clear();
    for (const ds::Item& item : chosen->items) {
        if (item.start + item.duration == best) left = item.id;
        if (item.start == best) right = item.id;
    }
    cut = best;
    return true;
}

}  // namespace quor
