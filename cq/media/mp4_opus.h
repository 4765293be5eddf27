#pragma once
// Opus sound in MPEG-4 and QuickTime files, decoded by us: the movie box's
// sample tables give every packet's place, size and start time, and libopus
// decodes them into planar floats at 48 kHz with the pre-skip or edit list,
// the output gain and a pre-roll on seeks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cq/media/mp4_file.h"

struct OpusMSDecoder;

namespace cq::media {

struct Mp4Box {
    std::uint32_t type = 0;  // four characters, big-endian
    std::uint64_t payloadStart = 0;
    std::uint64_t payloadEnd = 0;
};

// A read-only view of a movie box's payload. A read that does not fit
// answers 0 and clears the ok flag for good.
class Mp4Bytes {
public:
    Mp4Bytes(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    std::uint64_t size() const { return size_; }
    std::uint8_t u8(std::uint64_t at);
    std::uint16_t u16(std::uint64_t at) { return std::uint16_t(value(at, 2)); }
    std::uint32_t u32(std::uint64_t at) { return std::uint32_t(value(at, 4)); }
    std::uint64_t u64(std::uint64_t at) { return value(at, 8); }
    // A big-endian value of 1 to 8 bytes.
    std::uint64_t value(std::uint64_t at, int bytes);
    std::uint8_t version(const Mp4Box& box) { return u8(box.payloadStart); }
    // The boxes one after another in [start, end); false when the range
    // does not parse as boxes.
    bool boxes(std::uint64_t start, std::uint64_t end, std::vector<Mp4Box>& out);

private:
    const std::uint8_t* data_;
    std::uint64_t size_;
    bool ok_ = true;
};

struct Mp4OpusTrack {
    std::int32_t channels = 0;
    std::int32_t preSkip = 0;          // samples at 48 kHz
    std::int32_t inputSampleRate = 0;  // kept, not used for decoding
    std::int32_t outputGain = 0;       // Q7.8 dB
    std::int32_t mappingFamily = 0;
    std::int32_t streamCount = 0;
    std::int32_t coupledCount = 0;
    std::vector<std::uint8_t> channelMapping;
    std::uint32_t mediaTimeScale = 0;
    std::vector<std::int64_t> packetOffsets;
    std::vector<std::uint32_t> packetSizes;
    // Start of each packet at 48 kHz, and one more entry: the track's end.
    std::vector<std::int64_t> packetStarts;
    std::uint32_t packetDuration = 0;  // the most common one, at 48 kHz
    std::int64_t startTrim = 0;        // samples skipped before the first delivered one
    std::int64_t outputLength = 0;     // samples delivered after the trim
    bool editListUsed = false;
};

bool isMp4Extension(const std::string& path);
// True when an Opus sound track was read; false with an empty error when
// the file holds none (or is no MPEG-4 file), with a reason when the track
// is there but cannot be decoded.
bool readMp4OpusTrack(const std::string& path, Mp4OpusTrack& track, std::string& error);
bool loadMovieBox(int fd, std::vector<std::uint8_t>& bytes, std::string& error);
// False with an empty error for a track that is not Opus sound. Every table
// is bounded by the file's size.
bool parseOpusTrack(Mp4Bytes& view, const Mp4Box& trak, std::uint32_t movieTimeScale, std::uint64_t fileSize,
                    Mp4OpusTrack& track, std::string& error);
std::string opusInMp4Message(const std::string& path, const std::string& reason);
// Null with the reason when libopus does not take the track's layout.
OpusMSDecoder* makeOpusDecoder(const Mp4OpusTrack& track, std::string& error);

class Mp4OpusReader {
public:
    // Open at output position 0; throws dravkit::AudioFileError.
    Mp4OpusReader(const std::string& path, Mp4OpusTrack track);
    ~Mp4OpusReader();
    Mp4OpusReader(const Mp4OpusReader&) = delete;
    Mp4OpusReader& operator=(const Mp4OpusReader&) = delete;

    // Up to `want` samples into each channel's buffer; 0 at the end.
    // Throws dravkit::AudioFileError.
    std::int64_t read(float* const* channels, std::int64_t want);
    // Clamps the position to the output and answers the start of the packet
    // decoding resumes from (80 ms before it, for the decoder to settle).
    std::int64_t seek(std::int64_t position);
    bool decodeNextPacket();
    std::int64_t seekToPacket(std::size_t index);

    const Mp4OpusTrack& track() const { return track_; }
    std::int64_t outputLength() const { return track_.outputLength; }

private:
    // Packets with a size, a place and a start: all of them for a parsed
    // track, and never more than its lists hold for one made otherwise.
    std::size_t packetCount() const {
        return std::min({track_.packetSizes.size(), track_.packetOffsets.size(),
                         track_.packetStarts.empty() ? 0 : track_.packetStarts.size() - 1});
    }

    std::string path_;
    Mp4OpusTrack track_;
    detail::ReadOnlyFile file_;
    OpusMSDecoder* decoder_ = nullptr;
    std::vector<float> scratch_;  // one largest packet, interleaved
    std::size_t nextPacket_ = 0;
    bool ended_ = false;
    std::vector<std::uint8_t> packet_;
    std::vector<std::vector<float>> decoded_;  // per channel
    std::size_t readOffset_ = 0;
    std::int64_t firstSample_ = 0;   // position of decoded_[c][0]
    std::int64_t decodedEnd_ = 0;    // position after the last decoded packet
    std::int64_t outputPosition_ = 0;
    float gain_ = 1.0f;
};

}  // namespace cq::media
