#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cq/media/movie_box.h"
#include "tests/cq/media/media_files.h"

using namespace cq::media;
using namespace cq::media::testing;

namespace {

std::string matrix(int a, int b, int c, int d) {
    auto fixed = [](int v) { return be32(std::uint32_t(v * 65536)); };
    return fixed(a) + fixed(b) + be32(0) + fixed(c) + fixed(d) + be32(0) + be32(0) + be32(0) + be32(0x40000000);
}

std::string tkhd(const std::string& m, int version = 0) {
    return fullBox("tkhd", version, zeros(version == 1 ? 48 : 36) + m + be32(64 << 16) + be32(48 << 16));
}

// A visual sample entry: 78 bytes of fields (depth at 74), then its boxes.
std::string visualEntry(const char* type, unsigned depth, const std::string& children) {
    return box(type, zeros(74) + be16(depth) + be16(0xFFFF) + children);
}

std::string stsd(const std::string& entry) { return fullBox("stsd", 0, be32(1) + entry); }

std::string videoTrak(const std::string& head, const std::string& edits, const std::string& entry,
                      std::uint32_t timeScale = 600) {
    const std::string minf = box("minf", box("stbl", stsd(entry)));
    return box("trak", head + edits + box("mdia", mdhd(timeScale) + hdlr("vide") + minf));
}

std::string movieFile(const std::string& moovPayload) {
    return box("ftyp", "isom" + be32(0) + "isom") + box("moov", moovPayload) + box("mdat", "data");
}

std::string nclx(int p, int t, int m, bool full) {
    return box("colr", "nclx" + be16(p) + be16(t) + be16(m) + std::string(1, full ? char(0x80) : '\0'));
}

int ffprobeTurns(const std::string& path) {
    const std::string out = capture("ffprobe -v error -show_streams -select_streams v " + path);
    const std::size_t at = out.find("rotation=");
    const int rotation = at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 9);
    return ((-rotation / 90) % 4 + 4) % 4;
}

}  // namespace

TEST(MovieBox, TurnsEditStartAndCodings) {
    ScratchDir dir;
    struct Turn {
        int a, b, c, d, turns;
    };
    for (const Turn& t : {Turn{1, 0, 0, 1, 0}, Turn{0, 1, -1, 0, 1}, Turn{-1, 0, 0, -1, 2}, Turn{0, -1, 1, 0, 3}}) {
        const std::string entry = visualEntry("avc1", 24, box("avcC", std::string("\x01\x6e\x00\x1f", 4)));
        const std::string path = dir.write(
            "turn.mov", movieFile(mvhd(600) + videoTrak(tkhd(matrix(t.a, t.b, t.c, t.d)),
                                                        edts({{100, -1}, {600, 20}}), entry)));
        ColourTags tags;
        ASSERT_TRUE(readColourTags(path, tags));
        EXPECT_EQ(tags.quarterTurns, t.turns);
        EXPECT_TRUE(tags.videoFound);
        EXPECT_EQ(tags.codec, "avc1");
        EXPECT_EQ(tags.depth, 24u);
        EXPECT_EQ(tags.bitDepth, 10);  // avcC profile 110
        EXPECT_EQ(tags.timeScale, 600);
        EXPECT_DOUBLE_EQ(tags.startSeconds, 20.0 / 600.0);  // the empty edit is passed over
        EXPECT_FALSE(tags.hasColr);
        EXPECT_EQ(tags.primaries, 2);
    }

    // Version 1 headers: 64-bit edit entries, the matrix 12 bytes later.
    const std::string entry = visualEntry("hvc1", 24, box("hvcC", zeros(17) + "\x02" + zeros(5)) +
                                                          box("colr", "nclc" + be16(1) + be16(1) + be16(1)) +
                                                          nclx(9, 16, 9, true));
    const std::string path = dir.write(
        "v1.mp4", movieFile(mvhd(600) + videoTrak(tkhd(matrix(0, 1, -1, 0), 1),
                                                  edts({{100, -1}, {600, 5000000000}}, 1), entry, 1000)));
    ColourTags tags;
    ASSERT_TRUE(readColourTags(path, tags));
    EXPECT_EQ(tags.quarterTurns, 1);
    EXPECT_DOUBLE_EQ(tags.startSeconds, 5000000.0);
    EXPECT_EQ(tags.bitDepth, 10);  // bitDepthLumaMinus8 2
    EXPECT_TRUE(tags.hasColr);     // the later nclx overrides the nclc
    EXPECT_EQ(tags.primaries, 9);
    EXPECT_EQ(tags.transfer, 16);
    EXPECT_EQ(tags.matrix, 9);
    EXPECT_TRUE(tags.fullRange);

    const std::string prores = visualEntry("apch", 32, box("colr", "nclc" + be16(1) + be16(1) + be16(6)));
    ASSERT_TRUE(readColourTags(dir.write("p.mov", movieFile(videoTrak(tkhd(matrix(1, 0, 0, 1)), "", prores))), tags));
    EXPECT_EQ(tags.bitDepth, 10);
    EXPECT_EQ(tags.depth, 32u);
    EXPECT_EQ(tags.matrix, 6);
    EXPECT_FALSE(tags.fullRange);
}

