#include "quor/audio/audio_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "../../dravkit/scratch.h"
#include "../app/app_test_support.h"
#include "dravkit/memory_room.h"

namespace {

// A 16-bit PCM WAV file of `frames` frames of a ramp, `seed` apart.
void writeWav(const std::string& path, int channels, int frames, int seed) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = uint32_t(frames * channels * 2);
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(44100);
    u32(44100u * uint32_t(channels) * 2);
    u16(uint16_t(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(data);
    for (int i = 0; i < frames * channels; ++i) u16(uint16_t(int16_t((i * 37 + seed) % 20000 - 10000)));
}

std::string wavIn(const ScratchDir& dir, const std::string& name, int channels, int frames, int seed = 1) {
    const std::string path = dir.file(name);
    writeWav(path, channels, frames, seed);
    return path;
}

// The media layer as the tests play it: WAV files read by a reader that
// counts its calls; movies (any other name) are refused by their decoder.
struct FakeMedia {
    std::atomic<int> reads{0};
    std::mutex mutex;
    std::vector<std::string> order;
    // While set, a read waits until `open` is set.
    bool gate = false, open = false;
    std::condition_variable gateChanged;

    quor::SoundDecoders decoders() {
        quor::SoundDecoders d;
        d.readAudioFile = [this](const std::string& path, dravkit::AudioBuffer& audio,
                                 std::shared_ptr<const quor::sound::MediaInfo>&, std::string& error) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                order.push_back(path);
                gateChanged.notify_all();
                gateChanged.wait(lock, [this] { return !gate || open; });
            }
            ++reads;
            std::ifstream in(path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) {
                error = "not a WAV file";
                return false;
            }
            uint16_t channels = 0;
            std::memcpy(&channels, bytes.data() + 22, 2);
            const std::size_t frames = (bytes.size() - 44) / 2 / channels;
            std::vector<float> interleaved(frames * channels);
            for (std::size_t i = 0; i < interleaved.size(); ++i) {
                int16_t v = 0;
                std::memcpy(&v, bytes.data() + 44 + 2 * i, 2);
                interleaved[i] = float(v) / 32768.0f;
            }
            audio = dravkit::AudioBuffer::fromInterleaved(interleaved.data(), int64_t(frames), channels, 44100);
            return true;
        };
        d.describeMovie = [](const std::string&) { return std::shared_ptr<const quor::sound::MediaInfo>(); };
        d.decodeMovieSound = [](const std::string& path) -> dravkit::AudioBuffer {
            if (path.find("silent") != std::string::npos) return dravkit::AudioBuffer(48000, 0, 0);
            throw std::runtime_error("Invalid data found when processing input (FFmpeg error -1094995529)");
        };
        return d;
    }
    void waitForReads(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        gateChanged.wait(lock, [&] { return order.size() >= count; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        gateChanged.notify_all();
    }
};

struct Window {
    double t = 100;
    std::atomic<int> wakes{0};
    quor::AudioCache cache;
    explicit Window(FakeMedia& media) : cache([this] { ++wakes; }, media.decoders(), [this] { return t; }) {}
};

bool hasLine(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

double residentMb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

}  // namespace

TEST(AudioCache, TwoWindowsShareOneDecode) {
    ScratchDir dir;
    const std::string song = wavIn(dir, "song.wav", 2, 44100, 1);
    FakeMedia media;
    apptest::LogTap log("audio");
    Window a(media), b(media);

    EXPECT_EQ(a.cache.request(song, false), nullptr);
    EXPECT_TRUE(a.cache.busy());
    const quor::SharedSound first = a.cache.wait(song);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(a.cache.busy());
    EXPECT_GE(a.wakes.load(), 1);
    EXPECT_GT(first->id, 0);
    EXPECT_EQ(first->path, song);
    EXPECT_EQ(first->buffer.channels, 2);
    EXPECT_EQ(first->buffer.frames(), 44100);
    EXPECT_EQ(first->peaks.channels.size(), 2u);
    EXPECT_EQ(a.cache.decodedBytes(), 2 * 44100 * 4);

    const quor::SharedSound second = b.cache.wait(song);
    EXPECT_EQ(second, first);
    EXPECT_EQ(media.reads.load(), 1);
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(hasLine(lines, song + ": 44100 Hz, 2 ch, 1.000000 s (44100 frames), 0.3 MB decoded; samples hash "));
    EXPECT_TRUE(hasLine(lines, song + ": 0.3 MB decoded by another window: shared, not decoded again"));
}

TEST(AudioCache, ASecondWindowWaitsForTheFirstOnesDecode) {
    ScratchDir dir;
    const std::string song = wavIn(dir, "song.wav", 1, 1000, 1);
    FakeMedia media;
    media.gate = true;
    Window a(media), b(media);
    a.cache.request(song, false);
    media.waitForReads(1);  // a's thread is reading
    b.cache.request(song, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(b.cache.decoding()) << "b's thread waits for a's decode";
    media.release();
    const quor::SharedSound first = a.cache.wait(song);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(b.cache.wait(song), first);
    EXPECT_EQ(media.reads.load(), 1);
}

TEST(AudioCache, AChangedFileDecodesAgain) {
    ScratchDir dir;
    const std::string song = wavIn(dir, "song.wav", 1, 1000, 1);
    FakeMedia media;
    Window a(media), b(media), c(media);
    const quor::SharedSound first = a.cache.wait(song);
    ASSERT_NE(first, nullptr);

    // Rewritten with another length: decoded again, and the newer decode is
    // the one shared from then on.
    writeWav(song, 1, 2000, 2);
    const quor::SharedSound second = b.cache.wait(song);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->buffer.frames(), 2000);
    EXPECT_EQ(c.cache.wait(song), second);
    EXPECT_EQ(media.reads.load(), 2);

    // Replaced by another file of the same size and times: still another file.
    const std::string other = wavIn(dir, "other.wav", 1, 2000, 3);
    struct stat st {};
    ASSERT_EQ(::stat(song.c_str(), &st), 0);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    ASSERT_EQ(std::rename(other.c_str(), song.c_str()), 0);
    Window d(media);
    const quor::SharedSound third = d.cache.wait(song);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, second);
    EXPECT_EQ(media.reads.load(), 3);
}

TEST(AudioCache, UrgentRequestsJumpTheQueue) {
    ScratchDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(dir.file("s" + std::to_string(i) + ".wav"));
        writeWav(paths.back(), 1, 100, i);
    }
    FakeMedia media;
    media.gate = true;
    Window w(media);
    w.cache.request(paths[0], false);
    media.waitForReads(1);  // the thread holds the first one
    EXPECT_TRUE(w.cache.decoding());
    w.cache.request(paths[1], false);
    w.cache.request(paths[2], false);
    w.cache.request(paths[3], false);
    w.cache.request(paths[3], true);
    w.cache.request(paths[1], false);  // already queued: stays where it is
    media.release();
    for (const std::string& p : paths) EXPECT_NE(w.cache.wait(p), nullptr);
    EXPECT_EQ(media.order, (std::vector<std::string>{paths[0], paths[3], paths[1], paths[2]}));
}

