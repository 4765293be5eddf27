#include <gtest/gtest.h>

#include <cmath>

#include "cq/media/audio_decoder.h"
#include "cq/media/mp4_opus.h"
#include "cq/media/ogg_opus.h"
#include "dravkit/log.h"
#include "tests/cq/media/sound_files.h"

using namespace cq::media;
using namespace cq::media::testing;

namespace {

std::string oggPage(int flags, std::int64_t granule, const std::string& lacing, const std::string& body,
                    std::uint32_t serial = 77) {
    return "OggS" + std::string(1, '\0') + char(flags) + le64(std::uint64_t(granule)) + le32(serial) + le32(0) + le32(0) +
           char(lacing.size()) + lacing + body;
}
// Lacing values of whole packets.
std::string lacing(const std::vector<std::string>& packets) {
    std::string out;
    for (const std::string& p : packets) out += std::string(p.size() / 255, char(255)) + char(p.size() % 255);
    return out;
}
std::string page(int flags, std::int64_t granule, const std::vector<std::string>& packets) {
    std::string body;
    for (const std::string& p : packets) body += p;
    return oggPage(flags, granule, lacing(packets), body);
}

std::string opusHead(int channels, int preSkip, int gain = 0, int family = 0, const std::string& mapping = "") {
    return "OpusHead" + std::string(1, '\1') + char(channels) + le16(unsigned(preSkip)) + le32(48000) +
           le16(std::uint16_t(std::int16_t(gain))) + char(family) + mapping;
}
// The two header pages of a stream.
std::string headers(const std::string& head) {
    return page(2, 0, {head}) + page(0, 0, {"OpusTags" + le32(0) + le32(0)});
}

// libopus's own decode of the packets, interleaved.
std::vector<float> reference(const std::vector<std::string>& packets, int channels) {
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(48000, channels, &error);
    std::vector<float> out, pcm(5760 * std::size_t(channels));
    for (const std::string& p : packets) {
        const int n = opus_decode_float(decoder, reinterpret_cast<const unsigned char*>(p.data()), opus_int32(p.size()),
                                        pcm.data(), 5760, 0);
        out.insert(out.end(), pcm.begin(), pcm.begin() + std::max(n, 0) * channels);
    }
    opus_decoder_destroy(decoder);
    return out;
}

std::unique_ptr<AudioDecoder> openOgg(const ScratchDir& dir, const std::string& bytes, std::string& error,
                                      const char* name = "a.opus") {
    bool taken = false;
    auto d = openOpusDecoder(dir.write(name, bytes), error, taken);
    EXPECT_TRUE(taken);
    return d;
}

bool indexOf(const ScratchDir& dir, const std::string& bytes, OggOpusIndex& index, std::string& error) {
    RandomAccessFile file(dir.write("i.opus", bytes));
    return readOggOpusIndex(file, index, error);
}

}  // namespace

TEST(OggOpus, PreSkipAndTheLastGranuleTrimTheSound) {
    ScratchDir dir;
    const std::vector<std::string> packets = encode(2, 3);
    const std::string bytes = headers(opusHead(2, 312)) + page(4, 2500, packets);
    std::string error;
    auto d = openOgg(dir, bytes, error);
    ASSERT_TRUE(d) << error;
    const AudioStreamInfo& info = d->info();
    EXPECT_EQ(info.frames, 2188);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.container, "Ogg");
    EXPECT_EQ(info.codec, "opus");
    EXPECT_EQ(info.decoderText, "Opus (" + opusVersionText() + ", ours; its Ogg pages read by ours)");
    const std::vector<float> ours = readAll(*d, 700);
    const std::vector<float> expected = reference(packets, 2);
    ASSERT_EQ(ours.size(), 2u * 2188);
    for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], expected[2 * 312 + i]) << i;

    // 1 dB of output gain.
    auto louder = openOgg(dir, headers(opusHead(2, 312, 256)) + page(4, 2500, packets), error);
    ASSERT_TRUE(louder) << error;
    const std::vector<float> loud = readAll(*louder, 4096);
    ASSERT_EQ(loud.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); i += 97) EXPECT_NEAR(loud[i], ours[i] * 1.1220f, 1e-5f) << i;
}

