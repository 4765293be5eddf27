#include "quor/audio/sound_store.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "cq/media/movie_sound.h"
#include "dravkit/log.h"
#include "tests/dravkit/scratch.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kBlock = sound::kBlockFrames;

// A sound made by ffmpeg: `source` is a lavfi graph, `frames` its length at 48 kHz.
std::string made(const ScratchDir& dir, const std::string& name, const std::string& source, std::int64_t frames,
                 const std::string& coding = "", const std::string& picture = "") {
    const std::string path = dir.file(name);
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i \"" + source + "\" " + picture +
                            " -af atrim=end_sample=" +
                            std::to_string(frames) + " " + coding + " \"" + path + "\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
}
std::string noise(int channels) {
    std::string e;
    for (int c = 0; c < channels; ++c) e += (c ? "|" : "") + std::string("0.3*sin(") + std::to_string(100 + 37 * c) +
                                            "*2*PI*t)+0.2*random(" + std::to_string(c) + ")";
    return "aevalsrc=" + e + ":s=48000";
}

template <class F>
bool waitFor(F done, std::chrono::seconds limit = 60s) {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return done();
}

std::shared_ptr<SoundFile> ready(SoundStore& store, const std::string& path) {
    std::shared_ptr<SoundFile> file;
    waitFor([&] { return (file = store.findReady(path, true)) || !store.errorOf(path).empty(); });
    return file;
}

int linesWith(std::uint64_t since, const std::string& text) {
    int n = 0;
    for (const auto& line : dravkit::logLinesSince(std::size_t(dravkit::logCount() - since)))
        if (line.text.find(text) != std::string::npos) ++n;
    return n;
}

// Wants one block at a time, urgently, and waits until it is in memory.
void wantBlock(SoundStore& store, const SoundFile& file, std::int64_t b) {
    static const int key = 0;
    const double from = double(b * kBlock + 10) / file.rate;
    store.takeBlocks(&key, {{file.path, from, from + 0.001, true}});
    ASSERT_TRUE(waitFor([&] { return file.block(b) || !store.errorOf(file.path).empty(); })) << b;
}

// The real decoders, with seeks that land a frame late when asked to, or
// only reading frames into one array a channel when `planar` (what the
// files' decoders do besides reading them interleaved).
SoundStore::Options realDecoders(bool seeksLandLate = false, bool planar = false) {
    SoundStore::Options o;
    o.open = [seeksLandLate, planar](const std::string& path, std::string& error) -> std::unique_ptr<sound::Decoder> {
        auto inner = sound::openDecoder(path, error);
        if (!inner || !(seeksLandLate || planar)) return inner;
        struct Wrapped : sound::Decoder {
            std::unique_ptr<sound::Decoder> d;
            std::int64_t late = 0;
            std::int64_t read(float* const* c, std::int64_t n, std::string& e) override { return d->read(c, n, e); }
            bool seek(std::int64_t f, std::string& e) override { return d->seek(f + late, e); }
        };
        auto wrapped = std::make_unique<Wrapped>();
        wrapped->info = inner->info;
        wrapped->rate = inner->rate;
        wrapped->channels = inner->channels;
        wrapped->announcedFrames = inner->announcedFrames;
        wrapped->late = seeksLandLate ? 1 : 0;
        wrapped->d = std::move(inner);
        return wrapped;
    };
    return o;
}

class SoundStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cq::media::installSoundServices(); }
    ScratchDir dir;
};

TEST_F(SoundStoreTest, BlockGeometry) {
    const SoundFile f(1, "x", 48000, 2, 600000);
    EXPECT_EQ(f.blockCount, 2);
    EXPECT_EQ(f.blockFrames(0), kBlock);
    EXPECT_EQ(f.blockFrames(1), 75712);
    EXPECT_EQ(f.blockFrames(2), 0);
    EXPECT_EQ(SoundFile(1, "x", 48000, 1, 0).blockCount, 0);
}

