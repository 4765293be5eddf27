#include "quor/document/snapshot_text.h"

#include "dravkit/sequence/project_file.h"

namespace quor {

namespace ds = dravkit::sequence;

SnapshotText::SnapshotText(std::string whole)
    : whole_(std::make_shared<const std::string>(std::move(whole))), size_(whole_->size()) {}

SnapshotText::SnapshotText(Frame frame, std::vector<Piece> items)
    : frame_(std::move(frame)), items_(std::move(items)) {
    std::size_t bytes = 0;
    for (const Piece& p : items_) bytes += p->size();
    size_ = ds::joinedSize(*frame_, bytes);
}

std::string SnapshotText::str() const {
    if (!frame_) return whole_ ? *whole_ : std::string();
    return ds::joinProject(*frame_, [&](std::size_t n) { return std::string_view(*items_[n]); });
}

}  // namespace quor
