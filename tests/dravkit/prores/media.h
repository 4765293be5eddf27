#pragma once
// ProRes test frames made with the ffmpeg command line at test time, and
// FFmpeg's own decode of them as the reference.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../scratch.h"

namespace prores_test {

using Bytes = std::vector<uint8_t>;

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The frames of a "-f data" dump, each starting with its frame_size.
inline std::vector<Bytes> splitFrames(const Bytes& data) {
    std::vector<Bytes> frames;
    size_t at = 0;
    while (at + 8 <= data.size()) {
        uint32_t size = be32(data.data() + at);
        if (size < 8 || at + size > data.size()) break;
        frames.emplace_back(data.begin() + long(at), data.begin() + long(at + size));
        at += size;
    }
    return frames;
}

// A movie made by `ffmpegArgs` (everything between the inputs and the output
// name), its frames and FFmpeg's decode of them as raw planes of `pixFmt`.
struct Clip {
    std::vector<Bytes> frames;
    Bytes reference;  // all frames' planes back to back
    bool ok = false;
};

inline Clip makeClip(const ScratchDir& dir, const std::string& source, const std::string& ffmpegArgs,
                     const std::string& pixFmt) {
    Clip clip;
    std::string mov = dir.file("clip.mov"), raw = dir.file("clip.bin"), yuv = dir.file("clip.yuv");
    if (!run("ffmpeg -nostdin -y -v error " + source + " " + ffmpegArgs + " " + mov)) return clip;
    if (!run("ffmpeg -nostdin -y -v error -i " + mov + " -map 0:v -c:v copy -f data " + raw +
             " -map 0:v -f rawvideo -pix_fmt " + pixFmt + " " + yuv))
        return clip;
    clip.frames = splitFrames(readFile(raw));
    clip.reference = readFile(yuv);
    clip.ok = !clip.frames.empty();
    return clip;
}

// Offsets within a progressive frame: the slice table and slice n's start.
struct SliceLocation {
    size_t offset = 0;
    size_t size = 0;
};
inline SliceLocation locateSlice(const Bytes& frame, int n) {
    size_t picture = 8 + be16(frame.data() + 8);
    size_t headerSize = frame[picture] >> 3;
    size_t count = be16(frame.data() + picture + 5);
    size_t at = picture + headerSize + 2 * count;
    for (int i = 0; i < n; ++i) at += be16(frame.data() + picture + headerSize + 2 * size_t(i));
    return {at, be16(frame.data() + picture + headerSize + 2 * size_t(n))};
}

}  // namespace prores_test
