#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "cq/media/audio_decoder.h"
#include "cq/media/sound_track.h"
#include "tests/cq/media/sound_files.h"

using namespace cq::media;
using namespace cq::media::testing;
using namespace std::string_literals;

namespace {

// A sound sample description of version 0 or 1 (16.16 rate) with its
// extension boxes.
std::string description(const char* type, int version, unsigned channels, unsigned bits, std::uint32_t rate,
                        const std::string& extensions = "") {
    std::string p = zeros(6) + be16(1) + be16(unsigned(version)) + be16(0) + be32(0) + be16(channels) + be16(bits) +
                    be16(0) + be16(0) + be32(rate << 16);
    if (version == 1) p += zeros(16);
    return box(type, p + extensions);
}
// Version 2: a 64-bit float rate and format flags (1 float, 2 big-endian,
// 4 signed integer).
std::string description2(const char* type, unsigned channels, unsigned bits, double rate, std::uint32_t flags) {
    std::uint64_t r;
    std::memcpy(&r, &rate, 8);
    return box(type, zeros(6) + be16(1) + be16(2) + be16(0) + be32(0) + be16(3) + be16(16) + be16(0xFFFE) + be16(0) +
                         be32(0x10000) + be32(72) + be64(r) + be32(channels) + be32(0x7F000000) + be32(bits) +
                         be32(flags) + be32(bits / 8 * channels) + be32(1));
}

std::string stco(std::initializer_list<std::uint32_t> offsets) {
    std::string t;
    for (std::uint32_t o : offsets) t += be32(o);
    return fullBox("stco", 0, be32(std::uint32_t(offsets.size())) + t);
}
std::string stsc(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> runs) {
    std::string t;
    for (const auto& [firstChunk, perChunk] : runs) t += be32(firstChunk) + be32(perChunk) + be32(1);
    return fullBox("stsc", 0, be32(std::uint32_t(runs.size())) + t);
}
std::string stsz(std::uint32_t count) { return fullBox("stsz", 0, be32(1) + be32(count)); }

// Where the sample data of `movie` begins in its file.
constexpr std::uint32_t kData = 28;

// A movie of one sound track (after a picture track when asked): the data
// in an mdat box at kData, the movie box last.
std::string movie(const std::string& sampleDescription, const std::string& tables, const std::string& data,
                  bool pictureFirst = false) {
    auto trak = [](const char* handler, const std::string& stbl) {
        return box("trak", box("mdia", mdhd(48000) + hdlr(handler) + box("minf", box("stbl", stbl))));
    };
    const std::string sound = trak("soun", fullBox("stsd", 0, be32(1) + sampleDescription) + tables);
    const std::string picture = trak("vide", fullBox("stsd", 0, be32(0)));
    return box("ftyp", "qt  " + be32(0) + "qt  ") + box("mdat", data) +
           box("moov", mvhd(1000) + (pictureFirst ? picture : "") + sound);
}

// One frame of each chunk's worth, 16-bit mono "sowt" in three chunks of
// 2, 3 and 1 frames with gaps between them.
std::string threeChunks() {
    const std::string data = le16(100) + le16(200) + "gap" + le16(300) + le16(400) + le16(500) + "gap!" + le16(600);
    return movie(description("sowt", 0, 1, 16, 48000),
                 stco({kData, kData + 7, kData + 17}) + stsc({{1, 2}, {2, 3}, {3, 1}}) + stsz(6), data);
}

}  // namespace

