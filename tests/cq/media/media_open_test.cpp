#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <sstream>

#include "cq/media/codecs.h"
#include "cq/media/media_open.h"
#include "cq/media/movie_still.h"
#include "dravkit/log.h"
#include "tests/cq/media/video_files.h"

using namespace cq::media;
using namespace cq::media::testing;

namespace {

std::string wavFile() {
    return TestMovies::get().make("tone.wav", "-f lavfi -i sine=frequency=440:duration=0.5 -c:a pcm_s16le");
}

// A QuickTime movie with two PCM sound tracks and a picture.
std::string twoTrackMovie() {
    return TestMovies::get().make(
        "two.mov", "-f lavfi -i testsrc2=size=160x90:rate=25:duration=0.4 -f lavfi -i sine=duration=0.4 "
                   "-f lavfi -i sine=frequency=220:duration=0.4 -map 0:v -map 1:a -map 2:a -c:v libx264 "
                   "-c:a pcm_s24le -ac 1");
}

// 12 s at 25 fps, one key picture every 250 frames, B-frames.
std::string longGopMovie() {
    return TestMovies::get().make("gop.mp4", "-f lavfi -i testsrc2=size=160x90:rate=25:duration=12 -c:v libx264 "
                                             "-bf 3 -g 250 -keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p");
}

// The same bytes under another name, with `from` replaced by `to` everywhere.
std::string patched(const std::string& source, const std::string& name, const std::string& from,
                    const std::string& to) {
    std::string bytes = readBytes(source);
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
    const std::string path = TestMovies::get().file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string written(const std::string& name, const std::string& bytes) {
    const std::string path = TestMovies::get().file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void setModified(const std::string& path, long seconds) {
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimes(path.c_str(), times);
}

}  // namespace

TEST(OpenAudioDecoder, TakesTheFirstDecoderThatOpensInOrder) {
    std::string why;
    // A .wav goes to the WAV reader unless asked not to; then FFmpeg reads it.
    auto d = openAudioDecoder(wavFile(), why);
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(d->info().decoderText, "PCM");
    d = openAudioDecoder(wavFile(), why, {0, true});
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(d->info().decoderText, "FFmpeg");

    // Sound track 1 of a QuickTime movie: the movie's own PCM reader.
    ASSERT_FALSE(twoTrackMovie().empty());
    d = openAudioDecoder(twoTrackMovie(), why, {1, false});
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(d->info().decoderText, "PCM");
    EXPECT_EQ(d->info().container, "mov");
    EXPECT_EQ(d->info().channels, 1);

    EXPECT_FALSE(openAudioDecoder(TestMovies::get().file("none.wav"), why));
    EXPECT_EQ(why, "file not found");
}

TEST(OpenAudioDecoder, RefusalTexts) {
    std::string why;
    // An Ogg Opus file the Opus reader claims but cannot read: its text, not FFmpeg's.
    const std::string opus = TestMovies::get().make("a.opus", "-f lavfi -i sine=duration=0.5 -c:a libopus");
    ASSERT_FALSE(opus.empty());
    const std::string badOpus = patched(opus, "bad.opus", std::string("OpusHead\x01\x01", 10),
                                               std::string("OpusHead\x01\x00", 10));
    EXPECT_FALSE(openAudioDecoder(badOpus, why));
    EXPECT_EQ(why.rfind("Opus in .opus: ", 0), 0u) << why;

    // Opus in .webm that FFmpeg cannot open: the Opus refusal.
    const std::string webm = written("bad.webm", std::string(4096, 'x'));
    EXPECT_FALSE(openAudioDecoder(webm, why));
    std::string mfWhy;
    EXPECT_FALSE(openMfAudioDecoder(webm, mfWhy, 0));
    EXPECT_EQ(why, opusRefusalText("webm", mfWhy));

    // An MXF that cannot be read gives the reader's reason, and one that
    // gives no text the general one.
    const std::string mxf = written("plain.mxf", std::string(4096, '\0'));
    EXPECT_FALSE(openAudioDecoder(mxf, why));
    EXPECT_EQ(why, "no MXF header partition");
    playableMxfHook() = [](const std::string&, std::string& reason) {
        reason.clear();
        return std::string();
    };
    EXPECT_FALSE(openAudioDecoder(mxf, why));
    EXPECT_EQ(why, "this MXF cannot be read");
    EXPECT_FALSE(openVideoDecoder(mxf, why));
    EXPECT_EQ(why, "cannot decode: this MXF cannot be read");
    playableMxfHook() = nullptr;
}

TEST(OpenVideoDecoder, RefusalsAndTheMxfBranch) {
    std::string why;
    EXPECT_FALSE(makeVideoDecoder(TestMovies::get().file("none.mov"), why));
    EXPECT_EQ(why, "cannot decode: the file is not there");

    // A movie whose sample entry says ProRes RAW.
    const std::string h264 = TestMovies::get().make(
        "h264.mov", "-f lavfi -i testsrc2=size=160x90:rate=25:duration=0.2 -c:v libx264 -pix_fmt yuv420p");
    ASSERT_FALSE(h264.empty());
    const std::string raw = patched(h264, "raw.mov", "avc1", "aprn");
    EXPECT_FALSE(makeVideoDecoder(raw, why));
    EXPECT_EQ(why, "cannot decode: " + notDecodedReason("aprn"));

    // An MXF opens through the movie its rewrap gives.
    playableMxfHook() = [&](const std::string&, std::string&) { return h264; };
    auto d = makeVideoDecoder(written("rewrapped.mxf", "x"), why);
    EXPECT_TRUE(d) << why;
    playableMxfHook() = [](const std::string&, std::string& e) {
        e = "its rewrap failed: cannot read frame 3";
        return std::string();
    };
    EXPECT_FALSE(makeVideoDecoder(TestMovies::get().file("rewrapped.mxf"), why));
    EXPECT_EQ(why, "cannot decode: its rewrap failed: cannot read frame 3");
    playableMxfHook() = nullptr;
}

TEST(VideoDecoderCache, GivesTheReleasedDecoderBackUntilTheFileChanges) {
    clearVideoDecoderCache();
    const std::string path = written("cached.mp4", readBytes(longGopMovie()));
    setModified(path, 1000000);
    std::string why;
    auto first = openVideoDecoder(path, why);
    ASSERT_TRUE(first) << why;
    VideoDecoder* raw = first.get();
    // A used decoder comes back flushed: it reads from the start again.
    VideoFrame frame;
    ASSERT_EQ(decodeFrameAt(*first, 5.0, frame, why), 1);
    releaseVideoDecoder(path, std::move(first));
    EXPECT_EQ(cachedVideoDecoders(), 1);
    auto again = openVideoDecoder(path, why);
    EXPECT_EQ(again.get(), raw);
    EXPECT_EQ(cachedVideoDecoders(), 0);
    ASSERT_EQ(again->next(frame, why, kSkipNothing), 1);
    EXPECT_NEAR(frame.time, 0.0, 1e-6);
    releaseVideoDecoder(path, std::move(again));

    setModified(path, 2000000);  // touched: a new key
    auto fresh = openVideoDecoder(path, why);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh.get(), raw);
    EXPECT_EQ(cachedVideoDecoders(), 1);  // the stale one waits to be pushed out

    // At most 16 idle decoders; the oldest goes.
    for (int i = 0; i < kIdleVideoDecoders + 3; ++i) releaseVideoDecoder(path, makeVideoDecoder(path, why));
    EXPECT_EQ(cachedVideoDecoders(), kIdleVideoDecoders);
    releaseVideoDecoder(path, nullptr);
    EXPECT_EQ(cachedVideoDecoders(), kIdleVideoDecoders);
    clearVideoDecoderCache();
}

TEST(DecodeFrameAt, GivesTheFrameShownAtRandomTimesOfLongGops) {
    const std::string path = longGopMovie();
    ASSERT_FALSE(path.empty());
    std::vector<double> times;
    std::istringstream probe(capture("ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 " + path));
    for (std::string line; std::getline(probe, line);)
        if (!line.empty()) times.push_back(std::strtod(line.c_str(), nullptr));
    ASSERT_EQ(times.size(), 300u);
    std::string why;
    auto decoder = makeVideoDecoder(path, why);
    ASSERT_TRUE(decoder) << why;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0, 11.99);
    for (int i = 0; i < 12; ++i) {
        const double t = at(random);
        // The frame shown at t: the last one that starts by t (half a frame's grace).
        double expected = times.front();
        for (double f : times)
            if (f <= t + 0.02) expected = f;
        VideoFrame frame, next;
        ASSERT_EQ(decodeFrameAt(*decoder, t, frame, why, nullptr, &next), 1) << t << " " << why;
        EXPECT_NEAR(frame.time, expected, 0.001) << "at " << t;
        EXPECT_FALSE(frame.pixels.empty());
        if (!next.pixels.empty()) {
            EXPECT_NEAR(next.time, expected + 0.04, 0.001);
        }
    }
    // The last frame stands to the end; past it there is none.
    VideoFrame frame;
    EXPECT_EQ(decodeFrameAt(*decoder, 11.99, frame, why), 1);
    EXPECT_NEAR(frame.time, times.back(), 0.001);
    why.clear();
    EXPECT_EQ(decodeFrameAt(*decoder, 500.0, frame, why), 0);
    EXPECT_EQ(why, "no frame at that time");
    const std::atomic<bool> stop{true};
    EXPECT_EQ(decodeFrameAt(*decoder, 1.0, frame, why, &stop), -1);
    EXPECT_EQ(why, "stopped (the process ends)");
}

