#pragma once
// Transitions keep to the cut they cover: taken before an edit, followed
// after it (moved with the cut, or removed when a side of it is gone).

#include "quor/edit/common.h"
#include "quor/edit/places.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace quor {

class CadrellItems;
struct CutTransition;

// Every transition region bound to one cut of each track it acts on, by track
// id, in the order found (the region's track, then its place on it). Ready
// Auto Cadrell items' planned cuts count as cuts. With frames given, only the
// regions that reach into [from, to] are bound.
std::map<std::string, std::vector<CutTransition>> cutTransitionsOf(
    const dravkit::sequence::Sequence& sequence, const CadrellItems& items,
    std::int64_t from = std::numeric_limits<std::int64_t>::min(),
    std::int64_t to = std::numeric_limits<std::int64_t>::max());
// Opacity factors, 0..1, of the clip that starts at the cut and of the one
// that ends there; 1 outside the transition's frames.
double incomingOpacityAt(const CutTransition& transition, std::int64_t frame);
double outgoingOpacityAt(const CutTransition& transition, std::int64_t frame);
// How far a clip of [start, end) plays on into the transitions at its ends.
void transitionHandles(const std::vector<CutTransition>* transitions, std::int64_t start, std::int64_t end,
                       std::int64_t& lead, std::int64_t& tail);

// The planned inner cuts of an Auto Cadrell item, as timeline seconds; the
// item runtime answers, and nothing is planned without it.
using PlannedCutsFn = std::function<std::vector<double>(const dravkit::sequence::Item&)>;

// A track's cut points in ascending order: every item's start and end and the
// planned inner cuts of its Auto Cadrell items.
std::vector<std::int64_t> cutPointsOf(const dravkit::sequence::Sequence& sequence,
                                      const dravkit::sequence::Track& track, const PlannedCutsFn& plannedCuts);

}  // namespace quor

namespace quor::edit {

struct TransitionCut {
    std::string transition;
    std::string track;
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::string cutTrack;
    std::string outgoing;
    std::string incoming;
    std::string across;
    std::int64_t cut = 0;
};

struct CutMove : TransitionCut {
    bool gone = false;
    std::string goneItem;
    std::int64_t newCut = 0;
    std::int64_t newStart = 0;
    std::string newTrack;
};

bool hasTransition(const Sequence& sequence);
std::vector<TransitionCut> transitionCutsOf(const Sequence& sequence, const PlannedCutsFn& plannedCuts);
// One log text per transition moved or removed.
std::vector<std::string> followTransitionCuts(Sequence& sequence, const std::vector<TransitionCut>& cuts,
                                              const ItemPlaces& places);

}  // namespace quor::edit
