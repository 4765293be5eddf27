// The WAV writer, the ProRes movie writer and the one handle every export
// writes through, read back with ffprobe and decoded with ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "cq/media/movie_writer.h"
#include "cq/media/prores_movie_writer.h"
#include "cq/media/wav_writer.h"
#include "dravkit/log.h"
#include "tests/cq/media/log_lines.h"
#include "tests/cq/media/movie_files.h"

using namespace cq::media;
using movie_test::detailedFrame;
using movie_test::expectCleanDecode;
using movie_test::probe;
using movie_test::readFile;
using movie_test::ScratchFolder;

namespace {

std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(b[at + std::size_t(i)]);
    return v;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
// A signed little-endian sample of 2 or 3 bytes.
std::int32_t sampleAt(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(b[at + std::size_t(i)]);
    const int shift = 32 - 8 * bytes;
    return std::int32_t(v << shift) >> shift;
}

// A tone of `count` stereo sample frames starting at sample `from`.
std::vector<float> tone(std::int64_t from, std::int64_t count) {
    std::vector<float> s(std::size_t(count) * 2);
    for (std::int64_t k = 0; k < count; ++k)
        s[std::size_t(k) * 2] = s[std::size_t(k) * 2 + 1] = 0.5f * float(std::sin((from + k) * 2 * M_PI * 440 / 48000));
    return s;
}

// Drives a handle the way the export's writer thread does: whatever the
// pacing asks for next, frames through lent buffers, sound in blocks of a
// tenth of a second at 48 kHz, until `frames` frames and `soundSeconds` of
// sound are written.
::testing::AssertionResult writeThroughHandle(MovieWriter* w, int width, int height, int frames,
                                              double soundSeconds) {
    char error[512] = "";
    const bool withSound = soundSeconds > 0;
    const std::int64_t soundEnd = std::llround(soundSeconds * 48000);
    std::int64_t frame = 0, sound = 0;
    const bool deep = takesDeepFrames(w) != 0;
    bool ended = !withSound;
    for (;;) {
        if (!ended && sound >= soundEnd) endSound(w), ended = true;
        bool wantsFrame = false, wantsSound = false;
        if (writerStatus(w, &wantsFrame, &wantsSound, error, sizeof error) != 0)
            return ::testing::AssertionFailure() << error;
        if (wantsFrame && frame < frames) {
            void* pixels = nullptr;
            std::int64_t rowBytes = 0;
            const std::uint32_t id = lendFrame(w, &pixels, &rowBytes);
            if (id == 0) return ::testing::AssertionFailure() << "nothing lent";
            const std::size_t row = std::size_t(width) * (deep ? 8 : 4);
            const auto f = detailedFrame(width, height, int(frame), deep);
            for (int y = 0; y < height; ++y)
                std::memcpy(static_cast<std::uint8_t*>(pixels) + y * rowBytes, f.data() + y * row, row);
            if (writeLentFrame(w, id, frame++, error, sizeof error) != 0) return ::testing::AssertionFailure() << error;
        } else if (wantsSound && sound < soundEnd) {
            const std::int64_t n = std::min<std::int64_t>(4800, soundEnd - sound);
            const auto s = tone(sound, n);
            if (writeMovieSound(w, s.data(), n, sound, error, sizeof error) != 0)
                return ::testing::AssertionFailure() << error;
            sound += n;
        } else if (frame >= frames && ended) {
            break;
        } else {
            return ::testing::AssertionFailure() << "stalled at frame " << frame << ", sound " << sound;
        }
    }
    return ::testing::AssertionSuccess();
}

std::string finishText(MovieWriter* w, bool cancel = false) {
    char error[512] = "";
    return finishMovieWriter(w, cancel, error, sizeof error) == 0 ? "" : std::string("failed: ") + error;
}

// Every field of a canonical header, in order.
struct WavHeader {
    std::uint32_t riff, fmtSize, rate, byteRate, data;
    std::uint16_t format, channels, align, bits;
};
WavHeader headerOf(const std::string& b) {
    return {le32(b, 4), le32(b, 16), le32(b, 24), le32(b, 28), le32(b, 40),
            le16(b, 20), le16(b, 22), le16(b, 32), le16(b, 34)};
}

}  // namespace

// ---------------------------------------------------------------- WAV

