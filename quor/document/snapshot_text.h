#pragma once
// A project text that an undo step keeps: whole, or as a frame and the texts
// of its items, shared with the texts kept before and after it, so that
// keeping one costs what changed. Its size is that of the whole text.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace dravkit::sequence {
struct ProjectFrame;
}

namespace quor {

class SnapshotText {
public:
    using Piece = std::shared_ptr<const std::string>;
    using Frame = std::shared_ptr<const dravkit::sequence::ProjectFrame>;
    // The item texts of one track, shared whole while none of them changes.
    struct TrackTexts {
        std::vector<Piece> items;
        std::size_t bytes = 0;
    };
    using Track = std::shared_ptr<const TrackTexts>;

    SnapshotText() = default;
    // Any text can be kept whole.
    SnapshotText(std::string whole);
    // tracks: one for each run of the frame.
    SnapshotText(Frame frame, std::vector<Track> tracks);

    std::size_t size() const { return size_; }
    std::string str() const;

    // Empty for a text kept whole.
    const Frame& frame() const { return frame_; }
    const std::vector<Track>& tracks() const { return tracks_; }

private:
    Piece whole_;
    Frame frame_;
    std::vector<Track> tracks_;
    std::size_t size_ = 0;
};

}  // namespace quor