TEST(OggOpus, TheIndexFollowsPagesAndGranules) {
    ScratchDir dir;
    const std::vector<std::string> packets = encode(1, 4);
    OggOpusIndex index;
    std::string error;
    // The first audio page ends at granule 48000 after two packets.
    ASSERT_TRUE(indexOf(dir, headers(opusHead(1, 100)) + page(0, 48000, {packets[0], packets[1]}) +
                                 page(4, 48000 + 1920, {packets[2], packets[3]}),
                        index, error))
        << error;
    ASSERT_EQ(index.packets.size(), 4u);
    EXPECT_EQ(index.packets[0].start, 46080);
    EXPECT_EQ(index.packets[1].start, 47040);
    EXPECT_EQ(index.firstAudible, 46180);
    EXPECT_EQ(index.audibleFrames, 4 * 960 - 100);

    // A packet spanning two pages is read from both pieces.
    const std::vector<std::string> big = encode(2, 3, 1275, {5760});
    ASSERT_GT(big[1].size(), 600u);
    const std::string& spanning = big[1];
    const std::string first = spanning.substr(0, 510), rest = spanning.substr(510);
    const std::string split = headers(opusHead(2, 0)) + page(0, -1, {big[0]}) +
                              oggPage(0, -1, std::string(2, char(255)), first) +
                              oggPage(5, 3 * 5760, lacing({rest, big[2]}), rest + big[2]);
    ASSERT_TRUE(indexOf(dir, split, index, error)) << error;
    ASSERT_EQ(index.packets.size(), 3u);
    EXPECT_EQ(index.packets[1].pieceCount, 2u);
    EXPECT_EQ(index.packets[1].length, spanning.size());
    auto d = openOgg(dir, split, error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(readAll(*d, 4096), reference(big, 2));

    // The page holding the packet's end is lost: the unfinished packet is
    // dropped and the rest of the stream stays.
    const std::string lost = headers(opusHead(2, 0)) + page(0, -1, {big[0]}) +
                             oggPage(0, -1, std::string(2, char(255)), first) + page(4, -1, {big[2]});
    ASSERT_TRUE(indexOf(dir, lost, index, error)) << error;
    ASSERT_EQ(index.packets.size(), 2u);
    EXPECT_EQ(index.packets[1].length, big[2].size());
}

TEST(OggOpus, RefusalsAndFilesNotTaken) {
    ScratchDir dir;
    const std::vector<std::string> packets = encode(1, 1);
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    } refused[] = {
        {"family 0 with 3 channels", headers(opusHead(3, 0)) + page(4, -1, packets),
         "Opus in .opus: mapping family 0 with more than two channels"},
        {"no channels", headers(opusHead(0, 0)) + page(4, -1, packets), "Opus in .opus: its OpusHead gives no channels"},
        {"a mapping cut short", headers(opusHead(6, 0, 0, 1, std::string(1, '\4'))) + page(4, -1, packets),
         "Opus in .opus: its OpusHead's channel mapping is cut short"},
        {"a head of version 16", headers("OpusHead" + std::string(1, char(16)) + opusHead(1, 0).substr(9)) +
                                     page(4, -1, packets),
         "Opus in .opus: its OpusHead cannot be read"},
        {"no packets", headers(opusHead(1, 0)), "Opus in .opus: no Opus packets"},
        {"a mapping libopus refuses", headers(opusHead(2, 0, 0, 1, std::string("\0\0\0\0", 4))) + page(4, -1, packets),
         nullptr},
    };
    for (const Case& c : refused) {
        std::string error;
        EXPECT_FALSE(openOgg(dir, c.bytes, error)) << c.what;
        const std::string expected =
            c.error ? c.error : "Opus: libopus does not take 2 channel(s) in mapping family 1 (invalid argument)";
        EXPECT_EQ(error, expected) << c.what;
    }

    const std::string vorbis = page(2, 0, {"\1vorbis" + zeros(23)}) + page(4, 0, {"\3vorbis"});
    const std::string aac = dir.file("clip.m4a");
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=d=0.2 -c:a aac " + aac));
    for (const std::string& path :
         {dir.write("song.ogg", vorbis), dir.write("song.oga", ""), aac, dir.write("voice.webm", "x")}) {
        std::string error;
        bool taken = true;
        EXPECT_FALSE(openOpusDecoder(path, error, taken)) << path;
        EXPECT_FALSE(taken) << path;
        EXPECT_EQ(error, "") << path;
    }
}

