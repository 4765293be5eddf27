#pragma once
// What the timeline reads from every item of the sequence it shows: per
// track whether a clip has animated channels or sound, how far its items
// reach, the sequence's end frame and its beat grid's sources. Read by the
// frame's scan (track_scan.h); those of the live sequence are kept for the
// next frames while the document's revision and the stamps of every track's
// items stay as they were: an edit moves the revision, and anything that
// reaches items to change them (keys written without an undo step too)
// moves their track's stamp.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quor/beats/beat_grid.h"

namespace quor {

struct ShownFacts {
    // What they were read from; `kept` only for a live sequence at `revision`.
    const void* sequence = nullptr;
    std::uint64_t revision = 0;
    bool kept = false;
    std::vector<std::uint64_t> itemStamps;  // each track's items

    std::vector<char> tracks;  // per track, the scan's flags
    // Per track and item, the latest end frame of that item and those before
    // it: items are sorted by start but may overlap, so this, not the start,
    // finds the first item that reaches a frame. Empty for a track out of
    // start order or with an item that ends before it starts.
    std::vector<std::vector<std::int64_t>> reach;
    std::int64_t end = 0;  // Sequence::endFrame
    GridSources grid;
};

}  // namespace quor