TEST(WavWriter, HeadersOfOneSecondAtBothDepthsAndRoundedRates) {
    ScratchFolder dir("wav-header");
    struct Case {
        SoundFileKind kind;
        double rate;
        std::uint32_t headerRate;
        const char* codec;
    } cases[] = {{0, 48000, 48000, "pcm_s24le"},
                 {1, 48000, 48000, "pcm_s16le"},
                 {0, 44100.5, 44100, "pcm_s24le"},  // halves to even
                 {1, 44101.5, 44102, "pcm_s16le"}};
    for (const Case& c : cases) {
        const std::string path = dir.path("tone-" + std::to_string(c.kind) + "-" + std::to_string(c.headerRate) + ".wav");
        char error[256] = "";
        MovieWriter* w = openSoundWriter(path.c_str(), c.kind, c.rate, 2, error, sizeof error);
        ASSERT_NE(w, nullptr) << error;
        const auto s = tone(0, c.headerRate);
        ASSERT_EQ(writeMovieSound(w, s.data(), c.headerRate, 0, error, sizeof error), 0) << error;
        endSound(w);
        ASSERT_EQ(finishText(w), "");
        const std::string b = readFile(path);
        const std::uint16_t bytes = c.kind == 0 ? 3 : 2;
        const std::uint32_t data = c.headerRate * 2 * bytes;
        ASSERT_EQ(b.size(), 44 + data);
        EXPECT_EQ(b.compare(0, 4, "RIFF"), 0);
        EXPECT_EQ(b.compare(8, 8, "WAVEfmt "), 0);
        EXPECT_EQ(b.compare(36, 4, "data"), 0);
        const WavHeader h = headerOf(b);
        EXPECT_EQ(h.riff, data + 36);
        EXPECT_EQ(h.fmtSize, 16u);
        EXPECT_EQ(h.format, 1);
        EXPECT_EQ(h.channels, 2);
        EXPECT_EQ(h.rate, c.headerRate) << c.rate;
        EXPECT_EQ(h.byteRate, c.headerRate * 2 * bytes);
        EXPECT_EQ(h.align, 2 * bytes);
        EXPECT_EQ(h.bits, 8 * bytes);
        EXPECT_EQ(h.data, data);
        EXPECT_EQ(probe("-show_entries stream=codec_name,sample_rate,channels:format=duration", path),
                  std::string("codec_name=") + c.codec + "\nsample_rate=" + std::to_string(c.headerRate) +
                      "\nchannels=2\nduration=1.000000\n");
        expectCleanDecode(path);
    }
    // The 24-bit case of the table in numbers.
    const auto h = WavWriter::header(2, 3, 48000, 48000);
    const std::string b(reinterpret_cast<const char*>(h.data()), h.size());
    EXPECT_EQ(headerOf(b).data, 288000u);
    EXPECT_EQ(headerOf(b).riff, 288036u);
    EXPECT_EQ(headerOf(b).byteRate, 288000u);
}

TEST(WavWriter, SampleCodesClampAndRoundAwayFromZero) {
    ScratchFolder dir("wav-codes");
    const float values[] = {1.5f, -1.5f, 0.5f, -0.5f, 1.0f, -1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
    const std::int32_t codes24[] = {8388607, -8388607, 4194304, -4194304, 8388607, -8388607, 0, 0};
    const std::int32_t codes16[] = {32767, -32767, 16384, -16384, 32767, -32767, 0, 0};
    for (int bytes : {3, 2}) {
        const std::string path = dir.path("codes.wav");
        WavWriter w;
        std::string error;
        ASSERT_TRUE(w.open(path, 2, bytes, 48000, error)) << error;
        ASSERT_TRUE(w.writeSamples(values, 4, error)) << error;
        ASSERT_TRUE(w.finish(false, error)) << error;
        const std::string b = readFile(path);
        ASSERT_EQ(b.size(), 44u + 8 * bytes);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(sampleAt(b, 44 + std::size_t(i * bytes), bytes), (bytes == 3 ? codes24 : codes16)[i])
                << bytes << " bytes, value " << values[i];
    }
}

TEST(WavWriter, EmptyFileCancelAndTheFourGigabyteCap) {
    ScratchFolder dir("wav-edges");
    const std::string path = dir.path("sound.wav");
    std::string error;
    {
        WavWriter w;
        ASSERT_TRUE(w.open(path, 2, 3, 48000, error)) << error;
        ASSERT_TRUE(w.finish(false, error)) << error;
        const std::string b = readFile(path);
        ASSERT_EQ(b.size(), 44u);
        EXPECT_EQ(headerOf(b).riff, 36u);
        EXPECT_EQ(headerOf(b).data, 0u);
        expectCleanDecode(path);
    }
    const std::string earlier = readFile(path);
    {
        // Cancelled, and dropped unfinished: the earlier file stays as it was.
        WavWriter cancelled, dropped;
        ASSERT_TRUE(cancelled.open(path, 2, 2, 48000, error)) << error;
        ASSERT_TRUE(dropped.open(path, 2, 2, 48000, error)) << error;
        const auto s = tone(0, 4800);
        ASSERT_TRUE(cancelled.writeSamples(s.data(), 4800, error)) << error;
        ASSERT_TRUE(dropped.writeSamples(s.data(), 4800, error)) << error;
        EXPECT_TRUE(cancelled.finish(true, error));
    }
    EXPECT_EQ(readFile(path), earlier);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"sound.wav"});
    {
        // A close that fails says why, and drops the file.
        WavWriter w;
        ASSERT_TRUE(w.open(path, 2, 3, 48000, error)) << error;
        w.failCloseForTests();
        EXPECT_FALSE(w.finish(false, error));
        EXPECT_EQ(error, "closing the WAV file failed (Bad file descriptor)");
    }
    EXPECT_EQ(readFile(path), earlier);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"sound.wav"});

    // The cap: 4294967259 data bytes hold 715827876 whole 6-byte frames
    // (4294967256 bytes). The block that would pass it fails whole.
    WavWriter w;
    ASSERT_TRUE(w.open(path, 2, 3, 48000, error)) << error;
    w.skipForTests(715827876 - 10);
    const auto s = tone(0, 11);
    EXPECT_FALSE(w.writeSamples(s.data(), 11, error));
    EXPECT_EQ(error, "the sound passes the WAV format's 4 GiB at sample 715827876");
    EXPECT_EQ(w.framesWritten(), 715827866);
    ASSERT_TRUE(w.writeSamples(s.data(), 10, error)) << error;
    EXPECT_FALSE(w.writeSamples(s.data(), 1, error));
    EXPECT_TRUE(w.finish(true, error));
    // Larger counts than the header can hold say the cap, never a wrapped size.
    const auto h = WavWriter::header(2, 3, 48000, std::uint64_t(1) << 40);
    EXPECT_EQ(headerOf(std::string(reinterpret_cast<const char*>(h.data()), 44)).data, 4294967259u);
    EXPECT_EQ(headerOf(std::string(reinterpret_cast<const char*>(h.data()), 44)).riff, 4294967295u);
}

