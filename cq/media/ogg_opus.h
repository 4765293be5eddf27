#pragma once
// Opus in Ogg files: one walk over the pages at open indexes every Opus
// packet with its place in the file and on the 48 kHz timeline, so that a
// decoder can seek exactly by decoding from a packet 80 ms before.

#include <cstdint>
#include <string>
#include <vector>

#include "cq/media/mp4_file.h"

namespace cq::media {

class RandomAccessFile {
public:
    explicit RandomAccessFile(const std::string& path);
    bool opened() const { return file_.isOpen(); }
    std::uint64_t size() const { return size_; }
    // Exactly `length` bytes at `offset`; false past the end or on a short
    // read. Small reads are served from a window of the file read ahead, so
    // walking pages and packets in order costs few system calls.
    bool readAt(std::uint64_t offset, void* buffer, std::uint64_t length) const;

private:
    detail::ReadOnlyFile file_;
    std::uint64_t size_ = 0;
    mutable std::vector<std::uint8_t> window_;
    mutable std::uint64_t windowStart_ = 0;
};

// Where a packet's bytes lie: one piece per page it spans.
struct OggPiece {
    std::int64_t offset = 0;
    std::uint32_t length = 0;
};

struct OpusPacketRef {
    std::uint32_t firstPiece = 0;  // into OggOpusIndex::pieces
    std::uint32_t pieceCount = 0;
    std::uint32_t length = 0;
    std::int64_t start = 0;     // first sample on the 48 kHz granule timeline
    std::int32_t duration = 0;  // samples at 48 kHz; 0 for an invalid table of contents
};

struct OggOpusIndex {
    std::int32_t channels = 0;
    std::int32_t preSkip = 0;
    std::int32_t outputGain = 0;  // 1/256 dB
    std::int32_t mappingFamily = 0;
    std::int32_t streams = 0;
    std::int32_t coupledStreams = 0;
    std::vector<std::uint8_t> channelMapping;
    std::vector<OggPiece> pieces;
    std::vector<OpusPacketRef> packets;
    std::int64_t firstAudible = 0;  // the granule sample that is output frame 0
    std::int64_t audibleFrames = 0;
};

// True with the index; false with a reason for an Ogg Opus stream that
// cannot be used; false with no reason when the file holds none.
bool readOggOpusIndex(const RandomAccessFile& file, OggOpusIndex& index, std::string& error);

}  // namespace cq::media