// The run-up from a key picture to a frame skips the pictures that end
// before it and that nothing refers to: the frame still comes out exactly
// as when the movie is read from its start, and fewer pictures come back
// as run-up than lie before it.
TEST(DecodeFrameAt, TheRunUpSkipsUnreferencedPicturesAndTheFrameStaysExact) {
    const std::string path = longGopMovie();
    ASSERT_FALSE(path.empty());
    std::string why;
    auto decoder = makeVideoDecoder(path, why);
    ASSERT_TRUE(decoder) << why;
    std::vector<VideoFrame> all;
    ASSERT_TRUE(decoder->seek(0, why)) << why;
    for (VideoFrame frame; decoder->next(frame, why, 0) == 1;) all.push_back(frame);
    ASSERT_EQ(all.size(), 300u);
    for (const int wanted : {37, 118, 249, 299}) {
        const double t = all[std::size_t(wanted)].time;
        ASSERT_TRUE(decoder->seek(t, why)) << why;
        int runUp = 0;
        VideoFrame frame;
        while (decoder->next(frame, why, t) == 1 && frame.pixels.empty()) ++runUp;
        ASSERT_NEAR(frame.time, t, 0.001) << wanted;
        EXPECT_LT(runUp, wanted) << wanted;
        EXPECT_TRUE(frame.pixels == all[std::size_t(wanted)].pixels) << "frame " << wanted;
    }
}