TEST_F(SoundStoreTest, FirstDecodeKeepsTheExtraFrameAndTwoChannels) {
    const std::string twoBlocks = made(dir, "two.wav", noise(6), kBlock + 1, "-c:a pcm_f32le");
    const std::string oneBlock = made(dir, "one.wav", noise(2), kBlock, "-c:a pcm_f32le");
    SoundStore store(nullptr, realDecoders());
    const std::uint64_t mark = dravkit::logCount();
    // Wanted before their first decode: the blocks stay in memory from it.
    // Only the second block of the first: the first decode reuses the
    // first block's memory for it, and what lies past its one frame must
    // be zero again.
    int key = 0;
    store.takeBlocks(&key, {{twoBlocks, 12, 100, true}, {oneBlock, 0, 100, true}});
    const auto two = ready(store, twoBlocks);
    const auto one = ready(store, oneBlock);
    ASSERT_TRUE(two && one) << store.errorOf(twoBlocks) << store.errorOf(oneBlock);
    EXPECT_EQ(two->channels, 2);
    EXPECT_EQ(two->description.soundChannels, 6);
    EXPECT_EQ(two->frames, kBlock + 1);
    ASSERT_EQ(two->blockCount, 2);
    ASSERT_TRUE(waitFor([&] { return two->block(1) != nullptr; }));
    for (int c = 0; c < 2; ++c)
        for (std::int64_t f : {std::int64_t(1), std::int64_t(1000), kBlock / 2, kBlock - 1, kBlock})
            ASSERT_EQ(two->block(1)[c * sound::kBlockStride + f], 0.f) << c << " " << f;
    store.takeBlocks(&key, {{twoBlocks, 0, 100, true}});
    ASSERT_TRUE(waitFor([&] { return two->block(0) && two->block(1); }));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(two->block(0)[c * sound::kBlockStride + kBlock], two->block(1)[c * sound::kBlockStride]);
    EXPECT_EQ(linesWith(mark, "6 ch (its first 2 kept: what the mixer reads)"), 1);

    ASSERT_EQ(one->blockCount, 1);
    ASSERT_TRUE(waitFor([&] { return one->block(0) != nullptr; }));
    EXPECT_EQ(one->block(0)[kBlock], 0.f);
    EXPECT_EQ(one->block(0)[sound::kBlockStride + kBlock], 0.f);
}

TEST_F(SoundStoreTest, SourcesThatCannotBeDecodedFailOnceWithTheirReason) {
    const std::string empty = made(dir, "empty.wav", noise(2), 0, "-c:a pcm_s16le");
    const std::string text = dir.write("text.wav", "not a sound file at all");
    int refused = 0;
    SoundStore::Options noPages = realDecoders();
    noPages.pages = sound::systemPages();
    noPages.pages.take = [&refused](std::size_t) -> void* { return ++refused, nullptr; };
    const std::string wav = made(dir, "short.wav", noise(1), 4800);
    {
        SoundStore store(nullptr, realDecoders());
        EXPECT_FALSE(ready(store, empty));
        EXPECT_EQ(store.errorOf(empty), "cannot be decoded: the file contains no audio");
        EXPECT_FALSE(ready(store, text));
        EXPECT_EQ(store.errorOf(text).rfind("cannot be decoded: ", 0), 0u);
        // The readers' own texts reach the entry unchanged.
        const std::string missing = dir.file("missing.wav");
        EXPECT_FALSE(ready(store, missing));
        EXPECT_EQ(store.errorOf(missing), "cannot be decoded: file not found: \"" + missing + "\"");
        const std::string silentMovie = dir.file("silent.mov");
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=black:s=32x32:r=5:d=1 -c:v mpeg4 \"" +
                               silentMovie + "\"").c_str()), 0);
        EXPECT_FALSE(ready(store, silentMovie));
        EXPECT_EQ(store.errorOf(silentMovie).rfind("cannot be decoded: ", 0), 0u);
        EXPECT_GT(store.errorOf(silentMovie).size(), std::string("cannot be decoded: ").size());
        // Failed stays failed until it is forgotten.
        EXPECT_FALSE(store.findReady(empty, true));
        EXPECT_EQ(store.pendingCount(), 0);
        store.forgetFailed();
        EXPECT_EQ(store.errorOf(empty), "");
        // Without start, or without a path, nothing is made.
        EXPECT_FALSE(store.findReady(wav, false));
        EXPECT_FALSE(store.findReady("", true));
        EXPECT_EQ(store.pendingCount(), 0);
    }
    // Only a wanted block takes memory in a first decode.
    SoundStore store(nullptr, noPages);
    int key = 0;
    store.takeBlocks(&key, {{wav, 0, 0.05, true}});
    EXPECT_FALSE(ready(store, wav));
    EXPECT_EQ(store.errorOf(wav), "cannot be decoded: no memory for a block");
    EXPECT_GT(refused, 0);
    EXPECT_EQ(store.usedBytes(), 0u);
}

