#pragma once
// ProRes test frames made with the ffmpeg command line at test time, and
// FFmpeg's own decode of them as the reference.

#include <cstdint>
#include <cstdio>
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

// What a command prints on its standard output.
inline std::string capture(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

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

namespace prores_test {

// A minimal QuickTime movie around ProRes frames, for FFmpeg to read ours:
// one video track, all frames in one chunk, 25 frames a second.
class Atom {
public:
    explicit Atom(const char* type) { bytes_.assign({0, 0, 0, 0, uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])}); }
    Atom& u8(uint32_t v) { bytes_.push_back(uint8_t(v)); return *this; }
    Atom& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Atom& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Atom& text(const char* t) { for (; *t; ++t) u8(uint8_t(*t)); return *this; }
    Atom& zeros(int n) { bytes_.insert(bytes_.end(), size_t(n), 0); return *this; }
    Atom& matrix() { return u32(0x10000).u32(0).u32(0).u32(0).u32(0x10000).u32(0).u32(0).u32(0).u32(0x40000000); }
    Atom& add(const Atom& child) { bytes_.insert(bytes_.end(), child.bytes_.begin(), child.bytes_.end()); return *this; }
    Bytes finish() const {
        Bytes b = bytes_;
        uint32_t n = uint32_t(b.size());
        b[0] = uint8_t(n >> 24), b[1] = uint8_t(n >> 16), b[2] = uint8_t(n >> 8), b[3] = uint8_t(n);
        return b;
    }
    operator Bytes() const { return finish(); }
    Atom& add(const Bytes& child) { bytes_.insert(bytes_.end(), child.begin(), child.end()); return *this; }

private:
    Bytes bytes_;
};

inline bool writeMovie(const std::string& path, const std::vector<Bytes>& frames, const char* fourcc, int width,
                       int height) {
    const uint32_t n = uint32_t(frames.size());
    Bytes ftyp = Atom("ftyp").text("qt  ").u32(0x200).text("qt  ");
    Atom mdat("mdat");
    for (const Bytes& f : frames) mdat.add(f);
    const uint32_t firstFrame = uint32_t(ftyp.size()) + 8;
    Atom stsz("stsz");
    stsz.u32(0).u32(0).u32(n);
    for (const Bytes& f : frames) stsz.u32(uint32_t(f.size()));
    Bytes stsdEntry = Atom(fourcc).zeros(6).u16(1).u16(0).u16(0).text("cqts").u32(512).u32(512).u16(uint32_t(width))
                          .u16(uint32_t(height)).u32(72 << 16).u32(72 << 16).u32(0).u16(1).zeros(32).u16(24).u16(0xffff);
    Bytes stbl = Atom("stbl")
                     .add(Atom("stsd").u32(0).u32(1).add(stsdEntry).finish())
                     .add(Atom("stts").u32(0).u32(1).u32(n).u32(1).finish())
                     .add(Atom("stsc").u32(0).u32(1).u32(1).u32(n).u32(1).finish())
                     .add(stsz.finish())
                     .add(Atom("stco").u32(0).u32(1).u32(firstFrame).finish());
    Bytes minf = Atom("minf")
                     .add(Atom("vmhd").u32(1).u16(0).zeros(6).finish())
                     .add(Atom("dinf").add(Atom("dref").u32(0).u32(1).add(Atom("alis").u32(1).finish()).finish()).finish())
                     .add(stbl);
    Bytes mdia = Atom("mdia")
                     .add(Atom("mdhd").u32(0).u32(0).u32(0).u32(25).u32(n).u16(0).u16(0).finish())
                     .add(Atom("hdlr").u32(0).text("mhlrvide").u32(0).u32(0).u32(0).u8(0).finish())
                     .add(minf);
    Bytes trak = Atom("trak")
                     .add(Atom("tkhd").u32(0xf).u32(0).u32(0).u32(1).u32(0).u32(n).zeros(8).u16(0).u16(0).u16(0).u16(0)
                              .matrix().u32(uint32_t(width) << 16).u32(uint32_t(height) << 16).finish())
                     .add(mdia);
    Bytes moov = Atom("moov")
                     .add(Atom("mvhd").u32(0).u32(0).u32(0).u32(25).u32(n).u32(0x10000).u16(0x100).zeros(10).matrix()
                              .zeros(24).u32(2).finish())
                     .add(trak);
    std::ofstream out(path, std::ios::binary);
    for (const Bytes* b : {&ftyp}) out.write(reinterpret_cast<const char*>(b->data()), long(b->size()));
    Bytes m = mdat.finish();
    out.write(reinterpret_cast<const char*>(m.data()), long(m.size()));
    out.write(reinterpret_cast<const char*>(moov.data()), long(moov.size()));
    return bool(out);
}

}  // namespace prores_test
