#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include <opus/opus.h>
#include <sys/stat.h>

#include "cq/media/mp4_opus.h"
#include "dravkit/audio_file_error.h"
#include "tests/cq/media/sound_files.h"

using namespace cq::media;
using namespace cq::media::testing;

namespace {

// Every sample of the reader, one list per channel, read in uneven pieces.
std::vector<std::vector<float>> readAll(Mp4OpusReader& reader, std::int64_t piece = 1000) {
    const int channels = reader.track().channels;
    std::vector<std::vector<float>> out{std::size_t(channels)};
    std::vector<std::vector<float>> buffers{std::size_t(channels), std::vector<float>(std::size_t(piece))};
    std::vector<float*> pointers;
    for (auto& b : buffers) pointers.push_back(b.data());
    for (;;) {
        const std::int64_t n = reader.read(pointers.data(), piece);
        if (n == 0) break;
        for (int c = 0; c < channels; ++c) out[c].insert(out[c].end(), buffers[c].begin(), buffers[c].begin() + n);
    }
    return out;
}

// A movie with one Opus sound track, built byte by byte around packets
// encoded here.
struct OpusMovie {
    int channels = 2;
    int preSkip = 312;
    int gain = 0;
    std::vector<std::string> packets;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stts;  // (count, delta); empty: 960 each
    std::uint32_t mediaTimeScale = 48000;
    std::uint32_t movieTimeScale = 1000;
    int sizeField = 0;      // 0: stsz; 4, 8 or 16: stz2
    int perChunk = 0;       // 0: all packets in one chunk
    std::string edits;      // an edts box, or none
    std::string sttsBox, stszBox, stcoBox;  // replacements for the tables made here
    bool pictureTrackFirst = false;

    std::string dops() const {
        return box("dOps", std::string(1, '\0') + char(channels) + be16(unsigned(preSkip)) + be32(48000) +
                               be16(std::uint16_t(std::int16_t(gain))) + '\0');
    }
    std::string entry() const {
        return box("Opus", zeros(6) + be16(1) + be16(0) + be16(0) + be32(0) + be16(unsigned(channels)) + be16(16) +
                               be16(0) + be16(0) + be32(48000u << 16) + dops());
    }
    std::string sizes() const {
        if (sizeField == 0) {
            std::string t;
            for (const std::string& p : packets) t += be32(std::uint32_t(p.size()));
            return fullBox("stsz", 0, be32(0) + be32(std::uint32_t(packets.size())) + t);
        }
        std::string t;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const unsigned s = unsigned(packets[i].size());
            if (sizeField == 16) t += be16(s);
            else if (sizeField == 8) t += char(s);
            else if (i % 2 == 0) t += char(s << 4);
            else t.back() = char(t.back() | s);
        }
        return fullBox("stz2", 0, zeros(3) + char(sizeField) + be32(std::uint32_t(packets.size())) + t);
    }
    std::string file() const {
        const std::string ftyp = box("ftyp", "isom" + be32(0) + "isom");
        // Packets in chunks with a few bytes between chunks.
        std::string data;
        std::vector<std::uint32_t> chunkOffsets;
        const std::size_t per = perChunk > 0 ? std::size_t(perChunk) : packets.size();
        for (std::size_t i = 0; i < packets.size(); ++i) {
            if (i % per == 0) {
                data += "gap";
                chunkOffsets.push_back(std::uint32_t(ftyp.size() + 8 + data.size()));
            }
            data += packets[i];
        }
        std::string offsets;
        for (std::uint32_t o : chunkOffsets) offsets += be32(o);
        std::string durations;
        auto table = stts;
        if (table.empty()) table.push_back({std::uint32_t(packets.size()), 960});
        for (const auto& [count, delta] : table) durations += be32(count) + be32(delta);
        const std::string stbl = box(
            "stbl", fullBox("stsd", 0, be32(1) + entry()) +
                        (sttsBox.empty() ? fullBox("stts", 0, be32(std::uint32_t(table.size())) + durations) : sttsBox) +
                        (stszBox.empty() ? sizes() : stszBox) +
                        fullBox("stsc", 0, be32(1) + be32(1) + be32(std::uint32_t(per)) + be32(1)) +
                        (stcoBox.empty() ? fullBox("stco", 0, be32(std::uint32_t(chunkOffsets.size())) + offsets)
                                         : stcoBox));
        const std::string trak = box("trak", fullBox("tkhd", 0, zeros(80)) + edits +
                                                 box("mdia", mdhd(mediaTimeScale) + hdlr("soun") +
                                                                 box("minf", stbl)));
        const std::string picture = box("trak", box("mdia", mdhd(600) + hdlr("vide")));
        return ftyp + box("mdat", data) +
               box("moov", mvhd(movieTimeScale) + (pictureTrackFirst ? picture : "") + trak);
    }
};