// ---------------------------------------------------------------- ProRes

namespace {

ProResMovieOptions proResOptions(const std::string& path, int w = 64, int h = 48) {
    ProResMovieOptions o;
    o.path = path;
    o.width = w;
    o.height = h;
    return o;
}

}  // namespace

TEST(ProResMovieWriter, FrameDurationsFollowTheIndexAndRefusedIndexesKeepTheWriter) {
    ScratchFolder dir("prores-durations");
    const std::string path = dir.path("ntsc.mov");
    ProResMovieOptions o = proResOptions(path);
    o.frameTicks = 1001;
    o.timeScale = 30000;
    o.rateNumerator = 30000;
    o.rateDenominator = 1001;
    ProResMovieWriter w;
    std::string error;
    ASSERT_TRUE(w.open(o, error)) << error;
    EXPECT_STREQ(w.profileName(), "ProRes 422 HQ");
    const auto f = detailedFrame(64, 48, 0, false);
    for (std::int64_t index : {0, 1, 5}) ASSERT_TRUE(w.writeFrame(f.data(), 256, index, error)) << error;
    EXPECT_EQ(w.movWriterForTests().tables().durations, (std::vector<std::uint32_t>{1001, 4004, 1001}));
    EXPECT_FALSE(w.writeFrame(f.data(), 256, 5, error));
    EXPECT_EQ(error, "frame at 5 not after 5");
    EXPECT_FALSE(w.writeFrame(f.data(), 100, 6, error));
    EXPECT_EQ(error, "no pixels for frame 6");
    ASSERT_TRUE(w.writeFrame(f.data(), 256, 6, error)) << error;
    EXPECT_EQ(w.movWriterForTests().tables().durations, (std::vector<std::uint32_t>{1001, 4004, 1001, 1001}));
    EXPECT_FALSE(w.open(o, error));
    EXPECT_EQ(error, "the movie is already open");
    ASSERT_TRUE(w.finish(false, error)) << error;
    EXPECT_EQ(probe("-show_entries stream=codec_name,profile,nb_frames,r_frame_rate:format=duration", path),
              "codec_name=prores\nprofile=HQ\nr_frame_rate=30000/1001\nnb_frames=4\nduration=0.233567\n");
    expectCleanDecode(path);
    EXPECT_FALSE(w.writeFrame(f.data(), 256, 7, error));
    EXPECT_EQ(error, "the movie is not open");
}