TEST(SoundTrack, DescriptionsAcceptedAndRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::string box;
        bool accepted;
        int bits;
        bool bigEndian;
        bool floatSamples;
    } cases[] = {
        {"sowt saying 24 bits is 16-bit little-endian", description("sowt", 0, 2, 24, 48000), true, 16, false, false},
        {"twos of 8 bits", description("twos", 0, 1, 8, 8000), true, 8, true, false},
        {"twos of 12 bits is 16", description("twos", 1, 1, 12, 8000), true, 16, true, false},
        {"in24 is big-endian", description("in24", 0, 2, 16, 48000), true, 24, true, false},
        {"in24 with enda 1 in a wave box is little-endian",
         description("in24", 1, 2, 16, 48000, box("wave", box("frma", "in24") + box("enda", be16(1)))), true, 24, false,
         false},
        {"fl64", description("fl64", 0, 1, 16, 48000), true, 64, true, true},
        {"lpcm float in version 2", description2("lpcm", 2, 32, 96000, 1 | 2), true, 32, true, true},
        {"lpcm in version 0", description("lpcm", 0, 2, 16, 48000), false, 16, true, false},
        {"65 channels", description("sowt", 0, 65, 16, 48000), false, 16, false, false},
        {"a rate of 0", description("sowt", 0, 2, 16, 0), false, 16, false, false},
        {"12 bits", description2("lpcm", 2, 12, 48000, 4), false, 12, false, false},
        {"an infinite rate", description2("lpcm", 2, 16, inf, 4), false, 16, false, false},
        {"a rate below 1 Hz", description2("lpcm", 2, 16, 1e-300, 4), false, 16, false, false},
        {"AAC", description("mp4a", 0, 2, 16, 48000), false, 16, true, false},
        {"cut short", box("sowt", zeros(20)), false, 0, false, false},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes(c.box.begin(), c.box.end());
        SoundTrack track;
        const Box b{c.box.substr(4, 4), 8, bytes.size()};
        EXPECT_EQ(readSoundDescription(bytes, b, track), c.accepted) << c.what;
        if (!c.accepted) continue;
        EXPECT_EQ(track.bitsPerSample, c.bits) << c.what;
        EXPECT_EQ(track.bigEndian, c.bigEndian) << c.what;
        EXPECT_EQ(track.floatSamples, c.floatSamples) << c.what;
    }
}

TEST(SoundTrack, ChunkTablesCappedByTheSampleCount) {
    ScratchDir dir;
    std::string offsets;
    for (std::uint32_t k = 0; k < 10; ++k) offsets += be32(kData + k * 2048);
    const std::string tables = fullBox("stco", 0, be32(10) + offsets) + stsc({{1, 1024}}) + stsz(9500);
    const std::string path = dir.write("a.mov", movie(description("sowt", 0, 1, 16, 48000), tables, zeros(20480)));
    SoundTrack track;
    std::string codec;
    int count = 0;
    ASSERT_TRUE(readSoundTrack(path, 0, track, &codec, &count));
    EXPECT_EQ(codec, "sowt");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(track.frames, 9500);
    ASSERT_EQ(track.chunks.size(), 10u);
    EXPECT_EQ(track.chunks[8].frames, 1024);
    EXPECT_EQ(track.chunks[9].frames, 284);
    EXPECT_EQ(track.chunks[9].firstFrame, 9216);
    EXPECT_EQ(track.chunks[9].offset, kData + 9 * 2048);

    // 64-bit chunk offsets; a box with a 64-bit size field.
    const std::string co64 = fullBox("co64", 0, be32(1) + be64(kData));
    std::string wide = movie(description("sowt", 0, 1, 16, 48000), co64 + stsc({{1, 4}}), zeros(8));
    const std::size_t mdat = wide.find("mdat") - 4;
    wide.replace(mdat, 8, be32(1) + "mdat" + be64(16 + 8));
    const std::string widePath = dir.write("b.mp4", wide);
    ASSERT_TRUE(readSoundTrack(widePath, 0, track));
    ASSERT_EQ(track.chunks.size(), 1u);
    EXPECT_EQ(track.chunks[0].offset, kData);
    EXPECT_EQ(track.frames, 4);
}

TEST(SoundTrack, TheIndexCountsSoundTracksOnly) {
    ScratchDir dir;
    const std::string path = dir.file("two.mov");
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=s=64x48:d=0.5 -f lavfi -i sine=f=440:d=0.5 -f lavfi -i "
                       "\"sine=f=880:d=0.5,aformat=channel_layouts=stereo\" -map 0 -map 1 -map 2 -c:v mpeg4 "
                       "-c:a:0 pcm_s16le -c:a:1 pcm_s24le " + path));
    SoundTrack track;
    std::string codec;
    int count = 0;
    ASSERT_TRUE(readSoundTrack(path, 1, track, &codec, &count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(codec, "in24");
    EXPECT_EQ(track.channels, 2);
    EXPECT_FALSE(track.bigEndian);  // its enda box
    EXPECT_EQ(track.bitsPerSample, 24);
    EXPECT_FALSE(readSoundTrack(path, 2, track, &codec, &count));
    EXPECT_EQ(codec, "");
    EXPECT_EQ(count, 2);

    std::string error;
    for (int n : {0, 1}) {
        auto d = openMovPcmDecoder(path, error, n);
        ASSERT_TRUE(d) << error;
        EXPECT_EQ(d->info().codec, "lpcm");
        EXPECT_EQ(d->info().container, "mov");
        const std::vector<float> ours = readAll(*d, 777);
        const std::vector<float> theirs = ffmpegFloats(path, "-map 0:a:" + std::to_string(n));
        ASSERT_EQ(ours.size(), theirs.size()) << n;
        for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], theirs[i], 1e-7) << n << " at " << i;
    }
}

