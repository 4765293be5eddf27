#pragma once
// The editing primitives: each changes one sequence in place and returns an
// empty text when done, or the reason it refused, decided before any change
// so that a refused edit leaves the sequence as it was. None commits, logs or
// shows anything; the caller commits the changed sequence or drops it.

#include "quor/edit/common.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quor::edit {

// Cutting and making room.
std::string splitTrack(Sequence& sequence, const std::string& trackId, std::int64_t frame,
                       std::string* newId = nullptr);
int splitItems(Sequence& sequence, const std::vector<std::string>& trackIds, std::int64_t frame,
               std::vector<std::string>* newIds = nullptr);
// Many cuts in one edit (at every beat of a clip, say): splitTrack and
// splitItems frame after frame, with the new piece and link ids counted on
// from one reading of the sequence and each track put in order once, when
// the cuts are finished (the destructor finishes them too). Cut frames in
// ascending order; the sequence gains items through nothing else meanwhile.
class Cuts {
public:
    explicit Cuts(Sequence& sequence);
    ~Cuts();
    Cuts(const Cuts&) = delete;
    Cuts& operator=(const Cuts&) = delete;
    std::string splitTrack(const std::string& trackId, std::int64_t frame, std::string* newId = nullptr);
    int splitItems(const std::vector<std::string>& trackIds, std::int64_t frame,
                   std::vector<std::string>* newIds = nullptr);
    void finish();

private:
    std::string cut(const std::string& trackId, std::int64_t frame, std::string& newId, std::string& link);
    std::string nextLink();

    Sequence& sequence_;
    PieceIds ids_;
    std::int64_t highestLink_ = -1;
    std::vector<Track*> unsorted_;
};
// Never refuses and does not look at "locked": its callers have.
std::vector<std::string> clearRange(Sequence& sequence, Track& track, std::int64_t from, std::int64_t to,
                                    const IdSet& leave);
std::string openRoom(Sequence& sequence, std::int64_t frame, std::int64_t frames, const IdSet& trackIds);
// The item is consumed, refused or not.
std::string placeItem(Sequence& sequence, const std::string& trackId, Item&& item, std::string* newId = nullptr);

// The trim family; d counts timeline frames (media frames for slipItem on a clip).
std::string resizeOverwrite(Sequence& sequence, const std::string& id, bool atEnd, std::int64_t d,
                            const MediaRoomFn& room);
std::string resizeItem(Sequence& sequence, const std::string& id, bool atEnd, std::int64_t d,
                       const MediaRoomFn& room);
std::string rollEdit(Sequence& sequence, const std::string& before, const std::string& after, std::int64_t d,
                     const MediaRoomFn& room);
std::string slipItem(Sequence& sequence, const std::string& id, std::int64_t d, const MediaRoomFn& room);
std::string slideItem(Sequence& sequence, const std::string& id, std::int64_t d, const MediaRoomFn& room);

// Moving, taking out and gaps. tracks counts places in the track list: +1 is one track lower.
std::string moveItems(Sequence& sequence, const IdSet& ids, std::int64_t frames, std::int64_t tracks);
std::string swapItem(Sequence& sequence, const std::string& id, std::int64_t newStart);
std::string removeItems(Sequence& sequence, const IdSet& ids);
std::string rippleDelete(Sequence& sequence, const IdSet& ids);
std::string rippleGap(Sequence& sequence, const std::string& trackId, std::int64_t frame, std::int64_t d);
std::string closeGap(Sequence& sequence, const std::string& trackId, std::int64_t frame, std::int64_t& closed);

struct GapsClosed {
    std::string track;
    std::int32_t gaps = 0;
    std::int64_t frames = 0;
};
// Every gap of the plain tracks, or of the one track given; with a selection
// only the gaps between two selected items.
std::vector<GapsClosed> closeGaps(Sequence& sequence, const IdSet& selected, const std::string& trackId);

}  // namespace quor::edit