TEST(AudioCache, FailuresAreKeptAndNotQueuedAgain) {
    ScratchDir dir;
    const std::string silent = dir.write("silent.mov", "x");
    const std::string broken = dir.write("broken.mov", "x");
    const std::string notWav = dir.write("fake.wav", "not a wave");
    FakeMedia media;
    apptest::LogTap log("audio");
    Window w(media);
    struct Case {
        std::string path, text;
    };
    for (const Case& c : {Case{silent, "cannot be decoded: the file contains no audio"},
                          Case{broken, "cannot be decoded: Invalid data found when processing input (FFmpeg error "
                                       "-1094995529)"},
                          Case{notWav, "cannot be decoded: not a WAV file"}}) {
        EXPECT_EQ(w.cache.wait(c.path), nullptr);
        EXPECT_EQ(w.cache.statusText(c.path), c.text);
        EXPECT_TRUE(hasLine(log.lines(), c.path + ": " + c.text));
        EXPECT_EQ(w.cache.request(c.path, true), nullptr);
        EXPECT_FALSE(w.cache.busy()) << "a failed file is never queued again";
    }
    EXPECT_EQ(media.reads.load(), 1);

    EXPECT_EQ(w.cache.request("", true), nullptr);
    EXPECT_FALSE(w.cache.busy());

    // Paused: nothing queued, and a wait gives up at once.
    const std::string song = wavIn(dir, "song.wav", 1, 100, 1);
    w.cache.paused = true;
    EXPECT_EQ(w.cache.wait(song), nullptr);
    EXPECT_FALSE(w.cache.busy());
    w.cache.paused = false;

    // A decode that cannot fit is refused before it starts.
    quor::SoundDecoders huge = media.decoders();
    huge.decodedSize = [](const std::string&) { return int64_t(1) << 50; };
    quor::AudioCache small([] {}, huge);
    EXPECT_EQ(small.wait(song), nullptr);
    EXPECT_EQ(small.statusText(song).rfind("cannot be decoded: not enough memory for its sound (", 0), 0u)
        << small.statusText(song);
}