// libopus's own decode of the packets from the start, one list per channel.
std::vector<std::vector<float>> referenceDecode(const std::vector<std::string>& packets, int channels) {
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(48000, channels, &error);
    std::vector<std::vector<float>> out{std::size_t(channels)};
    std::vector<float> pcm(5760 * std::size_t(channels));
    for (const std::string& p : packets) {
        const int n = opus_decode_float(decoder, reinterpret_cast<const unsigned char*>(p.data()), opus_int32(p.size()),
                                        pcm.data(), 5760, 0);
        for (int s = 0; s < n; ++s)
            for (int c = 0; c < channels; ++c) out[c].push_back(pcm[std::size_t(s * channels + c)]);
    }
    opus_decoder_destroy(decoder);
    return out;
}

std::vector<float> slice(const std::vector<float>& v, std::int64_t from, std::int64_t count) {
    return std::vector<float>(v.begin() + from, v.begin() + from + count);
}

Mp4OpusTrack parsed(const std::string& path) {
    Mp4OpusTrack track;
    std::string error;
    EXPECT_TRUE(readMp4OpusTrack(path, track, error)) << error;
    return track;
}

std::string refusal(const std::string& path) {
    Mp4OpusTrack track;
    std::string error;
    EXPECT_FALSE(readMp4OpusTrack(path, track, error));
    return error;
}

}  // namespace

TEST(Mp4Opus, FfmpegMadeFilesDecodeLikeFfmpeg) {
    ScratchDir dir;
    const std::string six = "aevalsrc=sin(440*2*PI*t)|sin(550*2*PI*t)|sin(660*2*PI*t)|0.3*sin(70*2*PI*t)|"
                            "sin(880*2*PI*t)|sin(990*2*PI*t):s=48000:d=1.5:c=5.1";
    struct Case {
        const char* name;
        std::string input;
        const char* format;
        int channels;
    };
    const Case cases[] = {
        {"stereo.mp4", "sine=f=440:d=2.01,aformat=channel_layouts=stereo", "", 2},
        {"stereo.m4a", "sine=f=330:d=1,aformat=channel_layouts=stereo", "-f mp4 ", 2},
        {"six.mp4", six, "", 6},
        {"six.m4a", six, "-f mp4 ", 6},
    };
    // FFmpeg hands 5.1 over in its own channel order; ours is the file's
    // (Vorbis) order: front left, centre, front right, rear left, rear
    // right, LFE.
    const int vorbisOf[6] = {0, 2, 1, 5, 3, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(ffmpeg("-f lavfi -i \"" + c.input + "\" -c:a libopus " + c.format + path));
        ASSERT_TRUE(isMp4Extension(path));
        const Mp4OpusTrack track = parsed(path);
        EXPECT_EQ(track.channels, c.channels);
        EXPECT_TRUE(track.editListUsed);
        EXPECT_EQ(track.startTrim, 312);
        EXPECT_EQ(track.packetDuration, 960u);
        const std::string raw = capture("ffmpeg -nostdin -v error -request_sample_fmt flt -c:a libopus -i " + path +
                                        " -f f32le -");
        const std::size_t theirs = raw.size() / sizeof(float) / std::size_t(c.channels);
        Mp4OpusReader reader(path, track);
        const auto ours = readAll(reader, 777);
        // FFmpeg does not cut the last packet's padding: it decodes more.
        ASSERT_GE(theirs, std::size_t(track.outputLength));
        ASSERT_EQ(ours[0].size(), std::size_t(track.outputLength));
        for (int ch = 0; ch < c.channels; ++ch) {
            const int mine = c.channels == 6 ? vorbisOf[ch] : ch;
            int differ = 0;
            for (std::size_t s = 0; s < ours[0].size(); ++s) {
                float f;
                std::memcpy(&f, raw.data() + (s * std::size_t(c.channels) + std::size_t(ch)) * sizeof f, sizeof f);
                differ += f != ours[mine][s];
            }
            EXPECT_EQ(differ, 0) << "channel " << ch;
        }
    }
}