TEST(ProResMovieWriter, SoundGoesInHalfSecondChunksWithGapsAsSilence) {
    ScratchFolder dir("prores-sound");
    const std::string path = dir.path("sound.mov");
    ProResMovieOptions o = proResOptions(path);
    o.sound = 2;
    ProResMovieWriter w;
    std::string error;
    ASSERT_TRUE(w.open(o, error)) << error;
    const MovSampleTables& t = w.movWriterForTests().tables();
    auto a = tone(0, 19200);
    ASSERT_TRUE(w.writeSound(a.data(), 19200, 0, error)) << error;
    EXPECT_TRUE(t.soundChunkFrames.empty());
    auto b = tone(19200, 4800);
    ASSERT_TRUE(w.writeSound(b.data(), 4800, 19200, error)) << error;
    EXPECT_EQ(t.soundChunkFrames, std::vector<std::uint32_t>{24000});
    // Wholly before what was received: nothing; overlapping: cut.
    ASSERT_TRUE(w.writeSound(a.data(), 100, 0, error)) << error;
    auto c = tone(24000 - 50, 1000);
    ASSERT_TRUE(w.writeSound(c.data(), 1000, 24000 - 50, error)) << error;
    // A jump of 960 frames is silence.
    auto d = tone(24950 + 960, 1000);
    ASSERT_TRUE(w.writeSound(d.data(), 1000, 24950 + 960, error)) << error;
    const auto f = detailedFrame(64, 48, 0, false);
    for (int i = 0; i < 13; ++i) ASSERT_TRUE(w.writeFrame(f.data(), 256, i, error)) << error;
    ASSERT_TRUE(w.finish(false, error)) << error;
    EXPECT_EQ(t.soundChunkFrames, (std::vector<std::uint32_t>{24000, 2910}));

    const std::string raw = dir.path("sound.raw");
    movie_test::run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a -f s24le -c:a pcm_s24le '" + raw + "'");
    const std::string pcm = readFile(raw);
    ASSERT_EQ(pcm.size(), std::size_t(26910) * 6);
    auto at = [&](std::int64_t frame) { return sampleAt(pcm, std::size_t(frame) * 6, 3); };
    const auto expected = tone(0, 26910);
    for (std::int64_t k : {0, 19199, 19200, 23999, 24000, 24949, 24950 + 960, 26909})
        EXPECT_EQ(at(k), std::lround(expected[std::size_t(k) * 2] * 8388607.0)) << k;
    for (std::int64_t k = 24950; k < 24950 + 960; ++k) ASSERT_EQ(at(k), 0) << k;
    expectCleanDecode(path);
}

TEST(ProResMovieWriter, PathsRotationAndTimecode) {
    ScratchFolder dir("prores-paths");
    std::string error;
    for (const char* name : {"clip.mp4", "clip.mkv", "clip.mov.txt"}) {
        ProResMovieWriter w;
        EXPECT_FALSE(w.open(proResOptions(dir.path(name)), error)) << name;
        EXPECT_EQ(error, "ProRes goes in a .mov, not an .mp4");
    }
    ProResMovieOptions bad = proResOptions(dir.path("clip.mov"));
    bad.frameTicks = 0;
    ProResMovieWriter refused;
    EXPECT_FALSE(refused.open(bad, error));
    EXPECT_EQ(error, "no path, size or frame rate");
    EXPECT_TRUE(dir.names().empty());

    struct Case {
        const char* name;
        int rotation;
        std::int64_t timecodeFrameDuration;
        const char* expected;
    } cases[] = {
        {"TURNED.MOV", 5, 1, "codec_tag_string=tmcd\nTAG:timecode=01:00:00:00\nrotation=-90\n"},
        {"plain.mov", 0, 0, ""},  // a timecode without a frame duration is not written
    };
    for (const Case& c : cases) {
        ProResMovieOptions o = proResOptions(dir.path(c.name));
        o.rotation = c.rotation;
        o.timecodeOn = true;
        o.timecodeStart = 25 * 3600;
        o.timecodeFrames = 25;
        o.timecodeFrameDuration = c.timecodeFrameDuration;
        o.timecodeTimeScale = 25;
        ProResMovieWriter w;
        ASSERT_TRUE(w.open(o, error)) << c.name << ": " << error;
        EXPECT_EQ(w.timecodeWritten(), c.timecodeFrameDuration > 0);
        const auto f = detailedFrame(64, 48, 0, false);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(w.writeFrame(f.data(), 256, i, error)) << error;
        ASSERT_TRUE(w.finish(false, error)) << error;
        const std::string path = dir.path(c.name);
        EXPECT_EQ(probe("-show_entries stream=codec_tag_string:stream_tags=timecode -select_streams d", path) +
                      probe("-show_entries stream_side_data=rotation -select_streams v", path),
                  c.expected)
            << c.name;
        expectCleanDecode(path);
    }
}

// ---------------------------------------------------------------- handle

namespace {

// A movie asked of the handle and what comes of it.
struct MovieCase {
    const char* name;
    MovieCodec codec;
    MovieSound sound;
    MovieColour colour;
    const char* expected;
};

}  // namespace

