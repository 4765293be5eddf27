#pragma once
// Test media: movies made with the ffmpeg command line, and MPEG-4 boxes
// built byte by byte.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/dravkit/scratch.h"

namespace cq::media::testing {

// Runs an ffmpeg (or ffprobe) command line quietly; true when it succeeded.
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool ffmpeg(const std::string& arguments) { return run("ffmpeg -nostdin -v error -y " + arguments); }

// What a command wrote to its standard output.
inline std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

inline std::string be16(unsigned v) { return {char(v >> 8), char(v)}; }
inline std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string be64(std::uint64_t v) { return be32(std::uint32_t(v >> 32)) + be32(std::uint32_t(v)); }
inline std::string zeros(std::size_t n) { return std::string(n, '\0'); }

inline std::string box(const char* type, const std::string& payload) {
    return be32(std::uint32_t(8 + payload.size())) + type + payload;
}
inline std::string fullBox(const char* type, int version, const std::string& payload) {
    return box(type, std::string(1, char(version)) + zeros(3) + payload);
}
inline std::string boxes(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += p;
    return out;
}

inline std::string hdlr(const char* handler) { return fullBox("hdlr", 0, be32(0) + handler + zeros(12) + '\0'); }
inline std::string mdhd(std::uint32_t timeScale) {
    return fullBox("mdhd", 0, be32(0) + be32(0) + be32(timeScale) + be32(0) + be16(0) + be16(0));
}
inline std::string mvhd(std::uint32_t timeScale) {
    return fullBox("mvhd", 0, be32(0) + be32(0) + be32(timeScale) + be32(0) + zeros(80));
}
// An edit list of (segment duration, media time) entries, version 0 or 1.
inline std::string edts(std::initializer_list<std::pair<std::uint64_t, std::int64_t>> edits, int version = 0) {
    std::string entries;
    for (const auto& [duration, time] : edits)
        entries += version == 1 ? be64(duration) + be64(std::uint64_t(time)) + be32(0x10000)
                                : be32(std::uint32_t(duration)) + be32(std::uint32_t(std::int32_t(time))) + be32(0x10000);
    return box("edts", fullBox("elst", version, be32(std::uint32_t(edits.size())) + entries));
}

}  // namespace cq::media::testing
