#pragma once
// Cuts that share one source of piece ids with their caller, so that a
// primitive that has taken items off their tracks never hands out their ids
// again.

#include "quor/edit/common.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quor::edit::detail {

// Cuts the item at the index at the frame, which lies strictly inside it;
// the right-hand piece is appended to the track (not sorted) and its id returned.
std::string cutItemAt(Sequence& sequence, Track& track, std::size_t index, std::int64_t frame, PieceIds& ids);
// The first item lying strictly across the frame, or the item count.
std::size_t itemAcross(const Track& track, std::int64_t frame);
std::vector<std::string> clearRange(Sequence& sequence, Track& track, std::int64_t from, std::int64_t to,
                                    const IdSet& leave, PieceIds& ids);

}  // namespace quor::edit::detail