// A long source made on the fly (frame f is f / 2^24 on the left, its
// negative on the right), with pages counted: a first decode takes memory
// only for the blocks wanted, and gives every page back when the decoder
// fails midway.
TEST_F(SoundStoreTest, AFirstDecodeTakesMemoryOnlyForWantedBlocksAndGivesEveryPageBack) {
    struct Ramp : sound::Decoder {
        std::int64_t total, failAt, at = 0;
        Ramp(std::int64_t frames, std::int64_t fail) : total(frames), failAt(fail) {
            rate = 48000;
            channels = 2;
        }
        std::int64_t read(float* const* c, std::int64_t n, std::string& error) override {
            if (failAt >= 0 && at >= failAt) return error = "broken at " + std::to_string(at), -1;
            n = std::min(n, total - at);
            for (std::int64_t i = 0; i < n; ++i) c[1][i] = -(c[0][i] = float(at + i) / 16777216.f);
            at += n;
            return n;
        }
        bool seek(std::int64_t f, std::string&) override { return at = f, true; }
    };
    for (const std::int64_t failAt : {std::int64_t(-1), 5 * kBlock + 100}) {
        SCOPED_TRACE(failAt);
        std::atomic<int> taken{0}, given{0}, outstanding{0}, most{0};
        SoundStore::Options o;
        o.open = [failAt](const std::string&, std::string&) -> std::unique_ptr<sound::Decoder> {
            return std::make_unique<Ramp>(8 * kBlock + 5, failAt);
        };
        o.pages = sound::systemPages();
        o.pages.take = [&, take = o.pages.take](std::size_t bytes) -> void* {
            ++taken;
            most = std::max(most.load(), ++outstanding);
            return take(bytes);
        };
        o.pages.give = [&, give = o.pages.give](void* memory, std::size_t bytes) {
            ++given;
            --outstanding;
            give(memory, bytes);
        };
        {
            SoundStore store(nullptr, o);
            // Block 2 and nothing else.
            int key = 0;
            const double from = double(2 * kBlock + 1000) / 48000;
            store.takeBlocks(&key, {{"ramp", from, from + 0.01, false}});
            const auto file = ready(store, "ramp");
            EXPECT_EQ(taken.load(), 1);
            EXPECT_LE(most.load(), 1);
            if (failAt >= 0) {
                EXPECT_FALSE(file);
                // The first read at or past the failing frame.
                const std::int64_t at = (failAt / sound::kReadFrames + 1) * sound::kReadFrames;
                EXPECT_EQ(store.errorOf("ramp"), "cannot be decoded: broken at " + std::to_string(at));
            } else {
                ASSERT_TRUE(file) << store.errorOf("ramp");
                EXPECT_EQ(file->frames, 8 * kBlock + 5);
                ASSERT_TRUE(file->block(2));
                EXPECT_EQ(file->block(2)[0], float(2 * kBlock) / 16777216.f);
                EXPECT_EQ(file->block(2)[sound::kBlockStride + kBlock], -float(3 * kBlock) / 16777216.f);
                EXPECT_FALSE(file->block(1) || file->block(3));
                // The peak tables saw every block, in order.
                float peak = 0;
                ASSERT_TRUE(store.peakOf(*file, 7 * kBlock, 8 * kBlock + 5, true, peak));
                EXPECT_EQ(peak, float(8 * kBlock + 4) / 16777216.f);
            }
        }
        EXPECT_EQ(given.load(), taken.load());
    }
}

// Five blocks of stereo: more than a 16 MiB budget holds.
struct Format {
    const char* name;
    const char* coding;
    const char* picture = "";
};
const Format kFormats[] = {
    {"s.wav", "-c:a pcm_s16le"}, {"s.flac", "-c:a flac"},    {"s.mp3", "-c:a libmp3lame -b:a 192k"},
    {"s.m4a", "-c:a aac"},       {"s.opus", "-c:a libopus"}, {"s.mov", "-shortest -c:v mpeg4 -c:a aac", "-f lavfi -i color=c=black:s=64x64:r=5"},
};

