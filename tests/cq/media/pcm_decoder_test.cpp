#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cq/media/audio_decoder.h"
#include "tests/cq/media/sound_files.h"

using namespace cq::media;
using namespace cq::media::testing;
using namespace std::string_literals;

namespace {

std::unique_ptr<AudioDecoder> open(const ScratchDir& dir, const std::string& bytes, std::string& error,
                                   const char* name = "a.wav") {
    return openPcmDecoder(dir.write(name, bytes), error);
}

std::vector<float> decodeAll(const ScratchDir& dir, const std::string& bytes, const char* name = "a.wav") {
    std::string error;
    auto d = open(dir, bytes, error, name);
    EXPECT_TRUE(d) << error;
    return d ? readAll(*d) : std::vector<float>();
}

}  // namespace

TEST(PcmDecoder, StoredSamplesBecomeFullScaleFloats) {
    ScratchDir dir;
    const float f = 0.25f;
    std::string floatBytes(4, '\0');
    std::memcpy(floatBytes.data(), &f, 4);
    const double d = -0.5;
    std::string doubleBytes(8, '\0');
    std::memcpy(doubleBytes.data(), &d, 8);
    struct Case {
        const char* what;
        std::string file;
        const char* name;
        std::vector<float> expected;
    } cases[] = {
        {"8-bit WAV is unsigned", wavFile(fmtChunk(1, 1, 8000, 8) + riffChunk("data", "\x80\x00\xFF\x40"s)), "a.wav",
         {0.0f, -1.0f, 127.0f / 128, -0.5f}},
        {"8-bit AIFF is signed", aiffFile(1, 2, 8, 8000, "\x80\x00"s), "a.aif", {-1.0f, 0.0f}},
        {"24-bit WAV", wavFile(fmtChunk(1, 1, 48000, 24) + riffChunk("data", "\xFF\xFF\x7F\x00\x00\x80"s)), "a.wav",
         {8388607.0f / 8388608, -1.0f}},
        {"16-bit AIFF is big-endian", aiffFile(1, 2, 16, 44100, "\x40\x00\xC0\x00"s), "a.aif", {0.5f, -0.5f}},
        {"sowt AIFC is little-endian", aiffFile(1, 1, 16, 44100, std::string("\x00\x40", 2), "sowt"), "a.aifc", {0.5f}},
        {"32-bit integers keep their precision",
         wavFile(fmtChunk(1, 1, 48000, 32) + riffChunk("data", le32(0x40000000) + le32(0x80000000))), "a.wav",
         {0.5f, -1.0f}},
        {"extensible float", wavFile(fmtChunk(0xFFFE, 1, 48000, 32, 0, le16(22) + le16(32) + le32(3) + le16(3) + zeros(14)) +
                                     riffChunk("data", floatBytes)), "a.wav", {0.25f}},
        {"64-bit float", wavFile(fmtChunk(3, 1, 48000, 64) + riffChunk("data", doubleBytes)), "a.wav", {-0.5f}},
        {"big-endian float AIFC", aiffFile(1, 1, 32, 48000, be32(0x3E800000), "fl32"), "a.aifc", {0.25f}},
        {"a wider block steps by the block align",
         wavFile(fmtChunk(1, 2, 48000, 16, 6) + riffChunk("data", le16(0x4000) + le16(0xC000) + "xx" + le16(0x2000) +
                                                                      le16(0) + "yy")), "a.wav",
         {0.5f, -0.5f, 0.25f, 0.0f}},
        {"an empty data chunk", wavFile(fmtChunk(1, 2, 48000, 16) + riffChunk("data", "")), "a.wav", {}},
        {"chunks after the data are not read",
         wavFile(fmtChunk(1, 1, 48000, 16) + riffChunk("LIST", "abcd") + riffChunk("data", le16(0x4000)) +
                 riffChunk("data", le16(0x2000))), "a.wav", {0.5f}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAll(dir, c.file, c.name), c.expected) << c.what;
}

TEST(PcmDecoder, RefusalsNameWhatIsWrong) {
    ScratchDir dir;
    const std::string pcm = riffChunk("data", zeros(4));
    struct Case {
        const char* what;
        std::string file;
        const char* expected;
    } cases[] = {
        {"short", "RIFF", "too short for a WAV or AIFF file"},
        {"another RIFF", "RIFF" + le32(4) + "AVI ", "not a WAV or AIFF file"},
        {"data before fmt", wavFile(pcm + fmtChunk(1, 1, 48000, 16)), "a WAV file without its format or data"},
        {"no data", wavFile(fmtChunk(1, 1, 48000, 16)), "a WAV file without its format or data"},
        {"ADPCM", wavFile(fmtChunk(2, 1, 48000, 4) + pcm), "a compressed WAV (format 0x6D730002)"},
        {"extensible with a short format chunk", wavFile(fmtChunk(0xFFFE, 1, 48000, 16) + pcm),
         "a compressed WAV (format 0x6D73FFFE)"},
        {"24-bit float", wavFile(fmtChunk(3, 1, 48000, 24) + pcm), "an unusual WAV format"},
        {"no channels", wavFile(fmtChunk(1, 0, 48000, 16) + pcm), "an unusual WAV format"},
        // Past the bound, and a block too narrow for its samples: either
        // would have a read size or touch memory the file does not describe.
        {"65 channels", wavFile(fmtChunk(1, 65, 48000, 16) + pcm), "an unusual WAV format"},
        {"a block narrower than its frame", wavFile(fmtChunk(1, 2, 48000, 16, 2) + pcm), "an unusual WAV format"},
        {"mu-law AIFC", aiffFile(1, 1, 8, 8000, "x", "ulaw"), "a compressed AIFC ('ulaw')"},
        {"AIFF without sound", "FORM" + be32(4) + "AIFF", "an AIFF file without its format or sound"},
        {"an SSND offset past its chunk", aiffFile(1, 1, 16, 8000, "xx", nullptr, 100),
         "an AIFF file without its format or sound"},
        {"an infinite rate", aiffFile(1, 1, 16, std::numeric_limits<double>::infinity(), "xx"), "an unusual AIFF format"},
        {"a rate below 1 Hz", aiffFile(1, 1, 16, 1e-300, "xx"), "an unusual AIFF format"},
        {"65 AIFF channels", aiffFile(65, 1, 16, 8000, zeros(130)), "an unusual AIFF format"},
        {"6-byte integers", aiffFile(1, 1, 48, 8000, zeros(6)), "an unusual AIFF format"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(open(dir, c.file, error)) << c.what;
        EXPECT_EQ(error, c.expected) << c.what;
    }
    std::string error;
    EXPECT_FALSE(openPcmDecoder(dir.file("missing.wav"), error));
    EXPECT_EQ(error, "cannot open it");
}

TEST(PcmDecoder, DescribesItsStream) {
    ScratchDir dir;
    std::string error;
    auto rf64 = open(dir,
                     wavFile(riffChunk("ds64", le64(0) + le64(8) + le64(0)) + fmtChunk(1, 2, 44100, 16) +
                                 "data" + le32(0xFFFFFFFF) + zeros(8) + zeros(400),
                             "RF64"),
                     error);
    ASSERT_TRUE(rf64) << error;
    const AudioStreamInfo& info = rf64->info();
    EXPECT_EQ(info.container, "RF64");
    EXPECT_EQ(info.frames, 2);  // the size in ds64, not the rest of the file
    EXPECT_EQ(info.codec, "lpcm");
    EXPECT_EQ(info.codecName, "PCM");
    EXPECT_EQ(info.decoderText, "PCM");
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_FALSE(info.compressed);
    EXPECT_FALSE(info.bigEndian);

    auto aiff = open(dir, aiffFile(2, 3, 24, 48000, zeros(18)), error, "b.aiff");
    ASSERT_TRUE(aiff) << error;
    EXPECT_EQ(aiff->info().container, "AIFF");
    EXPECT_EQ(aiff->info().sampleRate, 48000);
    EXPECT_EQ(aiff->info().frames, 3);
    EXPECT_TRUE(aiff->info().bigEndian);
}

TEST(PcmDecoder, TruncatedFilesReadToTheirEnd) {
    ScratchDir dir;
    std::string error;
    // The data chunk claims 1000 frames; the file holds 3 and a half.
    auto wav = open(dir, wavFile(fmtChunk(1, 1, 48000, 16)) + "data" + le32(2000) + le16(1) + le16(2) + le16(3) + "x",
                    error);
    ASSERT_TRUE(wav) << error;
    EXPECT_EQ(wav->info().frames, 3);
    EXPECT_EQ(readAll(*wav).size(), 3u);

    // AIFF keeps the COMM count and ends where the file does.
    std::string aiff = aiffFile(1, 1000, 16, 8000, zeros(2000));
    aiff.resize(aiff.size() - 1990);
    auto a = open(dir, aiff, error, "a.aif");
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(a->info().frames, 1000);
    std::vector<float> out(2000);
    EXPECT_EQ(a->read(out.data(), 1000, error), 5);
    EXPECT_EQ(a->read(out.data(), 1000, error), 0);
}

TEST(PcmDecoder, SeeksAreClamped) {
    ScratchDir dir;
    std::string data;
    for (int i = 0; i < 10; ++i) data += le16(unsigned(i * 1000));
    std::string error;
    auto d = open(dir, wavFile(fmtChunk(1, 1, 48000, 16) + riffChunk("data", data)), error);
    ASSERT_TRUE(d) << error;
    float v[4];
    EXPECT_TRUE(d->seek(7, error));
    ASSERT_EQ(d->read(v, 4, error), 3);
    EXPECT_EQ(v[0], 7000.0f / 32768);
    EXPECT_TRUE(d->seek(-5, error));
    ASSERT_EQ(d->read(v, 1, error), 1);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_TRUE(d->seek(110, error));
    EXPECT_EQ(d->read(v, 4, error), 0);
    EXPECT_TRUE(d->seek(9, error));
    EXPECT_EQ(d->read(v, 4, error), 1);
}

TEST(PcmDecoder, MatchesTheFfmpegCommandLine) {
    ScratchDir dir;
    for (const char* made : {"a.wav -c:a pcm_s24le", "b.aiff -c:a pcm_s16be", "c.wav -c:a pcm_f32le",
                             "d.wav -c:a pcm_u8"}) {
        const std::string name = std::string(made).substr(0, std::string(made).find(' '));
        const std::string path = dir.file(name);
        ASSERT_TRUE(ffmpeg("-f lavfi -i \"sine=f=440:d=0.5:r=44100,aformat=channel_layouts=stereo\" " +
                           std::string(made).substr(name.size() + 1) + " " + path));
        std::string error;
        auto d = openPcmDecoder(path, error);
        ASSERT_TRUE(d) << error;
        EXPECT_EQ(d->info().frames, 22050) << made;
        const std::vector<float> ours = readAll(*d, 4096);
        const std::vector<float> theirs = ffmpegFloats(path);
        ASSERT_EQ(ours.size(), theirs.size()) << made;
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_NEAR(ours[i], theirs[i], 1e-7) << made << " sample " << i;
    }
}