TEST(MovieBox, TracksThatAreMissingOrRefused) {
    ScratchDir dir;
    ColourTags tags;
    // No picture track: a sound track only.
    const std::string sound = box("trak", tkhd(matrix(1, 0, 0, 1)) + box("mdia", mdhd(48000) + hdlr("soun")));
    EXPECT_FALSE(readColourTags(dir.write("s.mp4", movieFile(sound)), tags));
    EXPECT_FALSE(tags.videoFound);
    // A picture track without minf.
    const std::string bare = box("trak", tkhd(matrix(1, 0, 0, 1)) + box("mdia", mdhd(600) + hdlr("vide")));
    EXPECT_TRUE(readColourTags(dir.write("b.mp4", movieFile(sound + bare)), tags));
    EXPECT_TRUE(tags.videoFound);
    EXPECT_EQ(tags.codec, "");
    EXPECT_EQ(tags.timeScale, 600);

    const std::string good = movieFile(videoTrak(tkhd(matrix(1, 0, 0, 1)), "", visualEntry("avc1", 24, "")));
    EXPECT_FALSE(readColourTags(dir.write("m.mkv", good), tags));
    EXPECT_TRUE(readColourTags(dir.write("m.3GP", good), tags));
    EXPECT_FALSE(readColourTags(dir.file("missing.mp4"), tags));
    // A FIFO named like a movie is refused at once, not waited on.
    const std::string fifo = dir.file("fifo.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(readColourTags(fifo, tags));
    std::int64_t mediaTime = 0;
    int timeScale = 0;
    EXPECT_FALSE(soundTrackStart(fifo, 0, mediaTime, timeScale));
    // A box that claims more than the file holds ends the walk; one after
    // the movie box does not matter.
    EXPECT_TRUE(readColourTags(dir.write("cut.mp4", good.substr(0, good.size() - 3)), tags));
    const std::string noData = good.substr(0, good.size() - 12);
    EXPECT_FALSE(readColourTags(dir.write("cut.mp4", noData.substr(0, noData.size() - 1)), tags));
}

TEST(MovieBox, MovieBoxLimitIs64MiB) {
    ScratchDir dir;
    const std::string trak = videoTrak(tkhd(matrix(0, 1, -1, 0)), "", visualEntry("avc1", 24, ""));
    for (std::uint64_t extra : {0, 1}) {
        // The free box's zeros come from growing the file, not from memory.
        const std::uint64_t payload = kMovieBoxLimit + extra;
        const std::uint64_t pad = payload - trak.size() - 8;
        const std::string head = box("ftyp", "isom") + be32(std::uint32_t(payload + 8)) + "moov" + trak +
                                 be32(std::uint32_t(pad + 8)) + "free";
        const std::string path = dir.write("big.mp4", head);
        std::filesystem::resize_file(path, head.size() + pad);
        std::vector<std::uint8_t> moov;
        ColourTags tags;
        EXPECT_EQ(readMovieBox(path, moov), extra == 0);
        EXPECT_EQ(moov.size(), extra == 0 ? kMovieBoxLimit : 0);
        EXPECT_EQ(readColourTags(path, tags), extra == 0);
        EXPECT_EQ(tags.quarterTurns, extra == 0 ? 1 : 0);
    }
    std::vector<std::uint8_t> moov;
    EXPECT_FALSE(readMovieBox(moov, dir.write("empty.mp4", box("moov", ""))));
}

TEST(MovieBox, ShortBoxesAreNeverReadPastTheirEnd) {
    // Each short box is followed by bytes that would give a result if read.
    ScratchDir dir;
    const std::string shortColr = box("colr", "nclx" + be16(9) + be16(16)) + box("xxxx", be16(9) + be16(1));
    const std::string shortHvcc = box("hvcC", zeros(17) + "\x02" + zeros(4)) + box("yyyy", "");
    const std::string entry = visualEntry("hvc1", 24, shortColr + shortHvcc);
    // The tkhd is one byte short of its matrix; a free box's bytes follow.
    const std::string head = fullBox("tkhd", 0, zeros(36) + matrix(0, 1, -1, 0).substr(0, 35)) +
                             box("free", matrix(0, 1, -1, 0));
    const std::string path = dir.write("short.mp4", movieFile(videoTrak(head, "", entry)));
    ColourTags tags;
    ASSERT_TRUE(readColourTags(path, tags));
    EXPECT_EQ(tags.quarterTurns, 0);
    EXPECT_FALSE(tags.hasColr);
    EXPECT_EQ(tags.primaries, 2);
    EXPECT_EQ(tags.bitDepth, 0);
    EXPECT_EQ(tags.codec, "hvc1");

    // listBoxes stops at a box that runs past the range, and a range past
    // the bytes is cut to them.
    const std::string b = box("aaaa", "12") + box("bbbb", "345") + be32(100) + "cccc";
    const std::vector<std::uint8_t> bytes(b.begin(), b.end());
    std::vector<Box> list = listBoxes(bytes, 0, 1000);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].type, "bbbb");
    EXPECT_EQ(list[1].payloadStart, 18u);
    EXPECT_EQ(list[1].end, 21u);
    EXPECT_EQ(listBoxes(bytes, 0, 17).size(), 1u);
    const std::string wide = be32(1) + "wide" + be64(0xFFFFFFFFFFFFFFF0ull);
    EXPECT_TRUE(listBoxes(std::vector<std::uint8_t>(wide.begin(), wide.end()), 0, wide.size()).empty());
    const std::string rest = be32(0) + "rest" + "abc";
    list = listBoxes(std::vector<std::uint8_t>(rest.begin(), rest.end()), 0, rest.size());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].end, rest.size());
}