TEST_F(SoundStoreTest, InterleavedReadsDecodeAsPlanarOnes) {
    // The files' decoders hand the first decode interleaved frames, which its
    // second thread spreads: kept channels, extra frames, hashes and peaks
    // as from the same decoder read one array a channel.
    const struct {
        const char* name;
        int channels;
        const char* coding;
    } sources[] = {{"mono.wav", 1, "-c:a pcm_f32le"}, {"six.flac", 6, "-c:a flac"}, {"three.m4a", 3, "-c:a aac"}};
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        const std::string path = made(dir, source.name, noise(source.channels), kBlock + 30000, source.coding);
        std::shared_ptr<SoundFile> files[2];
        std::string hashes[2];
        std::unique_ptr<SoundStore> stores[2];
        for (int planar = 0; planar < 2; ++planar) {
            stores[planar] = std::make_unique<SoundStore>(nullptr, realDecoders(false, planar == 1));
            const int key = 0;
            stores[planar]->takeBlocks(&key, {{path, 0, 100, false}});
            const std::uint64_t mark = dravkit::logCount();
            files[planar] = ready(*stores[planar], path);
            ASSERT_TRUE(files[planar]) << stores[planar]->errorOf(path);
            for (const auto& line : dravkit::logLinesSince(std::size_t(dravkit::logCount() - mark)))
                if (const auto at = line.text.find("blocks' hashes "); at != std::string::npos)
                    hashes[planar] = line.text.substr(at);
        }
        const SoundFile& a = *files[0];
        const SoundFile& b = *files[1];
        EXPECT_FALSE(hashes[0].empty());
        EXPECT_EQ(hashes[0], hashes[1]);
        ASSERT_EQ(a.channels, std::min(source.channels, 2));
        ASSERT_EQ(a.frames, b.frames);
        ASSERT_EQ(a.blockCount, 2);
        for (std::int64_t k = 0; k < a.blockCount; ++k) {
            ASSERT_TRUE(a.block(k) && b.block(k)) << k;
            EXPECT_EQ(std::memcmp(a.block(k), b.block(k), std::size_t(a.channels * sound::kBlockStride) * sizeof(float)),
                      0)
                << k;
        }
        ASSERT_EQ(a.peaks.channels.size(), b.peaks.channels.size());
        for (std::size_t c = 0; c < a.peaks.channels.size(); ++c) {
            EXPECT_EQ(a.peaks.channels[c][0].minima, b.peaks.channels[c][0].minima) << c;
            EXPECT_EQ(a.peaks.channels[c][0].maxima, b.peaks.channels[c][0].maxima) << c;
        }
    }
}

TEST_F(SoundStoreTest, BlocksLetGoComeBackEveryWayWithTheFirstHash) {
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const std::string path = made(dir, format.name, noise(2), 5 * kBlock - 1000, format.coding, format.picture);
        for (const bool late : {false, true}) {
            SoundStore store(nullptr, realDecoders(late));
            store.setBudget(SoundStore::kLowMemoryBudget);
            const auto file = ready(store, path);
            ASSERT_TRUE(file) << store.errorOf(path);
            ASSERT_GE(file->blockCount, 5);
            const std::uint64_t mark = dravkit::logCount();
            // After the first decode the cursor is at the end: block 4 and
            // block 0 need a seek; block 1 then reads on from block 0.
            for (std::int64_t b : {4, 0, 1, 3, 2}) wantBlock(store, *file, b);
            EXPECT_EQ(store.errorOf(path), "");
            EXPECT_EQ(linesWith(mark, "cannot be decoded again"), 0);
            EXPECT_GE(linesWith(mark, "(read on,"), 1);
            if (late) {
                EXPECT_EQ(linesWith(mark, "from a seek not the same as at first"), 1);
                EXPECT_GE(linesWith(mark, "(from the start,"), 1);
                EXPECT_EQ(linesWith(mark, "(from a seek,"), 0);
            } else if (linesWith(mark, "from a seek not the same") == 0) {
                EXPECT_GE(linesWith(mark, "(from a seek,"), 2);
            }
            EXPECT_LE(store.usedBytes(), SoundStore::kLowMemoryBudget);
        }
    }
}

