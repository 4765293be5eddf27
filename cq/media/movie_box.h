#pragma once
// Facts of a QuickTime or MP4 movie read straight from its `moov` box: how
// its picture turns upright, its colour tags, bit depth, coding and where
// its edit list starts. All numbers in the boxes are big-endian.

#include <cstdint>
#include <string>
#include <vector>

namespace cq::media {

struct Box {
    std::string type;
    std::uint64_t payloadStart = 0;  // first byte after the header
    std::uint64_t end = 0;           // one past the box
};

struct ColourTags {
    bool videoFound = false;
    int quarterTurns = 0;  // clockwise quarter turns that make the picture upright
    std::string codec;     // the first sample entry's type ("avc1", "hvc1", "apch"…)
    bool hasColr = false;  // an nclx or nclc colour box was read
    // ISO/IEC 23091-2 codes; 2 is unspecified.
    int primaries = 2;
    int transfer = 2;
    int matrix = 2;
    bool fullRange = false;
    int bitDepth = 0;        // bits per sample of the coding; 0 when unknown
    unsigned depth = 0;      // the sample entry's depth field (24 colour, 32 with alpha)
    int timeScale = 0;       // of the track's media
    double startSeconds = 0; // media time at which the first edit starts
};

// The largest movie box read here.
inline constexpr std::uint64_t kMovieBoxLimit = 64ull << 20;

// The payload of the file's top-level `moov` box (1 byte to 64 MiB).
bool readMovieBox(const std::string& path, std::vector<std::uint8_t>& payload);
bool readMovieBox(std::vector<std::uint8_t>& payload, const std::string& path);
// The boxes that follow one another in [begin, limit) of the bytes; the list
// stops at the first box that does not fit.
std::vector<Box> listBoxes(const std::vector<std::uint8_t>& bytes, std::uint64_t begin, std::uint64_t limit);
// True when a picture track was found (mov, mp4, m4v, qt and 3gp only).
bool readColourTags(const std::string& path, ColourTags& tags);
// The media time of the first non-empty edit of the n-th sound track
// (counted from 0); true when it is greater than 0.
bool soundTrackStart(const std::string& path, int n, std::int64_t& mediaTime, int& timeScale);

int proResBitDepth(const std::string& code);
std::string matrixName(int code);
std::string primariesName(int code);
std::string transferName(int code);

}  // namespace cq::media