TEST(MovieWriterHandle, OpenRefusalsTouchNoFile) {
    ScratchFolder dir("handle-refusals");
    const MovieCase cases[] = {
        {"movie.MP4", kProRes422Hq, 0, 0, "ProRes goes in a .mov, not an .mp4"},
        {"movie.mkv", kProRes4444, 0, 0, "ProRes goes in a .mov, not an .mp4"},
        {"movie.Mp4", kH264, 2, 0, "PCM audio goes in a .mov, not an .mp4 (AAC there)"},
        {"movie.mp4", kH264, 0, 5, "H.264 is 8 bits: an HDR movie is ProRes or HEVC Main 10"},
        {"movie.mov", 112, 0, 0, "DNxHD / DNxHR is not available on Linux yet"},
        {"movie.mov", 7, 0, 0, "unknown codec 7"},
        {"", kH264, 0, 0, "no path, size or frame rate"},
    };
    for (const MovieCase& c : cases) {
        char error[256] = "";
        const std::string path = *c.name ? dir.path(c.name) : "";
        EXPECT_EQ(openMovieWriter(path.c_str(), 64, 48, 25, 1, c.codec, c.sound, 48000, 2, c.colour, error,
                                  sizeof error),
                  nullptr)
            << c.name;
        EXPECT_STREQ(error, c.expected) << c.name;
    }
    char error[16] = "";
    EXPECT_EQ(openMovieWriter(dir.path("a.mov").c_str(), 0, 48, 25, 1, 0, 0, 0, 0, 0, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "no path, size o");  // cut to the buffer
    char sound[64] = "";
    EXPECT_EQ(openSoundWriter(dir.path("a.wav").c_str(), 3, 48000, 2, sound, sizeof sound), nullptr);
    EXPECT_STREQ(sound, "unknown sound format 3");
    EXPECT_EQ(openSoundWriter(dir.path("a.wav").c_str(), 0, 0, 2, sound, sizeof sound), nullptr);
    EXPECT_STREQ(sound, "no path, channels or sample rate");
    EXPECT_TRUE(dir.names().empty());

    EXPECT_EQ(soundFormatAvailable(-1, sound, sizeof sound), 0);
    EXPECT_STREQ(sound, "unknown sound format -1");
    for (SoundFileKind k : {0, 1, 2}) EXPECT_EQ(soundFormatAvailable(k, nullptr, 0), 1);
    for (MovieCodec c : {0, 1, 2, 5, 100, 101}) EXPECT_EQ(codecAvailable(c, nullptr, 0), 1) << c;
    EXPECT_EQ(codecAvailable(110, sound, sizeof sound), 0);
    EXPECT_STREQ(sound, "DNxHD / DNxHR is not available on Linux yet");
    EXPECT_EQ(codecAvailable(6, sound, sizeof sound), 0);
    EXPECT_STREQ(sound, "unknown codec 6");
    std::int32_t profile = -1;
    EXPECT_TRUE(proResProfileOf(kProRes4444Premultiplied, profile));
    EXPECT_EQ(profile, 4);
    EXPECT_FALSE(proResProfileOf(kHevc, profile));
}

TEST(MovieWriterHandle, ProResMoviesReadBack) {
    ScratchFolder dir("handle-prores");
    const MovieCase cases[] = {
        {"hq.mov", kProRes422Hq, 0, 0,
         "profile=HQ\nwidth=96\nheight=64\npix_fmt=yuv422p10le\ncolor_space=bt709\ncolor_transfer=bt709\n"
         "color_primaries=bt709\nr_frame_rate=25/1\n"},
        {"alpha.mov", kProRes4444, 1, 2,
         "profile=4444\nwidth=96\nheight=64\npix_fmt=yuva444p12le\ncolor_space=bt709\ncolor_transfer=bt709\n"
         "color_primaries=smpte432\nr_frame_rate=25/1\n"},
        {"pq.mov", kProRes422Hq, 2, 4,
         "profile=HQ\nwidth=96\nheight=64\npix_fmt=yuv422p10le\ncolor_space=bt2020nc\ncolor_transfer=smpte2084\n"
         "color_primaries=bt2020\nr_frame_rate=25/1\n"},
    };
    for (const MovieCase& c : cases) {
        const std::string path = dir.path(c.name);
        const std::uint64_t since = dravkit::logCount();
        char error[512] = "";
        MovieWriter* w = openMovieWriterHdr(path.c_str(), 96, 64, 25, 1, c.codec, c.sound, 48000, 2, c.colour, 1000,
                                            400, error, sizeof error);
        ASSERT_NE(w, nullptr) << error;
        EXPECT_EQ(taggedColour(w), c.colour);
        EXPECT_EQ(hdrMetadataPlace(w), c.colour == 4 ? 2 : 0);
        EXPECT_EQ(takesDeepFrames(w), c.colour == 4 ? 1 : 0);
        ASSERT_TRUE(writeThroughHandle(w, 96, 64, 25, c.sound != 0 ? 1.0 : 0.0));
        ASSERT_EQ(finishText(w), "");
        EXPECT_EQ(probe("-show_entries stream=codec_name,profile,width,height,pix_fmt,color_space,color_transfer,"
                        "color_primaries,r_frame_rate,sample_rate,channels:format=duration",
                        path),
                  std::string("codec_name=prores\n") + c.expected +
                      (c.sound ? "codec_name=pcm_s24le\nprofile=unknown\nsample_rate=48000\nchannels=2\n"
                                 "r_frame_rate=0/0\n"
                               : "") +
                      "duration=1.000000\n")
            << c.name;
        expectCleanDecode(path);
        // (No new line at all: linesSince(0) would answer the whole history.)
        const auto lines = dravkit::logCount() > since ? log_test::linesSince(since, "export")
                                                        : std::vector<std::string>{};
        const bool noted = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("AAC is not muxed with ProRes") != std::string::npos;
        });
        EXPECT_EQ(noted, c.sound == 1) << c.name;
    }
    EXPECT_NE(movie_test::run("ffprobe -v error -show_streams -select_streams v '" + dir.path("pq.mov") + "' 2>&1")
                  .find("max_content=1000"),
              std::string::npos);
}