TEST_F(SoundStoreTest, AFileRewrittenMidPlayFailsAndItsReadersHearCountedSilence) {
    const std::string path = made(dir, "r.wav", noise(2), 2 * kBlock, "-c:a pcm_s16le");
    SoundStore store(nullptr, realDecoders());
    store.setBudget(1);  // nothing stays that is not wanted
    const auto file = ready(store, path);
    ASSERT_TRUE(file);
    made(dir, "r.wav", "sine=f=1000:r=48000", 2 * kBlock, "-ac 2 -c:a pcm_s16le");
    int key = 0;
    store.takeBlocks(&key, {{path, 12.0, 12.1, true}});
    ASSERT_TRUE(waitFor([&] { return !store.errorOf(path).empty(); }));
    EXPECT_EQ(store.errorOf(path),
              "cannot be decoded again: decoded otherwise than at first (the file changed since?)");
    EXPECT_FALSE(store.findReady(path, true));

    std::vector<float> left(1000, 1.f), right(1000, 1.f);
    const std::uint64_t before = SoundStore::misses();
    SoundStore::usersUp();
    const std::uint64_t missed = readFrames(*file, kBlock + 5, 1000, left.data(), right.data());
    SoundStore::usersDown();
    SoundStore::countMisses(missed);
    EXPECT_EQ(missed, 2000u);
    EXPECT_EQ(SoundStore::misses() - before, 2000u);
    EXPECT_EQ(left[0], 0.f);
    EXPECT_EQ(right[999], 0.f);
}

// A synthetic source of any length without a file: a ramp per channel.
struct Ramp : sound::Decoder {
    std::int64_t total, at = 0;
    explicit Ramp(std::int64_t frames, double hz) : total(frames) {
        rate = hz;
        channels = 2;
        announcedFrames = frames;
    }
    std::int64_t read(float* const* c, std::int64_t n, std::string&) override {
        n = std::min(n, total - at);
        for (std::int64_t i = 0; i < n; ++i) c[0][i] = c[1][i] = float((at + i) % 1000) / 1000.f;
        at += n;
        return n;
    }
    bool seek(std::int64_t f, std::string&) override { return at = f, true; }
};
SoundStore::Options ramps(std::int64_t frames, double rate) {
    SoundStore::Options o;
    o.open = [=](const std::string&, std::string&) { return std::make_unique<Ramp>(frames, rate); };
    return o;
}

TEST_F(SoundStoreTest, AnnouncedFrameCountsAreOnlyAHint) {
    // A header can claim anything: the peak tables follow the frames decoded.
    const std::string real = made(dir, "claims.wav", noise(2), 100000, "-c:a pcm_s16le");
    for (const std::int64_t claimed : {std::int64_t(10), std::int64_t(1) << 50}) {
        SoundStore::Options o = realDecoders();
        o.open = [claimed](const std::string& path, std::string& error) {
            auto d = sound::openDecoder(path, error);
            if (d) d->announcedFrames = claimed;
            return d;
        };
        SoundStore store(nullptr, o);
        const auto file = ready(store, real);
        ASSERT_TRUE(file) << store.errorOf(real);
        EXPECT_EQ(file->frames, 100000);
        ASSERT_EQ(file->peaks.channels.size(), 2u);
        EXPECT_EQ(file->peaks.channels[0][0].maxima.size(), std::size_t((100000 + 63) / 64));
    }
}

TEST_F(SoundStoreTest, WantedBlocksStayOverTheBudgetAndAPrefetchWalkStaysWithinIt) {
    SoundStore store(nullptr, ramps(std::int64_t(2 * 3600 * 8000), 8000));  // two hours
    store.setBudget(SoundStore::kLowMemoryBudget);
    const auto file = ready(store, "two hours");
    ASSERT_TRUE(file);
    std::uint64_t most = 0;
    int key = 0;
    for (double t = 0; t < 7200; t += 60) {
        store.takeBlocks(&key, {{file->path, t, t + 30, true}});
        const std::int64_t b = std::int64_t(t * 8000) / kBlock;
        ASSERT_TRUE(waitFor([&] { return file->block(b) != nullptr; }));
        most = std::max(most, store.usedBytes());
    }
    EXPECT_LE(most, SoundStore::kLowMemoryBudget);

    // Wanted blocks over the budget stay; the line is logged once a budget.
    const std::uint64_t mark = dravkit::logCount();
    store.setBudget(1);
    store.takeBlocks(&key, {{file->path, 0, 200, true}});
    ASSERT_TRUE(waitFor([&] { return file->block(0) && file->block(1) && file->block(2); }));
    store.takeBlocks(&key, {{file->path, 0, 201, true}});
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(file->block(0) && file->block(1) && file->block(2));
    EXPECT_EQ(linesWith(mark, "over its budget (0 MB)"), 1);
    EXPECT_GT(store.usedBytes(), 1u);
    store.takeBlocks(&key, {});
    EXPECT_TRUE(waitFor([&] { return store.usedBytes() == 0; }));
}