TEST(OggOpus, ADamagedPacketIsSilenceAndTheSoundGoesOn) {
    ScratchDir dir;
    std::vector<std::string> packets = encode(1, 3);
    // Code 1 (two frames of one size) with an odd payload: a valid table of
    // contents (two 20 ms frames) in a packet libopus refuses.
    const std::string bad = std::string(1, char(31 << 3 | 1)) + "abc";
    const std::string bytes = headers(opusHead(1, 0)) + page(4, -1, {packets[0], bad, packets[2]});
    std::string error;
    auto d = openOgg(dir, bytes, error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->info().frames, 960 + 1920 + 960);
    const std::vector<float> all = readAll(*d, 500, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(all.size(), 3840u);
    for (std::size_t i = 960; i < 2880; ++i) ASSERT_EQ(all[i], 0.0f) << i;
    double energy = 0;
    for (std::size_t i = 2880; i < 3840; ++i) energy += double(all[i]) * all[i];
    EXPECT_GT(energy, 1.0);
    // A second pass meets the same packet and goes on the same way.
    EXPECT_TRUE(d->seek(0, error));
    EXPECT_EQ(readAll(*d, 4096).size(), 3840u);
}

TEST(OggOpus, SeeksStartFromThePacket80msBefore) {
    ScratchDir dir;
    const std::string path = dir.file("tone.opus");
    ASSERT_TRUE(ffmpeg("-f lavfi -i \"sine=f=330:d=3:r=48000,aformat=channel_layouts=stereo\" -c:a libopus " + path));
    std::string error;
    bool taken = false;
    auto d = openOpusDecoder(path, error, taken);
    ASSERT_TRUE(d) << error;
    const std::vector<float> all = readAll(*d, 4096);
    // The ffmpeg command line with libopus trims and decodes the same (its
    // samples pass through 16 bits).
    const std::vector<float> theirs = ffmpegFloats(path, "", "-c:a libopus");
    ASSERT_EQ(all.size(), theirs.size());
    ASSERT_EQ(std::int64_t(all.size()), 2 * d->info().frames);
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_NEAR(all[i], theirs[i], 1e-4) << i;

    for (std::int64_t target : {std::int64_t(0), std::int64_t(48000), std::int64_t(100000)}) {
        EXPECT_TRUE(d->seek(target, error));
        std::vector<float> out(2 * 2000);
        ASSERT_EQ(d->read(out.data(), 2000, error), 2000);
        // After the pre-roll the decoder has settled: closest at lag 0, and
        // close (one sample late or early would differ by about 5e-3).
        auto distance = [&](std::int64_t lag) {
            double sum = 0;
            for (std::size_t i = 400; i < out.size(); ++i) {
                const double e = out[i] - all[std::size_t(2 * (target + lag)) + i];
                sum += e * e;
            }
            return sum;
        };
        EXPECT_LT(distance(0), distance(1) / 4) << target;
        if (target > 0) {
            EXPECT_LT(distance(0), distance(-1) / 4) << target;
        }
        float worst = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::abs(out[i] - all[std::size_t(2 * target) + i]));
        EXPECT_LT(worst, 4e-3f) << target;
    }
    EXPECT_TRUE(d->seek(d->info().frames + 50, error));
    float v[2];
    EXPECT_EQ(d->read(v, 1, error), 0);
}

TEST(Mp4Opus, DecodesInterleavedThroughTheOneEntry) {
    ScratchDir dir;
    const std::string path = dir.file("clip.mp4");
    ASSERT_TRUE(ffmpeg("-f lavfi -i \"sine=f=330:d=1:r=48000,aformat=channel_layouts=stereo\" -c:a libopus " + path));
    std::string error;
    bool taken = false;
    auto d = openOpusDecoder(path, error, taken);
    ASSERT_TRUE(d) << error;
    EXPECT_TRUE(taken);
    EXPECT_EQ(d->info().decoderText, "Opus (" + opusVersionText() + ", ours)");
    EXPECT_EQ(d->info().container, "mp4f");
    // The reader's planes, interleaved.
    Mp4OpusTrack track;
    ASSERT_TRUE(readMp4OpusTrack(path, track, error)) << error;
    Mp4OpusReader reader(path, track);
    std::vector<float> left(100000), right(100000);
    float* planes[2] = {left.data(), right.data()};
    const std::int64_t frames = reader.read(planes, 100000);
    const std::vector<float> all = readAll(*d, 4096);
    ASSERT_EQ(std::int64_t(all.size()), 2 * frames);
    ASSERT_EQ(d->info().frames, frames);
    for (std::int64_t f = 0; f < frames; ++f) {
        ASSERT_EQ(all[std::size_t(2 * f)], left[std::size_t(f)]) << f;
        ASSERT_EQ(all[std::size_t(2 * f + 1)], right[std::size_t(f)]) << f;
    }
    float v[2];
    EXPECT_EQ(d->read(v, 1, error), 0);

    // A damaged dOps box: taken, and refused with the reader's reason.
    std::string bytes = readWhole(path);
    bytes.replace(bytes.find("dOps"), 4, "dOpx");
    taken = false;
    EXPECT_FALSE(openOpusDecoder(dir.write("bad.mp4", bytes), error, taken));
    EXPECT_TRUE(taken);
    EXPECT_EQ(error, "Opus in an .mp4: cannot decode it (its Opus sample description has no dOps box)");
}

TEST(OggOpus, SixChannelsInMappingFamily1) {
    ScratchDir dir;
    const std::string path = dir.file("six.opus");
    ASSERT_TRUE(ffmpeg("-f lavfi -i \"sine=f=330:d=0.5:r=48000,aformat=channel_layouts=5.1\" -c:a libopus " + path));
    std::string error;
    auto d = openOgg(dir, readWhole(path), error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->info().channels, 6);
    const std::vector<float> all = readAll(*d, 4096);
    const std::vector<float> theirs = ffmpegFloats(path, "", "-c:a libopus");
    ASSERT_EQ(all.size(), theirs.size());
    // Ours keeps the stream's order (FL FC FR BL BR LFE); ffmpeg's is
    // FL FR FC LFE BL BR.
    const std::size_t theirChannel[6] = {0, 2, 1, 4, 5, 3};
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_NEAR(all[i], theirs[i - i % 6 + theirChannel[i % 6]], 1e-4) << i;
}