TEST(MovieWriterHandle, H264AndHevcThroughTheHandle) {
    ScratchFolder dir("handle-sink");
    const MovieCase cases[] = {
        {"h264.MP4", kH264, 1, 0,
         "codec_name=h264\nprofile=High\nwidth=64\nheight=48\ncolor_space=bt709\ncolor_transfer=bt709\n"
         "color_primaries=bt709\nr_frame_rate=25/1\nnb_frames=25\n"},
        {"pq.mp4", kHevc, 1, 4,
         "codec_name=hevc\nprofile=Main 10\nwidth=64\nheight=48\ncolor_space=bt2020nc\ncolor_transfer=smpte2084\n"
         "color_primaries=bt2020\nr_frame_rate=25/1\nnb_frames=25\n"},
        {"hlg.mov", kHevc, 2, 5,
         "codec_name=hevc\nprofile=Main 10\nwidth=64\nheight=48\ncolor_space=bt2020nc\n"
         "color_transfer=arib-std-b67\ncolor_primaries=bt2020\nr_frame_rate=25/1\nnb_frames=25\n"},
    };
    for (const MovieCase& c : cases) {
        const std::string path = dir.path(c.name);
        char error[512] = "";
        MovieWriter* w = openMovieWriter(path.c_str(), 64, 48, 25, 1, c.codec, c.sound, 48000, 2, c.colour, error,
                                         sizeof error);
        ASSERT_NE(w, nullptr) << c.name << ": " << error;
        EXPECT_EQ(taggedColour(w), c.colour) << c.name;
        EXPECT_EQ(hdrMetadataPlace(w), c.colour == 4 ? 2 : 0) << c.name;
        EXPECT_EQ(takesDeepFrames(w), c.colour >= 4 ? 1 : 0) << c.name;
        ASSERT_TRUE(writeThroughHandle(w, 64, 48, 25, 1.0)) << c.name;
        ASSERT_EQ(finishText(w), "") << c.name;
        EXPECT_EQ(probe("-select_streams v -show_entries stream=codec_name,profile,width,height,color_space,"
                        "color_transfer,color_primaries,r_frame_rate,nb_frames",
                        path),
                  c.expected)
            << c.name;
        EXPECT_EQ(probe("-select_streams a -show_entries stream=codec_name,sample_rate", path),
                  std::string("codec_name=") + (c.sound == 1 ? "aac" : "pcm_s24le") + "\nsample_rate=48000\n")
            << c.name;
        const std::string side = movie_test::run("ffprobe -v error -select_streams v -show_streams '" + path + "'");
        EXPECT_EQ(side.find("Mastering display metadata") != std::string::npos, c.colour == 4) << c.name;
        expectCleanDecode(path);
    }
}