TEST(MovPcmDecoder, SamplesAndChunks) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string file;
        std::vector<float> expected;
    } cases[] = {
        {"raw is unsigned", movie(description("raw ", 0, 1, 8, 8000), stco({kData}) + stsc({{1, 2}}), "\x00\x80"s),
         {-1.0f, 0.0f}},
        {"in24 is big-endian", movie(description("in24", 0, 1, 24, 8000), stco({kData}) + stsc({{1, 2}}),
                                     "\x80\x00\x00\x40\x00\x00"s),
         {-1.0f, 0.5f}},
        {"three chunks in one read", threeChunks(),
         {100 / 32768.0f, 200 / 32768.0f, 300 / 32768.0f, 400 / 32768.0f, 500 / 32768.0f, 600 / 32768.0f}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto d = openMovPcmDecoder(dir.write("a.mov", c.file), error, 0);
        ASSERT_TRUE(d) << c.what << ": " << error;
        EXPECT_EQ(readAll(*d, 100), c.expected) << c.what;
    }

    std::string error;
    auto d = openMovPcmDecoder(dir.write("b.mov", threeChunks()), error, 0);
    ASSERT_TRUE(d);
    float v[6];
    EXPECT_TRUE(d->seek(3, error));
    ASSERT_EQ(d->read(v, 6, error), 3);
    EXPECT_EQ(v[0], 400 / 32768.0f);
    EXPECT_TRUE(d->seek(-1, error));
    ASSERT_EQ(d->read(v, 1, error), 1);
    EXPECT_EQ(v[0], 100 / 32768.0f);
    EXPECT_TRUE(d->seek(60, error));
    EXPECT_EQ(d->read(v, 6, error), 0);
}

TEST(MovPcmDecoder, CutShortInsideAChunk) {
    ScratchDir dir;
    // Chunks of 2 frames; the last begins at the file's last byte.
    auto build = [](std::uint32_t last) {
        return movie(description("sowt", 0, 1, 16, 8000), stco({kData, kData + 4, last}) + stsc({{1, 2}}),
                     le16(1) + le16(2) + le16(3) + le16(4));
    };
    const std::uint32_t size = std::uint32_t(build(0).size());
    std::string error;
    auto d = openMovPcmDecoder(dir.write("cut.mov", build(size - 1)), error, 0);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->info().frames, 6);
    std::vector<float> out(6);
    EXPECT_EQ(d->read(out.data(), 6, error), 4);
    EXPECT_EQ(error, "the sound could not be read from the file (cut short?)");
    EXPECT_EQ(out[3], 4 / 32768.0f);
    error.clear();
    EXPECT_EQ(d->read(out.data(), 6, error), -1);
    EXPECT_EQ(error, "the sound could not be read from the file (cut short?)");
}

TEST(MovPcmDecoder, Refusals) {
    ScratchDir dir;
    const std::string aac = dir.file("aac.mov");
    const std::string silent = dir.file("silent.mov");
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=d=0.2 -c:a aac " + aac));
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=s=64x48:d=0.2 -c:v mpeg4 " + silent));
    struct Case {
        std::string path;
        const char* expected;
    } cases[] = {
        {aac, "the sound (mp4a) is not PCM"},
        {silent, "no audio track"},
        {dir.write("a.wav", wavFile(fmtChunk(1, 1, 8000, 16) + riffChunk("data", zeros(4)))), "not a QuickTime / MP4 file"},
        {dir.write("empty.mov", movie(description("sowt", 0, 1, 16, 8000), stsc({{1, 2}}), "")),
         "the sound (sowt) is not PCM"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(openMovPcmDecoder(c.path, error, 0)) << c.path;
        EXPECT_EQ(error, c.expected) << c.path;
    }
}
