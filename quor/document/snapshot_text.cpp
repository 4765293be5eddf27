#include "quor/document/snapshot_text.h"

#include "dravkit/sequence/project_file.h"

namespace quor {

namespace ds = dravkit::sequence;

SnapshotText::SnapshotText(std::string whole)
    : whole_(std::make_shared<const std::string>(std::move(whole))), size_(whole_->size()) {}

SnapshotText::SnapshotText(Frame frame, std::vector<Track> tracks)
    : frame_(std::move(frame)), tracks_(std::move(tracks)) {
    std::size_t bytes = 0;
    for (const Track& t : tracks_) bytes += t->bytes;
    size_ = ds::joinedSize(*frame_, bytes);
}

std::string SnapshotText::str() const {
    if (!frame_) return whole_ ? *whole_ : std::string();
    std::vector<std::string_view> items;
    for (const Track& t : tracks_)
        for (const Piece& p : t->items) items.push_back(*p);
    return ds::joinProject(*frame_, [&](std::size_t n) { return items[n]; });
}

}  // namespace quor
