#pragma once
// Sample index of the first video track of a QuickTime or MP4 file: where
// each frame lies, how large it is and when it is decoded. Only the movie
// atom is read; the media data is never touched.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cq::media {

struct MovIndex {
    std::string codec;  // four characters of the first sample description
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t timeScale = 0;
    std::vector<std::uint64_t> offsets;  // decode order
    std::vector<std::uint32_t> sizes;
    std::vector<std::uint64_t> times;    // in timeScale units, from 0
};

struct MovTrackInfo {
    bool isVideo = false;
    std::string codec;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t timeScale = 0;
    std::uint32_t sampleSize = 0;
    std::uint32_t sampleCount = 0;
    // The per-sample sizes (when sampleSize is 0) and the chunk offsets stay
    // where they are in the movie atom's bytes, which outlive the record.
    const std::uint8_t* sizeTable = nullptr;
    std::size_t sizeCount = 0;
    const std::uint8_t* offsetTable = nullptr;
    std::size_t offsetCount = 0;
    bool wideOffsets = false;  // "co64"
    std::uint32_t sampleSizeAt(std::size_t i) const;
    std::uint64_t chunkOffset(std::size_t i) const;
    struct ChunkRun {
        std::uint32_t firstChunk, samplesPerChunk, descriptionId;
    };
    std::vector<ChunkRun> chunkRuns;
    struct TimeRun {
        std::uint32_t count, delta;
    };
    std::vector<TimeRun> timeRuns;
};

bool readMovIndex(const std::string& path, MovIndex& index, std::string& error);

// Reads the payload of the top-level "moov" atom; false when there is none,
// when an atom before it has a size that cannot be walked, or when it claims
// more bytes than the file holds.
bool findMovieAtom(std::FILE* file, std::vector<std::uint8_t>& payload);

// Walks the atoms of [begin, end); tracks whose handler is video are
// appended to `videoTracks`. Nesting deeper than 32 levels is not followed.
void parseMovAtoms(const std::uint8_t* begin, const std::uint8_t* end, MovTrackInfo& current,
                   std::vector<MovTrackInfo>& videoTracks, int depth = 0);

}  // namespace cq::media
