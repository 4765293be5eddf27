#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cq/media/media_open.h"
#include "cq/media/movie_sound.h"
#include "dravkit/memory_room.h"
#include "dravkit/ui/media_info.h"
#include "quor/audio/audio_cache.h"
#include "quor/document/document.h"
#include "tests/cq/media/sound_files.h"
#include "tests/cq/media/video_files.h"

using namespace cq::media;
using namespace cq::media::testing;

namespace {

std::string written(const std::string& name, const std::string& bytes) {
    const std::string path = TestMovies::get().file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Six channels of 16-bit PCM in a QuickTime movie, channel c at 200 × (c + 1) Hz.
std::string sixChannelMovie() {
    return TestMovies::get().make(
        "six.mov", "-f lavfi -i testsrc2=size=64x64:rate=25:duration=1 -filter_complex "
                   "\"sine=f=200:d=1[a0];sine=f=400:d=1[a1];sine=f=600:d=1[a2];sine=f=800:d=1[a3];sine=f=1000:d=1[a4];"
                   "sine=f=1200:d=1[a5];[a0][a1][a2][a3][a4][a5]amerge=inputs=6[a]\" -map 0:v -map \"[a]\" "
                   "-c:v libx264 -c:a pcm_s16le");
}

std::string aacMovie() {
    return TestMovies::get().make("aac.mp4", "-f lavfi -i testsrc2=size=64x64:rate=25:duration=3 -f lavfi -i "
                                             "sine=frequency=330:duration=3 -c:v libx264 -c:a aac -b:a 128k -ac 2");
}

class FakeDecoder : public AudioDecoder {
public:
    explicit FakeDecoder(AudioStreamInfo info) : info_(std::move(info)) {}
    const AudioStreamInfo& info() const override { return info_; }
    std::int64_t read(float*, std::int64_t, std::string&) override { return 0; }
    bool seek(std::int64_t, std::string&) override { return true; }

private:
    AudioStreamInfo info_;
};

std::string textOf(const AudioStreamInfo& info) { return audioInfoText(describeDecoder(FakeDecoder(info))); }

}  // namespace

TEST(AudioInfoText, DescribesTheDecodersStream) {
    AudioStreamInfo pcm{"PCM", "mov", "lpcm", "PCM", false, 48000, 2, 10, 24, false, true};
    EXPECT_EQ(textOf(pcm), "mov lpcm 24-bit integer big-endian");
    pcm.container.clear();
    pcm.bitsPerSample = 8;
    EXPECT_EQ(textOf(pcm), "? lpcm 8-bit integer");
    pcm.bitsPerSample = 16, pcm.bigEndian = false, pcm.floatSamples = false;
    EXPECT_EQ(textOf(pcm), "? lpcm 16-bit integer little-endian");
    AudioStreamInfo opus{"Opus (libopus, ours)", "MPEG-4", "opus", "Opus", true, 48000, 2, 10, 0, false, false};
    EXPECT_EQ(textOf(opus), "MPEG-4 opus (Opus, compressed; its packets read from its MPEG-4 sample tables)");
    opus.container = "Ogg";
    EXPECT_EQ(textOf(opus), "Ogg opus (Opus, compressed)");
    opus.codecName.clear();
    opus.container = "mp4";
    opus.decoderText = "FFmpeg";
    EXPECT_EQ(textOf(opus), "mp4 opus (unknown codec, compressed)");
}

TEST(MovieSound, RefusalTexts) {
    const std::string missing = TestMovies::get().file("missing.mov");
    try {
        describeMovie(missing);
        ADD_FAILURE() << "no exception";
    } catch (const dravkit::AudioFileError& e) {
        EXPECT_EQ(std::string(e.what()), "file not found: \"" + missing + "\"");
    }
    MovieSoundReader reader;
    std::string error;
    EXPECT_FALSE(reader.open(missing, error));
    EXPECT_EQ(error, "cannot decode: file not found");
    float sample = 0;
    float* out[1] = {&sample};
    EXPECT_EQ(reader.read(out, 1, error), -1);
    EXPECT_EQ(error, "not open");
    error.clear();
    EXPECT_FALSE(reader.seek(0, error));
    EXPECT_EQ(error, "not open");

    const std::string silent = TestMovies::get().make(
        "silent.mp4", "-f lavfi -i testsrc2=size=64x64:rate=25:duration=0.2 -c:v libx264");
    EXPECT_FALSE(reader.open(silent, error));
    EXPECT_EQ(error, "no audio track");
    EXPECT_FALSE(reader.isOpen());

    EXPECT_FALSE(reader.open(written("garbage.mp4", std::string(5000, 'g')), error));
    EXPECT_EQ(error.rfind("cannot decode: ", 0), 0u) << error;
}

TEST(MovieSound, AllChannelsOfAMovieAndTheFirstTwoOfAnMxf) {
    const std::string six = sixChannelMovie();
    ASSERT_FALSE(six.empty());
    dravkit::AudioBuffer movie;
    AudioInfo info;
    std::string error;
    ASSERT_TRUE(decodeMovieSound(six, movie, info, error)) << error;
    EXPECT_EQ(movie.channels, 6);
    EXPECT_EQ(movie.frames(), 44100);
    EXPECT_EQ(info.container, "movie");
    EXPECT_EQ(info.codecName, "the movie's audio track (PCM)");
    EXPECT_EQ(audioInfoText(info), "movie lpcm 32-bit float little-endian");

    // The MXF's rewrap is the same movie: its first two channels, side by side.
    playableMxfHook() = [&](const std::string&, std::string&) { return six; };
    const std::string mxf = written("six.mxf", "x");
    dravkit::AudioBuffer pair;
    ASSERT_TRUE(decodeMovieSound(mxf, pair, info, error)) << error;
    ASSERT_EQ(pair.channels, 2);
    EXPECT_EQ(pair.samples[0], movie.samples[0]);
    EXPECT_EQ(pair.samples[1], movie.samples[1]);
    EXPECT_EQ(info.codecName, "the movie's audio track (its MXF's PCM, rewrapped)");

    // A track that ended is not asked again until a seek.
    SoundTrackSet set;
    ASSERT_TRUE(set.open(mxf, error)) << error;
    std::vector<float> block(2 * 50000);
    EXPECT_EQ(set.read(block.data(), 50000, error), 44100);
    EXPECT_EQ(set.read(block.data(), 50000, error), 0);
    EXPECT_TRUE(set.tracks[0].ended);
    ASSERT_TRUE(set.seek(0, error));
    EXPECT_EQ(set.read(block.data(), 10, error), 10);
    EXPECT_EQ(block[2], pair.samples[0][1]);
    playableMxfHook() = nullptr;
}

TEST(MovieSound, AacMatchesFfmpegsOwnDecodeOnceAligned) {
    const std::string path = aacMovie();
    ASSERT_FALSE(path.empty());
    dravkit::AudioBuffer ours;
    AudioInfo info;
    std::string error;
    ASSERT_TRUE(decodeMovieSound(path, ours, info, error)) << error;
    ASSERT_EQ(ours.channels, 2);
    const std::string raw = capture("ffmpeg -v error -i " + path + " -vn -f f32le -");
    std::vector<float> theirs(raw.size() / 4);
    std::memcpy(theirs.data(), raw.data(), theirs.size() * 4);
    ASSERT_GT(theirs.size(), 100000u);
    // The lag at which the left channels agree best, within 2048 frames.
    const auto difference = [&](long lag) {
        double most = 0;
        for (long j = 4096; j < 100000; ++j) most = std::max(most, double(std::fabs(ours.samples[0][std::size_t(j)] - theirs[std::size_t(2 * (j + lag))])));
        return most;
    };
    double best = 1e9;
    for (long lag = -2048; lag <= 2048; ++lag) best = std::min(best, difference(lag));
    EXPECT_LT(best, 1e-4);
}

TEST(SoundFile, DecodesWholeAndACutShortFileThrows) {
    const std::string wav = TestMovies::get().make("sound.wav", "-f lavfi -i sine=frequency=500:duration=1 -ac 2 -c:a pcm_s16le");
    ASSERT_FALSE(wav.empty());
    const dravkit::AudioBuffer audio = decodeSoundFile(wav);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.frames(), 44100);
    SoundFileReader reader(wav);
    EXPECT_EQ(reader.info().container, "WAVE");
    EXPECT_EQ(reader.read(nullptr, 0), 0);