TEST(MovieBox, FfmpegMadeMovies) {
    ScratchDir dir;
    const std::string src = "-f lavfi -i testsrc=size=64x48:rate=10 -t 0.3 ";
    const std::string plain = dir.file("plain.mp4");
    ASSERT_TRUE(ffmpeg(src + "-c:v libx264 -pix_fmt yuv420p " + plain));
    ColourTags tags;
    ASSERT_TRUE(readColourTags(plain, tags));
    EXPECT_EQ(tags.codec, "avc1");
    EXPECT_EQ(tags.bitDepth, 8);
    EXPECT_EQ(tags.quarterTurns, 0);

    // Turns through the display matrix that stream copy writes.
    for (int rotate : {90, 180, 270}) {
        const std::string turned = dir.file("r" + std::to_string(rotate) + ".mp4");
        ASSERT_TRUE(ffmpeg("-i " + plain + " -c copy -metadata:s:v:0 rotate=" + std::to_string(rotate) + " " + turned));
        ASSERT_TRUE(readColourTags(turned, tags));
        EXPECT_EQ(tags.quarterTurns, ffprobeTurns(turned)) << rotate;
        EXPECT_NE(tags.quarterTurns, 0) << rotate;
    }

    const std::string hdr = dir.file("hdr.mp4");
    ASSERT_TRUE(ffmpeg(src + "-c:v libx265 -x265-params log-level=error -pix_fmt yuv420p10le -color_primaries bt2020 "
                             "-color_trc smpte2084 -colorspace bt2020nc -color_range pc " + hdr));
    ASSERT_TRUE(readColourTags(hdr, tags));
    EXPECT_TRUE(tags.codec == "hev1" || tags.codec == "hvc1") << tags.codec;
    EXPECT_EQ(tags.bitDepth, 10);
    EXPECT_TRUE(tags.hasColr);
    EXPECT_EQ(tags.primaries, 9);
    EXPECT_EQ(tags.transfer, 16);
    EXPECT_EQ(tags.matrix, 9);
    EXPECT_TRUE(tags.fullRange);
    EXPECT_EQ(primariesName(tags.primaries), "ITU_R_2020");
    EXPECT_EQ(transferName(tags.transfer), "SMPTE_ST_2084_PQ");

    const std::string high10 = dir.file("high10.mov");
    ASSERT_TRUE(ffmpeg(src + "-c:v libx264 -pix_fmt yuv420p10le -color_primaries bt709 -color_trc bt709 "
                             "-colorspace bt709 " + high10));
    ASSERT_TRUE(readColourTags(high10, tags));
    EXPECT_EQ(tags.bitDepth, 10);  // profile 110
    EXPECT_TRUE(tags.hasColr);     // QuickTime's nclc
    EXPECT_EQ(tags.primaries, 1);
    EXPECT_EQ(tags.transfer, 1);
    EXPECT_EQ(tags.matrix, 1);
    EXPECT_FALSE(tags.fullRange);

    // AAC's priming and Opus's pre-skip are edit starts of sound tracks.
    const std::string aac = dir.file("aac.m4a");
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=d=0.5:sample_rate=44100 -c:a aac -f mp4 " + aac));
    std::int64_t mediaTime = -1;
    int timeScale = -1;
    EXPECT_TRUE(soundTrackStart(aac, 0, mediaTime, timeScale));
    EXPECT_EQ(mediaTime, 1024);
    EXPECT_EQ(timeScale, 44100);
    EXPECT_FALSE(soundTrackStart(aac, 1, mediaTime, timeScale));
    EXPECT_FALSE(soundTrackStart(plain, 0, mediaTime, timeScale));
    EXPECT_FALSE(readColourTags(aac, tags));  // .m4a is not read for pictures, nor has it one
}

TEST(MovieBox, ColourCodeNames) {
    EXPECT_EQ(matrixName(6), "ITU_R_601_4");
    EXPECT_EQ(matrixName(10), "ITU_R_2020");
    EXPECT_EQ(matrixName(4), "");
    EXPECT_EQ(primariesName(5), "EBU_3213");
    EXPECT_EQ(primariesName(22), "EBU_3213");
    EXPECT_EQ(primariesName(12), "P3_D65");
    EXPECT_EQ(transferName(6), "ITU_R_709_2");
    EXPECT_EQ(transferName(18), "ITU_R_2100_HLG");
    EXPECT_EQ(transferName(9), "");
    EXPECT_EQ(proResBitDepth("ap4x"), 12);
    EXPECT_EQ(proResBitDepth("apco"), 10);
    EXPECT_EQ(proResBitDepth("avc1"), 0);
}
