#pragma once
// The texts of a project's items as last kept for undo, each beside the item
// it was written from, so that keeping the project again writes only the
// items that changed and shares the others' texts with the steps before.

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
};

struct KeptTimeline {
    std::string id;
    std::vector<KeptTrack> tracks;  // as the timeline's tracks
};

struct KeptTexts {
    std::vector<KeptTimeline> timelines;  // as the project's timelines at the last keep
    SnapshotText::Frame frame;            // the frame last kept

    // Brings every item's text up to the project as it is and answers the
    // project's text.
    SnapshotText keep(const dravkit::sequence::ProjectView& project);
};

}  // namespace quor