    // Cut inside its header, and a movie cut before its movie box.
    const std::string aac = TestMovies::get().make("sound.m4a", "-f lavfi -i sine=duration=2 -c:a aac");
    ASSERT_FALSE(aac.empty());
    const std::string wavBytes = readBytes(wav), aacBytes = readBytes(aac);
    for (const std::string& cut : {written("cut.wav", wavBytes.substr(0, 30)),
                                   written("cut.m4a", aacBytes.substr(0, aacBytes.size() / 2))}) {
        EXPECT_THROW(decodeSoundFile(cut), dravkit::AudioFileError) << cut;
        dravkit::AudioBuffer none;
        AudioInfo info;
        std::string error;
        EXPECT_FALSE(decodeMovieSound(cut, none, info, error)) << cut;
        EXPECT_FALSE(error.empty());
    }
}

TEST(SoundServices, SongsAndTheSoundStoreReadThroughTheseReaders) {
    const quor::OpenServices savedOpen = quor::openServices();
    const quor::SoundDecoders savedDecoders = quor::soundDecoders();
    installSoundServices();
    const std::string wav = TestMovies::get().make("song.wav", "-f lavfi -i sine=duration=0.5 -c:a pcm_s16le");
    const quor::SongFacts facts = quor::openServices().describeSong(wav);
    EXPECT_EQ(facts.sampleRate, 44100);
    EXPECT_EQ(facts.frames, 22050);
    EXPECT_EQ(facts.description, "WAVE lpcm 16-bit integer little-endian");

    dravkit::AudioBuffer audio;
    std::shared_ptr<const quor::sound::MediaInfo> info;
    std::string error;
    ASSERT_TRUE(quor::soundDecoders().readAudioFile(wav, audio, info, error)) << error;
    EXPECT_EQ(audio.frames(), 22050);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sampleRate, 44100);
    EXPECT_FALSE(quor::soundDecoders().readAudioFile(TestMovies::get().file("gone.wav"), audio, info, error));
    EXPECT_EQ(error.rfind("file not found: ", 0), 0u);

    const std::string silent = TestMovies::get().make(
        "silent.mp4", "-f lavfi -i testsrc2=size=64x64:rate=25:duration=0.2 -c:v libx264");
    EXPECT_EQ(quor::soundDecoders().decodeMovieSound(silent).frames(), 0);
    EXPECT_THROW(quor::soundDecoders().decodeMovieSound(written("junk.mp4", std::string(100, 'j'))),
                 dravkit::AudioFileError);
    quor::openServices() = savedOpen;
    quor::soundDecoders() = savedDecoders;
}

TEST(SoundFile, ReservesWhatTheFileCanHoldNotWhatItsHeaderClaims) {
    // One second of 16-bit stereo whose data chunk claims almost 2 GiB.
    std::string data(44100 * 4, '\0');
    for (std::size_t i = 0; i < data.size(); i += 2) data[i + 1] = char(i % 64);
    const std::string claim = std::string("data") + le32(0x7FFFFFF0u) + data;
    const std::string path = written("claims.wav", wavFile(fmtChunk(1, 2, 44100, 16) + claim));
    dravkit::setMemoryRoomHook([] { return std::int64_t(64) << 20; });
    dravkit::AudioBuffer audio;
    EXPECT_NO_THROW(audio = decodeSoundFile(path));
    EXPECT_EQ(audio.frames(), 44100);
    // No room even for that: the reader's error, not an allocation failure.
    dravkit::setMemoryRoomHook([] { return std::int64_t(1000); });
    try {
        decodeSoundFile(path);
        ADD_FAILURE() << "no exception";
    } catch (const dravkit::AudioFileError& e) {
        EXPECT_EQ(std::string(e.what()), "not enough memory for the sound of \"" + path + "\"");
    }
    dravkit::setMemoryRoomHook({});
}
