#include "cq/media/mov_reader.h"

#include "cq/media/mov_writer.h"
#include "tests/cq/media/movie_files.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace cq::media;
using namespace movie_test;

namespace {

class MovReaderTest : public ::testing::Test {
protected:
    ScratchFolder folder{"cq-mov-reader"};
};

TEST_F(MovReaderTest, OurMovieIndexesAlikeWithAndWithoutFastStart) {
    MovIndex plain, fast;
    std::vector<std::uint64_t> writtenOffsets;
    for (bool fastStart : {false, true}) {
        MovVideoDescription d;
        d.codec = "avc1";
        d.width = 1920;
        d.height = 1080;
        d.timeScale = 30000;
        d.hasTimecode = true;
        d.timecodeTimeScale = 30000;
        d.timecodeFrameDuration = 1001;
        MovSoundDescription sound{MovSoundFormat::Sowt16, 48000, 2};
        MovWriter w;
        std::string error;
        const std::string path = folder.path(fastStart ? "fast.mov" : "plain.mov");
        ASSERT_TRUE(w.open(path, d, &sound, error)) << error;
        std::string pcm(1601 * 4, '\1');
        for (int i = 0; i < 12; ++i) {
            std::string frame(50 + 7 * i, char(i));
            ASSERT_TRUE(w.writeCodedFrame(frame.data(), frame.size(), i == 5 ? 2002 : 1001, i % 4 == 0, 0, error));
            ASSERT_TRUE(w.writeSound(pcm.data(), 1601, error));
        }
        writtenOffsets = w.tables().chunkOffsets;
        ASSERT_TRUE(w.finish(fastStart, error)) << error;
        ASSERT_TRUE(readMovIndex(path, fastStart ? fast : plain, error)) << error;
    }
    EXPECT_EQ(plain.codec, "avc1");
    EXPECT_EQ(plain.width, 1920u);
    EXPECT_EQ(plain.height, 1080u);
    EXPECT_EQ(plain.timeScale, 30000u);
    ASSERT_EQ(plain.sizes.size(), 12u);
    EXPECT_EQ(plain.sizes[11], 50u + 77);
    EXPECT_EQ(plain.times[5], 5 * 1001u);
    EXPECT_EQ(plain.times[6], 7 * 1001u);
    EXPECT_EQ(plain.offsets, writtenOffsets);
    EXPECT_EQ(fast.sizes, plain.sizes);
    EXPECT_EQ(fast.times, plain.times);
    std::uint64_t moovSize = u32(readFile(folder.path("fast.mov")), 20);
    for (std::size_t i = 0; i < plain.offsets.size(); ++i) EXPECT_EQ(fast.offsets[i], plain.offsets[i] + moovSize);
}

struct Packet {
    std::uint64_t time, size, offset;
};

// The first video stream's packets as ffprobe reads them, its edit list
// aside (the index gives decode times from 0).
std::vector<Packet> probePackets(const std::string& path) {
    std::istringstream lines(run("ffprobe -v error -ignore_editlist 1 -select_streams v:0 "
                                 "-show_entries packet=dts,size,pos -of csv=p=0 " + path));
    std::vector<Packet> out;
    std::string line;
    while (std::getline(lines, line)) {
        Packet p{};
        if (std::sscanf(line.c_str(), "%lu,%lu,%lu", &p.time, &p.size, &p.offset) == 3) out.push_back(p);
    }
    return out;
}

TEST_F(MovReaderTest, FfmpegMoviesAgreeWithFfprobe) {
    const std::string in = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=24 ";
    const std::string prores = " -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le";
    struct Case {
        const char* file;
        std::string command;
        const char* codec;
        std::uint32_t width, timeScale;
    } cases[] = {
        {"prores.mov", in + "-t 1" + prores, "apcn", 64, 12288},
        // Interleaved with sound, several frames share a chunk.
        {"h264.mp4", in + "-f lavfi -i sine=r=48000 -t 3 -c:v libx264 -g 12 -c:a aac -movflags +faststart",
         "avc1", 64, 12288},
        {"sound-first.mov", "ffmpeg -v error -y -f lavfi -i sine=r=48000 -f lavfi -i testsrc=size=64x48:rate=24 "
         "-t 1 -map 0:a -map 1:v -c:a pcm_s16le" + prores, "apcn", 64, 12288},
        {"two-video.mov", in + "-f lavfi -i testsrc2=size=32x32:rate=30 -t 1 -map 1:v -map 0:v" + prores,
         "apcn", 32, 15360},
        // Its durations pass 32 bits, so the media header is version 1.
        {"version1.mov",
         "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -t 3 -video_track_timescale 1000000000" +
         prores, "apcn", 64, 1000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder.path(c.file);
        run(c.command + " " + path + " 2>/dev/null");
        MovIndex index;
        std::string error;
        ASSERT_TRUE(readMovIndex(path, index, error)) << error;
        EXPECT_EQ(index.codec, c.codec);
        EXPECT_EQ(index.width, c.width);
        EXPECT_EQ(index.timeScale, c.timeScale);
        std::vector<Packet> packets = probePackets(path);
        ASSERT_FALSE(packets.empty());
        ASSERT_EQ(index.sizes.size(), packets.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            ASSERT_EQ(index.offsets[i], packets[i].offset) << i;
            ASSERT_EQ(index.sizes[i], packets[i].size) << i;
            ASSERT_EQ(index.times[i], packets[i].time) << i;
        }
    }
    std::string h264 = readFile(folder.path("h264.mp4"));
    Atom stsc = atomAt(h264, {"moov", "trak", "mdia", "minf", "stbl", "stsc"});
    ASSERT_TRUE(stsc.found);
    EXPECT_GT(u32(h264, stsc.payload + 12), 1u);
}

// Crafted movies: one video track whose sample tables the case gives.
std::string be32(std::uint64_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string be64(std::uint64_t v) { return be32(v >> 32) + be32(v & 0xFFFFFFFF); }
std::string atom(const std::string& type, const std::string& payload) {
    return be32(8 + payload.size()) + type + payload;
}
std::string table(const std::string& type, std::uint32_t count, const std::string& entries) {
    return atom(type, be32(0) + be32(count) + entries);
}
std::string stsz(std::uint32_t sampleSize, std::uint32_t count, const std::string& sizes) {
    return atom("stsz", be32(0) + be32(sampleSize) + be32(count) + sizes);
}
std::string track(const std::string& handler, const std::string& tables) {
    std::string description =
        be32(86) + "apch" + std::string(24, '\0') + std::string("\0\x40\0\x30", 4) + std::string(50, '\0');
    std::string mdhd = atom("mdhd", std::string(12, '\0') + be32(600) + std::string(8, '\0'));
    std::string hdlr = atom("hdlr", be32(0) + "mhlr" + handler + std::string(13, '\0'));
    return atom("trak", atom("mdia", mdhd + hdlr + atom("minf", atom("stbl", table("stsd", 1, description) + tables))));
}
// ftyp, then 4000 bytes of media data from offset 20, then the movie atom.
std::string movieFile(const std::string& moovPayload) {
    return atom("ftyp", "qt  " + be32(0) + "qt  ") + atom("mdat", std::string(3992, 'm')) + atom("moov", moovPayload);
}

TEST_F(MovReaderTest, CraftedTablesGiveShorterIndexesOrMessages) {
    const std::string sizes4 = stsz(0, 4, be32(100) + be32(100) + be32(100) + be32(100));
    const std::string oneChunk = table("stsc", 1, be32(1) + be32(1) + be32(1));
    struct Case {
        const char* name;
        std::string file;
        std::string error;                   // empty: the read succeeds
        std::vector<std::uint64_t> offsets;  // when it succeeds
        std::vector<std::uint64_t> times;
    } cases[] = {
        {"several samples per chunk from co64",
         movieFile(track("vide", stsz(10, 5, "") + table("stsc", 1, be32(1) + be32(4) + be32(1)) +
                                     table("co64", 2, be64(100) + be64(2000)) + table("stts", 1, be32(5) + be32(3)))),
         "", {100, 110, 120, 130, 2000}, {0, 3, 6, 9, 12}},
        {"short time table",
         movieFile(track("vide", sizes4 + oneChunk + table("stco", 4, be32(20) + be32(120) + be32(220) + be32(320)) +
                                     table("stts", 1, be32(2) + be32(10)))),
         "", {20, 120, 220, 320}, {0, 10, 20, 20}},
        {"offset table cut short",
         movieFile(track("vide", sizes4 + oneChunk + table("stco", 10, be32(20) + be32(120)))), "", {20, 120}, {0, 0}},
        {"sizes cut short", movieFile(track("vide", stsz(0, 9, be32(9)) + oneChunk +
                                                        table("stco", 1, be32(20)))),
         "tabella dei campioni vuota", {}, {}},
        {"frames past the end of the file",
         movieFile(track("vide", sizes4 + oneChunk + table("stco", 4, be32(20) + be32(120) + be32(90000) + be32(220)))),
         "", {20, 120}, {0, 0}},
        {"sound only", movieFile(track("soun", sizes4 + oneChunk + table("stco", 1, be32(20)))),
         "nessuna traccia video", {}, {}},
        {"atom of size 0 before the movie", atom("ftyp", "qt  ") + be32(0) + "free" + atom("moov", track("vide", "")),
         "moov non trovato", {}, {}},
        {"movie larger than the file", atom("ftyp", "qt  ") + be32(1u << 30) + "moov" + track("vide", ""),
         "moov non trovato", {}, {}},
        {"64-bit movie size past the file", atom("ftyp", "qt  ") + be32(1) + "moov" + be64(1ull << 62),
         "moov non trovato", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path("crafted.mov");
        writeFile(path, c.file);
        MovIndex index;
        std::string error;
        bool ok = readMovIndex(path, index, error);
        EXPECT_EQ(ok, c.error.empty());
        if (!ok) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_EQ(index.offsets, c.offsets);
        EXPECT_EQ(index.times, c.times);
        EXPECT_EQ(index.codec, "apch");
        EXPECT_EQ(index.width, 64u);
        EXPECT_EQ(index.height, 48u);
        EXPECT_EQ(index.timeScale, 600u);
    }
}

TEST_F(MovReaderTest, HostileCountsAndNestingStayBounded) {
    const std::string path = folder.path("hostile.mov");
    // Four billion one-byte frames, a thousand to a chunk, 2000 chunks at
    // offset 0: each chunk lies in the file, all together would describe
    // far more bytes than it holds.
    std::string offsets;
    for (int i = 0; i < 2000; ++i) offsets += be32(0);
    writeFile(path, movieFile(track("vide", stsz(1, 0xFFFFFFFF, "") +
                                                table("stsc", 1, be32(1) + be32(1000) + be32(1)) +
                                                table("stco", 2000, offsets) +
                                                table("stts", 0xFFFFFFFF, be32(0xFFFFFFFF) + be32(1)))));
    MovIndex index;
    std::string error;
    ASSERT_TRUE(readMovIndex(path, index, error)) << error;
    EXPECT_LE(index.offsets.size(), readFile(path).size());
    EXPECT_EQ(index.times.size(), index.offsets.size());

    // A track buried under a hundred thousand nested atoms is not followed.
    std::string nested = track("vide", stsz(10, 1, "") +
                                           table("stsc", 1, be32(1) + be32(1) + be32(1)) + table("stco", 1, be32(20)));
    EXPECT_TRUE(readMovIndex((writeFile(path, movieFile(nested)), path), index, error)) << error;
    const std::size_t levels = 100000;
    std::string buried;
    for (std::size_t i = 0; i < levels; ++i) buried += be32(8 * (levels - i) + nested.size()) + "minf";
    writeFile(path, movieFile(buried + nested));
    EXPECT_FALSE(readMovIndex(path, index, error));
    EXPECT_EQ(error, "nessuna traccia video");

    EXPECT_FALSE(readMovIndex(folder.path("missing.mov"), index, error));
    EXPECT_EQ(error, "non si apre: " + folder.path("missing.mov"));
}

}  // namespace
