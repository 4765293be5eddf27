#pragma once
// Compound clips: selected items nested into a timeline of their own, played
// by one clip where they were, and put back again. The nested timeline
// carries "compoundClip": true and each of its tracks "parentOffset", the
// number of tracks between the compound clip's track and the one its items
// came from.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dravkit::sequence {
struct Sequence;
}

namespace quor {

class Document;
class QuorApp;

struct CompoundPlan {
    std::set<std::string> ids;                             // the selection and the linked items taken along
    std::vector<std::string> takenAlong;                   // in the order found
    std::vector<std::string> trackIds;                     // top first; the clip goes on the first
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps;  // [start, end), in time order
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t length = 0;
    std::string refusal;  // empty when a compound clip can be made

    // A frame of the open timeline on the nested one; for keys, a frame inside
    // a gap goes to the gap's start first.
    std::int64_t nestedFrame(std::int64_t frame, bool key) const;
};

CompoundPlan planCompoundClip(const dravkit::sequence::Sequence& open, const std::set<std::string>& selection);
// "Compound N" with the smallest N no timeline of the project is named.
std::string compoundTimelineName(const Document& document);
bool isCompoundTimeline(const dravkit::sequence::Sequence* timeline);

// Takes back a step whose edit turned out to fail, leaving nothing to redo.
void takeBackFailedStep(QuorApp& app, const std::string& reason);

}  // namespace quor
