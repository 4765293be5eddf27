#pragma once
// The texts of a project's items as last kept for undo, each beside the item
// it was written from, so that keeping the project again writes only the
// items that changed and shares the others' texts with the steps before.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravkit/sequence/project_file.h"
#include "quor/document/snapshot_text.h"

namespace quor {

// Always: text is what item writes.
struct KeptItem {
    SnapshotText::Piece text;
    dravkit::sequence::Item item;
    bool asRead = false;  // item is also exactly what reading text gives
};

struct KeptTrack {
    std::string id;
    std::vector<KeptItem> items;  // as the track's items
    SnapshotText::Track texts;    // the items' texts; null when one changed
    // The stamp of the track's items when items was last made the same as
    // them; 0 for none.
    std::uint64_t stamp = 0;
    // Known while texts is set, from items: whether every item is as read,
    // whether their starts are in order, and the timelines they play.
    bool allAsRead = false;
    bool sorted = false;
    std::vector<std::string> plays;
};

// Notes the facts of a track's kept items.
void noteFacts(KeptTrack& track);

struct KeptTimeline {
    std::string id;
    std::vector<KeptTrack> tracks;  // as the timeline's tracks
};

struct KeptTexts {
    std::vector<KeptTimeline> timelines;  // as the project's timelines at the last keep
    SnapshotText::Frame frame;            // the frame last kept
    // Empty buffers the lists of a track are rebuilt in when a step adds or
    // takes out items: kept between steps with their storage, so that an
    // edit and its undo do not give storage of the track's size back to the
    // system and fault it in again every time.
    std::vector<dravkit::sequence::Item> spareItems;
    std::vector<KeptItem> spareKept;

    // Brings every item's text up to the project as it is and answers the
    // project's text.
    SnapshotText keep(const dravkit::sequence::ProjectView& project);
};

// Makes list what fill appends to an empty buffer (fill may move out of
// list's elements). The larger of the two buffers ends as list's storage
// (list's own when they are alike), the other, emptied, as spare; neither is
// freed.
template <class T, class Fill>
void refill(std::vector<T>& list, std::vector<T>& spare, std::size_t count, Fill&& fill) {
    spare.clear();
    spare.reserve(count);
    fill(spare);
    if (list.capacity() >= spare.capacity()) {
        list.clear();
        for (T& element : spare) list.push_back(std::move(element));
    } else {
        list.swap(spare);
    }
    spare.clear();
}

}  // namespace quor