TEST(MovieStill, TurnedMovieAtItsLongestSideWithOneLogLinePerFileAndColour) {
    const std::string source = TestMovies::get().make(
        "upright.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=0.4 -c:v libx264 -preset ultrafast "
                       "-pix_fmt yuv420p");
    ASSERT_FALSE(source.empty());
    const std::string path = TestMovies::get().make("turned.mp4", "-i " + source + " -c copy -metadata:s:v:0 rotate=90");
    ASSERT_FALSE(path.empty());
    std::vector<std::string> lines;
    dravkit::setLogListener([&](const char* tag, const std::string& text, bool) {
        if (std::string(tag) == "decode") lines.push_back(text);
    });
    dravkit::ui::Picture picture, small;
    double time = -1;
    std::string error;
    ASSERT_TRUE(dravkit::ui::movieStill(path, 1, 5, 320, picture, &small, 64, &time, error)) << error;
    EXPECT_EQ(picture.width, 180);
    EXPECT_EQ(picture.height, 320);
    EXPECT_EQ(picture.pixels.size(), 180u * 320 * 4);
    EXPECT_FALSE(picture.tenBit);
    EXPECT_EQ(small.width, 36);
    EXPECT_EQ(small.height, 64);
    EXPECT_NEAR(time, 0.2, 0.001);
    ASSERT_TRUE(dravkit::ui::movieStill(path, 0, 1, 320, picture, nullptr, 0, nullptr, error, true)) << error;
    ASSERT_TRUE(dravkit::ui::movieStill(path, 1, 25, 320, picture, nullptr, 0, nullptr, error, true)) << error;
    dravkit::setLogListener({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("still " + path + ": FFmpeg H.264 1920x1080 -> YCbCr 8-bit", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("-> 180x320 RGBA (Rec. 709), turned upright"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("(its own colour: matrix and range only)"), std::string::npos) << lines[1];

    EXPECT_FALSE(dravkit::ui::movieStill(path, 1, 0, 320, picture, nullptr, 0, nullptr, error));
    EXPECT_EQ(error, "invalid path or time");
    EXPECT_FALSE(dravkit::ui::movieStill(path, 900, 1, 320, picture, nullptr, 0, nullptr, error));
    EXPECT_EQ(error, "no frame at that time");
    clearVideoDecoderCache();
}
