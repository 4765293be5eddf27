#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <sys/stat.h>

#include "cq/media/audio_decoder.h"
#include "dravkit/log.h"
#include "tests/cq/media/sound_files.h"

using namespace cq::media;
using namespace cq::media::testing;

namespace {

// The lag in [-range, range] at which `b` (channel 0 of interleaved stereo)
// best matches `a`.
int bestLag(const std::vector<float>& a, const std::vector<float>& b, int range, std::size_t length) {
    int best = 0;
    double bestValue = -1e300;
    for (int lag = -range; lag <= range; ++lag) {
        double sum = 0;
        for (std::size_t i = std::size_t(range); i < length; ++i) sum += double(a[2 * i]) * b[2 * std::size_t(std::int64_t(i) + lag)];
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

struct LogCapture {
    LogCapture() {
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            if (std::string(tag) == "media") lines.push_back(text);
        });
    }
    ~LogCapture() { dravkit::setLogListener({}); }
    std::vector<std::string> lines;
};

// A stereo WAV of pink noise and the AAC ffmpeg makes of it.
struct NoiseFiles {
    ScratchDir dir;
    std::string wav = dir.file("noise.wav");
    std::string m4a = dir.file("noise.m4a");
    NoiseFiles() {
        EXPECT_TRUE(ffmpeg("-f lavfi -i \"anoisesrc=d=2:c=pink:r=48000:a=0.3:seed=7,aformat=channel_layouts=stereo\" "
                           "-c:a pcm_s16le " + wav));
        EXPECT_TRUE(ffmpeg("-i " + wav + " -c:a aac -b:a 192k " + m4a));
    }
};

}  // namespace

TEST(MfAudioDecoder, AacLinesUpWithItsSourceAfterThePrimingIsLeftOut) {
    NoiseFiles files;
    std::string error;
    auto wav = openPcmDecoder(files.wav, error);
    ASSERT_TRUE(wav) << error;
    const std::vector<float> source = readAll(*wav, 4096);

    LogCapture log;
    auto aac = openMfAudioDecoder(files.m4a, error, 0);
    ASSERT_TRUE(aac) << error;
    const AudioStreamInfo& info = aac->info();
    EXPECT_EQ(info.decoderText, "FFmpeg");
    EXPECT_EQ(info.container, "m4af");
    EXPECT_EQ(info.codec, "aac");
    EXPECT_EQ(info.codecName, "AAC");
    EXPECT_TRUE(info.compressed);
    EXPECT_EQ(info.bitsPerSample, 0);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 48000);
    // The encoder's 1024 frames of priming are gone from the length.
    EXPECT_GE(info.frames, 96000);
    EXPECT_LT(info.frames, 96000 + 1024);

    const std::vector<float> decoded = readAll(*aac, 1000);
    ASSERT_GE(decoded.size(), source.size());
    EXPECT_EQ(bestLag(source, decoded, 2048, 30000), 0);
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], files.m4a + ": the sound's edit list starts 1024 of 48000 (21.3 ms) into its media");
    EXPECT_EQ(log.lines[1], files.m4a + ": the sound's edit list, 1024 frame(s) of priming left out (first sample at 0.0000 s)");

    // Back to the start, and into the middle.
    EXPECT_TRUE(aac->seek(0, error)) << error;
    EXPECT_EQ(bestLag(source, readAll(*aac, 4096), 2048, 30000), 0);
    EXPECT_TRUE(aac->seek(48000, error)) << error;
    const std::vector<float> later = readAll(*aac, 4096);
    const std::vector<float> sourceLater(source.begin() + 96000, source.end());
    EXPECT_EQ(bestLag(sourceLater, later, 512, 20000), 0);
}

TEST(MfAudioDecoder, EditListsOverASecondAreNotPriming) {
    NoiseFiles files;
    // The first edit starts 90000 units into a 48000 timescale (1.875 s).
    std::string bytes = readWhole(files.m4a);
    const std::size_t elst = bytes.find("elst");
    ASSERT_NE(elst, std::string::npos);
    bytes.replace(elst + 4 + 4 + 4 + 4, 4, be32(90000));
    const std::string edited = files.dir.write("late.m4a", bytes);
    LogCapture log;
    std::string error;
    auto aac = openMfAudioDecoder(edited, error, 0);
    ASSERT_TRUE(aac) << error;
    EXPECT_GE(aac->info().frames, 96000 + 1024);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              edited + ": the sound's edit list starts 90000 of 48000 (1875.0 ms) into its media: left as it is (over 1 s, not a priming)");
}

