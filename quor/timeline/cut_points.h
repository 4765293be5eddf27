#pragma once
// The cut the keyboard edits act on when none is selected: the cut nearest a
// frame on the lowest picture track that takes part in editing.

#include <cstdint>
#include <string>

namespace dravkit::sequence {
struct Sequence;
}

namespace quor {

// The track: from the bottom up, the first unlocked auto-select track with a
// picture item, else the lowest such track. Among its item edges the nearest
// to `frame` (a tie keeps the earlier); `left` ends there, `right` starts
// there (either may be empty). False with no such track or no item.
bool nearestCutPoint(const dravkit::sequence::Sequence& sequence, std::int64_t frame, std::string& left,
                     std::string& right, std::int64_t& cut);

}  // namespace quor