TEST(AudioCache, SoundsNotAskedForAreLetGoAfterFiveSeconds) {
    ScratchDir dir;
    const std::string song = wavIn(dir, "song.wav", 1, 4410, 1);
    FakeMedia media;
    apptest::LogTap log("audio");
    Window w(media);
    ASSERT_NE(w.cache.wait(song), nullptr);
    w.t += 4.9;
    w.cache.collect();
    EXPECT_NE(w.cache.request(song, false), nullptr);  // asked again at 104.9
    w.t += 4.95;
    w.cache.collect();
    EXPECT_GT(w.cache.decodedBytes(), 0);
    w.t += 0.5;  // sweeps come at most once a second
    w.cache.collect();
    EXPECT_GT(w.cache.decodedBytes(), 0);
    w.t += 0.5;
    w.cache.collect();
    EXPECT_EQ(w.cache.decodedBytes(), 0);
    EXPECT_TRUE(hasLine(log.lines(), song + ": 0.0 MB let go (not asked for since 5 s)"));

    // On the wanted list it stays whatever its age, until the list drops it.
    ASSERT_NE(w.cache.wait(song), nullptr);
    EXPECT_EQ(media.reads.load(), 2) << "no one else held it: it was gone, so it is decoded again";
    w.cache.setWanted({song});
    w.t += 30;
    w.cache.collect();
    EXPECT_GT(w.cache.decodedBytes(), 0);
    w.cache.setWanted({});
    EXPECT_EQ(w.cache.decodedBytes(), 0);
}

TEST(AudioCache, TheLastHolderLettingGoGivesTheMemoryBack) {
    ScratchDir dir;
    const std::string movie = dir.write("big.mov", "x");
    FakeMedia media;
    quor::SoundDecoders big = media.decoders();
    constexpr int64_t kFrames = 13107200;  // 2 channels: 100 MiB
    big.decodeMovieSound = [](const std::string&) {
        dravkit::AudioBuffer b(48000, 2, kFrames);
        for (auto& c : b.samples) std::fill(c.begin(), c.end(), 0.25f);
        return b;
    };
    double t = 0;
    quor::AudioCache cache([] {}, big, [&t] { return t; });
    const double before = residentMb();
    {
        const quor::SharedSound sound = cache.wait(movie);
        ASSERT_NE(sound, nullptr);
        EXPECT_NEAR(double(cache.decodedBytes()) / 1048576.0, 100, 0.01);
    }
    const double holding = residentMb();
    EXPECT_GT(holding - before, 90);
    t += 6;
    cache.collect();
    const double after = residentMb();
    EXPECT_GT(holding - after, 90) << before << " " << holding << " " << after;
}

TEST(AudioCache, TheAppOwnsItsCacheAndReportsIt) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    ASSERT_NE(app->audioCache, nullptr);
    EXPECT_EQ(app->services.decodedAudioMb(), 0.0);
    EXPECT_FALSE(app->services.sourceSoundDecoding());
    app->audioCache->request("/nonexistent/song.wav", false);
    EXPECT_TRUE(app->services.sourceSoundDecoding());
    app->setDormant(true);
    app->update();
    EXPECT_TRUE(app->audioCache->paused);
}