TEST(MovieWriterHandle, LendsAtMostTheLimitAndTakesEveryBufferBack) {
    ScratchFolder dir("handle-lending");
    char error[256] = "";
    MovieWriter* w = openMovieWriter(dir.path("lent.mov").c_str(), 64, 48, 25, 1, kProRes422Hq, 0, 0, 0, 0, error,
                                     sizeof error);
    ASSERT_NE(w, nullptr) << error;
    void* pixels[4] = {};
    std::int64_t rowBytes = 0;
    std::uint32_t ids[4] = {};
    for (int i = 0; i < 3; ++i) ids[i] = lendFrame(w, &pixels[i], &rowBytes);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[2], 3u);
    EXPECT_EQ(rowBytes, 256);
    EXPECT_EQ(lendFrame(w, &pixels[3], &rowBytes), 0u);
    ASSERT_EQ(writeLentFrame(w, ids[1], 0, error, sizeof error), 0) << error;
    ids[3] = lendFrame(w, &pixels[3], &rowBytes);
    EXPECT_EQ(ids[3], 4u);
    EXPECT_EQ(pixels[3], pixels[1]);  // the buffer written back is lent again
    for (std::uint32_t stale : {2u, 99u}) {
        EXPECT_EQ(writeLentFrame(w, stale, 1, error, sizeof error), 1);
        EXPECT_EQ(std::string(error), "no lent frame " + std::to_string(stale));
    }
    // A frame the writer refuses still comes back, and the failure is kept.
    EXPECT_EQ(writeLentFrame(w, ids[0], 0, error, sizeof error), 1);
    EXPECT_STREQ(error, "frame at 0 not after 0");
    bool wantsFrame = true, wantsSound = true;
    EXPECT_EQ(writerStatus(w, &wantsFrame, &wantsSound, error, sizeof error), 1);
    EXPECT_STREQ(error, "frame at 0 not after 0");
    ASSERT_EQ(writeLentFrame(w, ids[2], 1, error, sizeof error), 0) << error;
    ASSERT_EQ(writeLentFrame(w, ids[3], 2, error, sizeof error), 0) << error;

    setMaxLentFrames(w, 1);
    const std::uint32_t one = lendFrame(w, &pixels[0], &rowBytes);
    EXPECT_NE(one, 0u);
    EXPECT_EQ(lendFrame(w, &pixels[1], &rowBytes), 0u);
    setMaxLentFrames(w, 7);
    EXPECT_NE(lendFrame(w, &pixels[1], &rowBytes), 0u);
    EXPECT_NE(lendFrame(w, &pixels[2], &rowBytes), 0u);
    EXPECT_EQ(lendFrame(w, &pixels[3], &rowBytes), 0u);
    void* surface = &rowBytes;
    EXPECT_EQ(lendSurface(&surface), 0);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(finishText(w, true), "");
    EXPECT_TRUE(dir.names().empty());

    MovieWriter* deep = openMovieWriterDeep(dir.path("deep.mov").c_str(), 64, 48, 25, 1, kProRes4444, 0, 0, 0, 0,
                                            error, sizeof error);
    ASSERT_NE(deep, nullptr) << error;
    EXPECT_NE(lendFrame(deep, &pixels[0], &rowBytes), 0u);
    EXPECT_EQ(rowBytes, 512);
    EXPECT_EQ(finishText(deep, true), "");
    // Null handles answer failure or nothing.
    EXPECT_EQ(lendFrame(nullptr, &pixels[0], &rowBytes), 0u);
    EXPECT_EQ(writerStatus(nullptr, &wantsFrame, &wantsSound, nullptr, 0), 1);
    EXPECT_EQ(finishMovieWriter(nullptr, false, nullptr, 0), 1);
}

TEST(MovieWriterHandle, WavSoundStartsWithSilenceAndCutsOverlaps) {
    ScratchFolder dir("handle-wav");
    const std::string path = dir.path("late.wav");
    char error[256] = "";
    MovieWriter* w = openSoundWriter(path.c_str(), 1, 48000, 2, error, sizeof error);
    ASSERT_NE(w, nullptr) << error;
    bool wantsFrame = true, wantsSound = false;
    ASSERT_EQ(writerStatus(w, &wantsFrame, &wantsSound, error, sizeof error), 0);
    EXPECT_FALSE(wantsFrame);
    EXPECT_TRUE(wantsSound);
    void* pixels = nullptr;
    std::int64_t rowBytes = 0;
    EXPECT_EQ(lendFrame(w, &pixels, &rowBytes), 0u);
    const auto a = tone(96000, 480);
    ASSERT_EQ(writeMovieSound(w, a.data(), 480, 96000, error, sizeof error), 0) << error;
    const auto b = tone(96240, 480);
    ASSERT_EQ(writeMovieSound(w, b.data(), 480, 96240, error, sizeof error), 0) << error;  // half of it new
    ASSERT_EQ(writeMovieSound(w, a.data(), 480, 0, error, sizeof error), 0) << error;      // wholly written
    EXPECT_EQ(writeMovieSound(w, nullptr, 480, 96720, error, sizeof error), 1);
    endSound(w);
    ASSERT_EQ(writerStatus(w, &wantsFrame, &wantsSound, error, sizeof error), 0);
    EXPECT_FALSE(wantsFrame);
    EXPECT_FALSE(wantsSound);
    ASSERT_EQ(finishText(w), "");
    const std::string data = readFile(path);
    ASSERT_EQ(data.size(), 44u + 96720u * 4);
    for (std::size_t k = 0; k < 96000; ++k) ASSERT_EQ(sampleAt(data, 44 + k * 4, 2), 0) << k;
    const auto expected = tone(96000, 720);
    for (std::size_t k : {0u, 239u, 240u, 479u, 480u, 719u})
        EXPECT_EQ(sampleAt(data, 44 + (96000 + k) * 4, 2), std::lround(expected[k * 2] * 32767.0)) << k;
}