TEST_F(SoundStoreTest, PinsHoldBlocksForAMixAndReleaseLetsThemGo) {
    auto store = std::make_shared<SoundStore>(nullptr, ramps(4 * kBlock, 48000));
    store->setBudget(1);
    const auto file = ready(*store, "pinned");
    ASSERT_TRUE(file);
    Mixer::Clip clip;
    clip.samples = file;
    clip.start = 100;
    clip.length = 40;
    clip.sourceIn = 5;
    Mixer::Clip stretched = clip;
    stretched.stretched = std::make_shared<dravkit::AudioBuffer>();
    SoundStore::Reader reader;
    reader.store = store;
    EXPECT_TRUE(store->prepare({clip}, {}, 0, reader));
    EXPECT_TRUE(reader.pins.empty());
    EXPECT_TRUE(store->prepare({stretched}, {{100, 110}}, 0, reader));
    EXPECT_TRUE(reader.pins.empty());
    // Program seconds 100-110 are source seconds 5-15: block 0 and 1.
    EXPECT_TRUE(store->prepare({clip}, {{100, 110}}, 12, reader));
    EXPECT_EQ(reader.waits, 1);
    ASSERT_EQ(reader.pins.size(), 2u);
    EXPECT_TRUE(file->block(0) && file->block(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(file->block(0) && file->block(1)) << "pinned blocks stay over the budget";
    reader.release();
    reader.release();
    EXPECT_FALSE(reader.store);
    EXPECT_TRUE(waitFor([&] { return store->usedBytes() == 0; }));
}

TEST_F(SoundStoreTest, PeakOfARangeEqualsFfmpegs) {
    const std::string path = made(dir, "p.wav", noise(2), 3 * kBlock, "-c:a pcm_f32le");
    FILE* pipe = ::popen(("ffmpeg -nostdin -i \"" + path + "\" -af astats=measure_perchannel=none -f null - 2>&1").c_str(), "r");
    ASSERT_TRUE(pipe);
    double lo = 0, hi = 0;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        if (const char* p = std::strstr(line, "Min level:")) lo = std::atof(p + 10);
        if (const char* p = std::strstr(line, "Max level:")) hi = std::atof(p + 10);
    }
    ::pclose(pipe);
    ASSERT_GT(hi, 0.1);
    SoundStore store(nullptr, realDecoders());
    store.setBudget(1);
    const auto file = ready(store, path);
    ASSERT_TRUE(file);
    float peak = -1;
    EXPECT_TRUE(store.peakOf(*file, 10, 10, false, peak));
    EXPECT_EQ(peak, 0.f);
    // Without waiting, missing end blocks are queued and asked again later.
    EXPECT_FALSE(store.peakOf(*file, 0, file->frames, false, peak));
    EXPECT_TRUE(store.peakOf(*file, 0, file->frames, true, peak));
    EXPECT_NEAR(peak, std::max(std::fabs(lo), std::fabs(hi)), 1e-6);
}

TEST_F(SoundStoreTest, ReadersInsideTheirBracketNeverSeeFreedBlocks) {
    SoundStore store(nullptr, ramps(3 * kBlock, 48000));
    store.setBudget(1);
    const auto file = ready(store, "raced");
    ASSERT_TRUE(file);
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> heard{0};
    std::thread reader([&] {
        std::vector<float> l(4096), r(4096);
        while (!stop.load()) {
            SoundStore::usersUp();
            for (std::int64_t b = 0; b < 3; ++b) readFrames(*file, b * kBlock + 1000, 4096, l.data(), r.data());
            SoundStore::usersDown();
            heard += l[5] != 0 ? 1 : 0;
        }
    });
    for (int i = 0; i < 12; ++i) wantBlock(store, *file, i % 3);
    stop = true;
    reader.join();
    EXPECT_GT(heard.load(), 0u);
    EXPECT_EQ(store.errorOf("raced"), "");
}

TEST_F(SoundStoreTest, WindowsShareOneStoreUntilTheLastHolderGoes) {
    int first = 0, second = 0;
    auto a = SoundStore::shared([&] { ++first; });
    auto b = SoundStore::shared([&] { ++second; });
    EXPECT_EQ(a, b);
    EXPECT_EQ(SoundStore::existing(), a);
    a.reset();
    b.reset();
    EXPECT_FALSE(SoundStore::existing());
    auto c = SoundStore::shared(nullptr);
    EXPECT_TRUE(c);
}

}  // namespace
}  // namespace quor