TEST(Mp4Opus, CompactSizeTablesAndChunksDecodeTheirPackets) {
    ScratchDir dir;
    const std::vector<std::string> packets = encode(2, 25, 15);
    const auto reference = referenceDecode(packets, 2);
    for (int field : {4, 8, 16, 0}) {
        SCOPED_TRACE(field);
        OpusMovie movie;
        movie.packets = packets;
        movie.sizeField = field;
        movie.perChunk = 3;  // one stsc entry spreads the packets over 9 chunks
        const std::string path = dir.write("t.m4a", movie.file());
        const Mp4OpusTrack track = parsed(path);
        ASSERT_EQ(track.packetSizes.size(), packets.size());
        for (std::size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(track.packetSizes[i], packets[i].size()) << i;
        EXPECT_FALSE(track.editListUsed);
        EXPECT_EQ(track.startTrim, 312);
        EXPECT_EQ(track.outputLength, 25 * 960 - 312);
        Mp4OpusReader reader(path, track);
        const auto ours = readAll(reader);
        for (int c = 0; c < 2; ++c) EXPECT_EQ(ours[c], slice(reference[c], 312, 25 * 960 - 312));
    }
}

TEST(Mp4Opus, DurationsTimeScalesEditsAndGain) {
    ScratchDir dir;
    // Tied durations: the smaller wins; an stts longer than the packets is cut.
    OpusMovie tied;
    tied.packets = encode(1, 8, 1275, {960, 480});
    tied.channels = 1;
    tied.stts = {{4, 960}, {4, 480}, {3, 960}};
    Mp4OpusTrack track = parsed(dir.write("tied.mp4", tied.file()));
    EXPECT_EQ(track.packetDuration, 960u);  // 7 against 4
    tied.stts = {{4, 960}, {4, 480}};
    track = parsed(dir.write("tied.mp4", tied.file()));
    EXPECT_EQ(track.packetDuration, 480u);
    EXPECT_EQ(track.packetStarts.back(), 4 * 960 + 4 * 480);
    tied.stts = {{7, 960}};
    EXPECT_EQ(refusal(dir.write("tied.mp4", tied.file())), "its packet durations and sizes disagree");

    // 44.1 kHz media time: starts rounded to 48 kHz, ties to even; the edit
    // list's empty edit is passed over.
    OpusMovie cd;
    cd.packets = encode(2, 10);
    cd.mediaTimeScale = 44100;
    cd.stts = {{1, 882}, {1, 883}, {8, 882}};
    cd.edits = edts({{100, -1}, {150, 441}});
    track = parsed(dir.write("cd.mov", cd.file()));
    ASSERT_EQ(track.packetStarts.size(), 11u);
    EXPECT_EQ(track.packetStarts[1], 960);
    EXPECT_EQ(track.packetStarts[2], 1921);  // 1765 × 48000 / 44100 = 1921.09
    EXPECT_EQ(track.packetStarts.back(), 9601);  // 8821 × 48000 / 44100 = 9600.9
    EXPECT_TRUE(track.editListUsed);
    EXPECT_EQ(track.startTrim, 480);
    EXPECT_EQ(track.outputLength, 150 * 48);
    const auto reference = referenceDecode(cd.packets, 2);
    {
        Mp4OpusReader reader(dir.file("cd.mov"), track);
        const auto ours = readAll(reader, 333);
        EXPECT_EQ(ours[1], slice(reference[1], 480, 150 * 48));
    }

    // An output gain of 256 is 1 dB.
    cd.gain = 256;
    track = parsed(dir.write("gain.mov", cd.file()));
    EXPECT_EQ(track.outputGain, 256);
    Mp4OpusReader reader(dir.file("gain.mov"), track);
    const auto loud = readAll(reader);
    const float factor = float(std::pow(10.0, 1.0 / 20.0));
    for (std::size_t s = 0; s < loud[0].size(); s += 97) EXPECT_FLOAT_EQ(loud[0][s], reference[0][480 + s] * factor);
}

TEST(Mp4Opus, SeeksDecodeFromEightyMillisecondsBefore) {
    ScratchDir dir;
    OpusMovie movie;
    movie.packets = encode(2, 50);
    const std::string path = dir.write("seek.mp4", movie.file());
    const Mp4OpusTrack track = parsed(path);
    const auto reference = referenceDecode(movie.packets, 2);
    Mp4OpusReader reader(path, track);
    EXPECT_EQ(reader.seek(0), 0);
    EXPECT_EQ(reader.seek(3840), 0);  // 312 + 3840 - 3840 lies in packet 0
    EXPECT_EQ(reader.seek(10000), 6 * 960);
    // After the pre-roll the decoder has nearly settled on the signal, and
    // the samples line up with the wanted position exactly.
    std::vector<float> left(2000), right(2000);
    float* out[2] = {left.data(), right.data()};
    ASSERT_EQ(reader.read(out, 2000), 2000);
    auto distance = [&](int lag) {
        double sum = 0;
        for (int s = 0; s < 2000; ++s) {
            const double d = left[std::size_t(s)] - reference[0][std::size_t(312 + 10000 + s + lag)];
            sum += d * d;
        }
        return sum;
    };
    int best = -40;
    for (int lag = -40; lag <= 40; ++lag)
        if (distance(lag) < distance(best)) best = lag;
    EXPECT_EQ(best, 0);
    EXPECT_LT(std::sqrt(distance(0) / 2000), 0.05);  // the signal's own is 0.28

    EXPECT_EQ(reader.seek(track.outputLength + 5000), 46 * 960);  // clamped to the end
    EXPECT_EQ(reader.read(out, 2000), 0);
    reader.seek(track.outputLength - 10);
    EXPECT_EQ(reader.read(out, 2000), 10);
    reader.seek(0);
    const auto whole = readAll(reader);
    EXPECT_EQ(whole[0], slice(reference[0], 312, track.outputLength));
}

TEST(Mp4Opus, RefusalsAndTablesLargerThanTheFile) {
    ScratchDir dir;
    OpusMovie good;
    good.packets = encode(2, 6);

    OpusMovie m = good;
    m.stszBox = fullBox("stsz", 0, be32(100) + be32(50'000'000));
    EXPECT_EQ(refusal(dir.write("a.m4a", m.file())), "its packet table is too large");
    m.stszBox = fullBox("stsz", 0, be32(0) + be32(1'000'000) + be32(10));
    EXPECT_EQ(refusal(dir.write("a.m4a", m.file())), "its packet table is too large");
    m.stszBox = fullBox("stsz", 0, be32(0) + be32(50'000'001));
    EXPECT_EQ(refusal(dir.write("a.m4a", m.file())), "its packet table is too large");
    m.stszBox = fullBox("stz2", 0, zeros(3) + char(16) + be32(4'000'000) + be16(5));
    EXPECT_EQ(refusal(dir.write("a.m4a", m.file())), "its compact packet table cannot be read");
    m.stszBox = fullBox("stz2", 0, zeros(3) + char(12) + be32(1) + be16(5));
    EXPECT_EQ(refusal(dir.write("a.m4a", m.file())), "its compact packet table cannot be read");
    m = good;
    m.stcoBox = fullBox("stco", 0, be32(1) + be32(0x7FFFFFF0));
    EXPECT_EQ(refusal(dir.write("a.m4a", m.file())), "its packets lie outside the file");
    m = good;
    m.perChunk = 2;
    m.stcoBox = fullBox("stco", 0, be32(1) + be32(60));  // three chunks' packets, one chunk
    EXPECT_EQ(refusal(dir.write("a.m4a", m.file())), "its chunk table does not hold every packet");
    m = good;
    m.edits = edts({{0, 100000}});
    EXPECT_EQ(refusal(dir.write("a.m4a", m.file())), "it holds no frames");

    // A broken Opus track stops the search, even before a good one.
    m = good;
    m.channels = 0;
    const std::string broken = dir.write("broken.m4a", m.file());
    EXPECT_EQ(refusal(broken), "its dOps box says no channels");
    EXPECT_EQ(opusInMp4Message(broken, "its dOps box says no channels"),
              "Opus in an .m4a: cannot decode it (its dOps box says no channels)");
    EXPECT_EQ(opusInMp4Message("/x.y/noext", ""), "Opus in an MPEG-4 file: cannot decode it");

    // A picture track before the Opus one is passed over.
    m = good;
    m.pictureTrackFirst = true;
    EXPECT_EQ(parsed(dir.write("second.mp4", m.file())).channels, 2);

    // Not an MPEG-4 Opus file: no reason, the file is left to others.
    EXPECT_EQ(refusal(dir.write("text.mp4", "plain text, not boxes")), "");
    EXPECT_EQ(refusal(dir.write("nomoov.mp4", box("ftyp", "isom") + box("mdat", "x"))), "");
    EXPECT_EQ(refusal(dir.file("missing.mp4")), "cannot open it (No such file or directory)");
    const std::string fifo = dir.file("fifo.m4a");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(refusal(fifo), "");  // not waited on
    EXPECT_FALSE(isMp4Extension("a.ogg"));
    EXPECT_TRUE(isMp4Extension("A.3G2"));

    // libopus refuses a family-0 header with three channels.
    m = good;
    m.channels = 3;
    const std::string three = dir.write("three.mp4", m.file());
    try {
        Mp4OpusReader reader(three, parsed(three));
        ADD_FAILURE() << "three channels in family 0 were taken";
    } catch (const dravkit::AudioFileError& e) {
        EXPECT_STREQ(e.what(), "Opus in an .mp4: cannot decode it (libopus does not take 3 channel(s): invalid argument)");
    }

    // A file cut short after its tables were read.
    const std::string cut = dir.write("cut.mp4", good.file());
    Mp4OpusTrack track = parsed(cut);
    std::filesystem::resize_file(cut, 100);
    Mp4OpusReader reader(cut, track);
    float left[100], right[100];
    float* out[2] = {left, right};
    try {
        reader.read(out, 100);
        ADD_FAILURE() << "a missing packet was not reported";
    } catch (const dravkit::AudioFileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("cannot read Opus packet 0 of 6 of \"" + cut + "\"", 0), 0u) << e.what();
    }
}