TEST(MovieWriterHandle, PacingKeepsPictureAndSoundWithinHalfASecond) {
    ScratchFolder dir("handle-pacing");
    char error[256] = "";
    MovieWriter* w = openMovieWriter(dir.path("paced.mov").c_str(), 64, 48, 25, 1, kProRes422Lt, 2, 48000, 2, 0,
                                     error, sizeof error);
    ASSERT_NE(w, nullptr) << error;
    std::int64_t frames = 0;
    auto writeFrames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            void* pixels = nullptr;
            std::int64_t rowBytes = 0;
            const std::uint32_t id = lendFrame(w, &pixels, &rowBytes);
            ASSERT_EQ(writeLentFrame(w, id, frames++, error, sizeof error), 0) << error;
        }
    };
    auto wants = [&] {
        bool frame = false, sound = false;
        EXPECT_EQ(writerStatus(w, &frame, &sound, error, sizeof error), 0) << error;
        return std::pair{frame, sound};
    };
    writeFrames(10);
    const auto s = tone(0, 9600);
    ASSERT_EQ(writeMovieSound(w, s.data(), 9600, 0, error, sizeof error), 0) << error;
    EXPECT_EQ(wants(), std::pair(true, true));  // 0.4 s against 0.2 s
    writeFrames(10);
    EXPECT_EQ(wants(), std::pair(false, true));  // 0.8 s against 0.2 s
    endSound(w);
    EXPECT_EQ(wants(), std::pair(true, false));
    EXPECT_EQ(finishText(w, true), "");

    // Without sound a movie always wants frames.
    w = openMovieWriter(dir.path("silent.mov").c_str(), 64, 48, 25, 1, kProRes422Proxy, 1, 48000, 0, 0, error,
                        sizeof error);
    ASSERT_NE(w, nullptr) << error;
    frames = 0;
    writeFrames(30);
    EXPECT_EQ(wants(), std::pair(true, false));
    EXPECT_EQ(writeMovieSound(w, s.data(), 9600, 0, error, sizeof error), 0);  // no sound: nothing written
    EXPECT_EQ(finishText(w, true), "");
    EXPECT_TRUE(dir.names().empty());
}

TEST(MovieWriterHandle, BadOutputKeepsTheEarlierFile) {
    ScratchFolder dir("handle-bad-output");
    struct Output {
        const char* name;
        bool sound;  // a sound-only WAV, else a ProRes movie with sound
    } outputs[] = {{"earlier.wav", true}, {"earlier.mov", false}};
    for (const Output& o : outputs) {
        const std::string path = dir.path(o.name);
        const std::string earlier = "the earlier file, which stays";
        movie_test::writeFile(path, earlier);
        auto open = [&](const std::string& where, char* error, int size) {
            return o.sound ? openSoundWriter(where.c_str(), 0, 48000, 2, error, size)
                           : openMovieWriter(where.c_str(), 320, 240, 25, 1, kProRes422Hq, 2, 48000, 2, 0, error,
                                             size);
        };
        // Writes ten seconds; answers 0 when the write failed with a reason
        // and nothing was left but the earlier file.
        auto writeTenSeconds = [&](bool cancel) {
            char error[512] = "";
            MovieWriter* w = open(path, error, sizeof error);
            if (!w) return 2;
            const bool ok = writeThroughHandle(w, 320, 240, o.sound ? 0 : 250, 10.0);
            const int finished = finishMovieWriter(w, cancel, error, sizeof error);
            if (cancel) return finished == 0 ? 0 : 3;
            return !ok && finished == 1 && *error ? 0 : 4;
        };
        EXPECT_EQ(writeTenSeconds(true), 0) << o.name;
        // A full disk: files may not grow past 256 KiB.
        EXPECT_EQ(movie_test::withFileSizeLimit(256 * 1024, [&] { return writeTenSeconds(false); }), 0) << o.name;
        EXPECT_EQ(readFile(path), earlier) << o.name;

        char error[512] = "";
        EXPECT_EQ(open("/proc/cq-no-folder/x", error, sizeof error), nullptr);
        EXPECT_STREQ(error, o.sound ? "the file cannot be made there (No such file or directory)"
                                    : "ProRes goes in a .mov, not an .mp4");
        EXPECT_EQ(open(std::string("/proc/cq-no-folder/") + o.name, error, sizeof error), nullptr);
        EXPECT_STREQ(error, o.sound ? "the file cannot be made there (No such file or directory)"
                                    : "non si crea /proc/cq-no-folder/earlier.mov");
    }
    EXPECT_EQ(dir.names().size(), 2u);
}