TEST(MfAudioDecoder, UncompressedSoundAndRefusals) {
    NoiseFiles files;
    std::string error;
    auto wav = openMfAudioDecoder(files.wav, error, 0);
    ASSERT_TRUE(wav) << error;
    EXPECT_EQ(wav->info().codec, "lpcm");
    EXPECT_FALSE(wav->info().compressed);
    EXPECT_EQ(wav->info().bitsPerSample, 16);
    EXPECT_EQ(wav->info().container, "WAVE");
    EXPECT_EQ(wav->info().frames, 96000);
    EXPECT_EQ(readAll(*wav, 4096).size(), 2u * 96000);

    EXPECT_FALSE(openMfAudioDecoder(files.m4a, error, 1));
    EXPECT_EQ(error, "no audio track");
    EXPECT_FALSE(openMfAudioDecoder(files.dir.write("x.mp3", "not sound at all"), error, 0));
    EXPECT_EQ(error.rfind("FFmpeg cannot open it: ", 0), 0u) << error;
    ASSERT_EQ(::mkfifo(files.dir.file("pipe.m4a").c_str(), 0600), 0);
    EXPECT_FALSE(openMfAudioDecoder(files.dir.file("pipe.m4a"), error, 0));
    EXPECT_EQ(error, "FFmpeg cannot open it: Invalid argument (FFmpeg error -22)");
}

TEST(MfAudioDecoder, ReadsOtherCodingsToTheEnd) {
    ScratchDir dir;
    for (const char* made : {"a.mp3 -c:a libmp3lame", "b.flac -c:a flac", "c.ogg -c:a libvorbis", "d.webm -c:a libopus"}) {
        const std::string name = std::string(made).substr(0, std::string(made).find(' '));
        const std::string path = dir.file(name);
        if (!ffmpeg("-f lavfi -i \"sine=f=440:d=1:r=48000\" " + std::string(made).substr(name.size() + 1) + " " + path))
            continue;  // an encoder this ffmpeg lacks
        std::string error;
        auto d = openMfAudioDecoder(path, error, 0);
        ASSERT_TRUE(d) << made << ": " << error;
        const std::vector<float> all = readAll(*d, 4096);
        EXPECT_NEAR(double(all.size()), 48000.0, 3000.0) << made;
        EXPECT_TRUE(d->seek(24000, error)) << error;
        EXPECT_NEAR(double(readAll(*d, 4096).size()), 24000.0, 3000.0) << made;
    }
}

TEST(SoundDecoders, NothingStaysOpenAfterARefusalOrAClose) {
    auto openFiles = [] {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    NoiseFiles files;
    const std::string junk = files.dir.write("junk.mov", "not a movie at all, not even close");
    const std::string badOgg = files.dir.write("bad.opus", readWhole(files.wav));
    std::string error;
    bool taken = false;
    // The first round also opens what stays open for the process (the log).
    int before = 0;
    for (int round = 0; round < 4; ++round) {
        if (round == 1) before = openFiles();
        EXPECT_FALSE(openPcmDecoder(junk, error));
        EXPECT_FALSE(openMovPcmDecoder(junk, error, 0));
        EXPECT_FALSE(openMovPcmDecoder(files.m4a, error, 0));
        EXPECT_FALSE(openMfAudioDecoder(junk, error, 0));
        EXPECT_FALSE(openMfAudioDecoder(files.m4a, error, 3));
        EXPECT_FALSE(openOpusDecoder(badOgg, error, taken));
        EXPECT_FALSE(openOpusDecoder(files.m4a, error, taken));
        EXPECT_TRUE(openPcmDecoder(files.wav, error));
        EXPECT_TRUE(openMfAudioDecoder(files.m4a, error, 0));
    }
    EXPECT_EQ(openFiles(), before);
}
