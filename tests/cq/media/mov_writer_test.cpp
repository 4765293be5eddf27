#include "cq/media/mov_writer.h"

#include "cq/media/file_publish.h"
#include "cq/media/mov_reader.h"
#include "tests/cq/media/movie_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace cq::media;
using namespace movie_test;

namespace {

constexpr std::int64_t kClock = 1700000000;

// A small movie of `frames` frames of 100 + i bytes each, one time unit long.
bool writeSmall(MovWriter& w, const std::string& path, const MovVideoDescription& d, int frames,
                std::string& error, bool fastStart = false) {
    w.setClockForTests(kClock);
    if (!w.open(path, d, nullptr, error)) return false;
    for (int i = 0; i < frames; ++i) {
        std::string bytes(100 + i, char('a' + i));
        if (!w.writeFrame(bytes.data(), bytes.size(), 1, error)) return false;
    }
    return w.finish(fastStart, error);
}

Atom videoStsd(const std::string& b) { return atomAt(b, {"moov", "trak", "mdia", "minf", "stbl", "stsd"}); }
Atom videoStbl(const std::string& b, std::size_t from = 0) {
    return atomAt(b, {"moov", "trak", "mdia", "minf", "stbl"}, from);
}

class MovWriterTest : public ::testing::Test {
protected:
    ScratchFolder folder{"cq-mov-writer"};
};

TEST_F(MovWriterTest, VideoSampleDescriptionHoldsItsAtoms) {
    struct Case {
        bool hdr;
        std::string name;
        std::uint32_t size;
    } cases[] = {{false, "Apple ProRes 422 HQ", 174},
                 {true, "Apple ProRes 422 HQ", 218},
                 {false, std::string(40, 'n'), 174}};
    for (const Case& c : cases) {
        MovVideoDescription d;
        d.width = 64;
        d.height = 48;
        d.writeHdrMetadata = c.hdr;
        d.masteringDisplay[0] = 0x12;
        d.contentLightLevel[3] = 0x34;
        d.compressorName = c.name;
        MovWriter w;
        std::string error;
        ASSERT_TRUE(writeSmall(w, folder.path("d.mov"), d, 2, error)) << error;
        std::string b = readFile(folder.path("d.mov"));
        Atom stsd = videoStsd(b);
        ASSERT_TRUE(stsd.found);
        std::size_t desc = stsd.payload + 8;
        EXPECT_EQ(u32(b, desc), c.size);
        EXPECT_EQ(b.substr(desc + 4, 4), "apch");
        // The name field: one length byte and at most 31 characters.
        std::size_t nameLength = std::min<std::size_t>(c.name.size(), 31);
        EXPECT_EQ(std::uint8_t(b[desc + 50]), nameLength);
        EXPECT_EQ(b.substr(desc + 51, nameLength), c.name.substr(0, nameLength));
        Atom colr = child(b, desc + 86, desc + c.size, "colr");
        ASSERT_TRUE(colr.found);
        EXPECT_EQ(b.substr(colr.payload, 4), "nclc");
        Atom mdcv = child(b, desc + 86, desc + c.size, "mdcv");
        EXPECT_EQ(mdcv.found, c.hdr);
        if (c.hdr) {
            EXPECT_EQ(std::uint8_t(b[mdcv.payload]), 0x12);
            Atom clli = child(b, desc + 86, desc + c.size, "clli");
            EXPECT_EQ(std::uint8_t(b[clli.payload + 3]), 0x34);
        }
    }
}

TEST_F(MovWriterTest, SyncAndCompositionTablesOnlyWhenNeeded) {
    struct Case {
        std::vector<bool> sync;        // frames 0 and 1 go through writeFrame
        std::vector<int> offsets;
        std::vector<std::uint32_t> stss;  // empty: no "stss"
        std::vector<std::uint32_t> ctts;  // (count, offset) pairs; empty: no "ctts"
    } cases[] = {
        {{true, true, true, true}, {0, 0, 0, 0}, {}, {}},
        {{true, true, false, true}, {0, 0, 0, 0}, {1, 2, 4}, {}},
        {{true, true, true, true}, {0, 0, 2, 2}, {}, {2, 0, 2, 2}},
    };
    for (const Case& c : cases) {
        MovWriter w;
        std::string error;
        ASSERT_TRUE(w.open(folder.path("s.mov"), MovVideoDescription{}, nullptr, error)) << error;
        for (std::size_t i = 0; i < c.sync.size(); ++i) {
            char byte = char(i);
            bool ok = i < 2 ? w.writeFrame(&byte, 1, 1, error)
                            : w.writeCodedFrame(&byte, 1, 1, c.sync[i], c.offsets[i], error);
            ASSERT_TRUE(ok) << error;
        }
        ASSERT_TRUE(w.finish(false, error)) << error;
        std::string b = readFile(folder.path("s.mov"));
        Atom stbl = videoStbl(b);
        Atom stss = child(b, stbl, "stss");
        ASSERT_EQ(stss.found, !c.stss.empty());
        for (std::size_t i = 0; i < c.stss.size(); ++i) EXPECT_EQ(u32(b, stss.payload + 8 + 4 * i), c.stss[i]);
        Atom ctts = child(b, stbl, "ctts");
        ASSERT_EQ(ctts.found, !c.ctts.empty());
        if (ctts.found) {
            EXPECT_EQ(u32(b, ctts.payload + 4), c.ctts.size() / 2);
            for (std::size_t i = 0; i < c.ctts.size(); ++i) EXPECT_EQ(u32(b, ctts.payload + 8 + 4 * i), c.ctts[i]);
        }
    }
}

TEST_F(MovWriterTest, TimecodeTrackSkippedWithoutScaleOrFrameDuration) {
    struct Case {
        std::uint32_t scale, duration;
        bool track;
    } cases[] = {{24, 1, true}, {0, 1, false}, {24, 0, false}};
    for (const Case& c : cases) {
        MovVideoDescription d;
        d.hasTimecode = true;
        d.timecodeStart = 86400;
        d.timecodeTimeScale = c.scale;
        d.timecodeFrameDuration = c.duration;
        d.timecodeFrames = 24;
        MovWriter w;
        std::string error;
        ASSERT_TRUE(writeSmall(w, folder.path("t.mov"), d, 3, error)) << error;
        std::string b = readFile(folder.path("t.mov"));
        EXPECT_EQ(u32(b, 36), 86400u);  // the sample is there all the same
        EXPECT_EQ(atomAt(b, {"moov", "trak#1"}).found, c.track);
        EXPECT_EQ(atomAt(b, {"moov", "trak", "tref"}).found, c.track);
        Atom mvhd = atomAt(b, {"moov", "mvhd"});
        EXPECT_EQ(u32(b, mvhd.end - 4), c.track ? 3u : 2u);
        if (c.track) {
            Atom stco = atomAt(b, {"moov", "trak#1", "mdia", "minf", "stbl", "stco"});
            EXPECT_EQ(u32(b, stco.payload + 8), 36u);
        }
    }
}

TEST_F(MovWriterTest, MediaDataPastFourGigabytesGetsSixtyFourBitSize) {
    for (std::uint64_t end : {0xFFFFFFFFull + 28, 0xFFFFFFFFull + 29}) {
        MovWriter w;
        std::string error;
        ASSERT_TRUE(w.open(folder.path("big.mov"), MovVideoDescription{}, nullptr, error));
        ASSERT_TRUE(w.writeFrame("abcd", 4, 1, error));
        w.skipForTests(end - w.position());
        ASSERT_TRUE(w.finish(false, error)) << error;
        std::string b = readFile(folder.path("big.mov"));
        if (end - 28 <= 0xFFFFFFFF) {
            EXPECT_EQ(b.substr(24, 4), "wide");
            EXPECT_EQ(u32(b, 28), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(u32(b, 20), 1u);
            EXPECT_EQ(b.substr(24, 4), "mdat");
            EXPECT_EQ(u64(b, 28), end - 20);
        }
    }
}

TEST_F(MovWriterTest, OffsetsPastFourGigabytesOnlyAfterFastStartGetCo64) {
    const std::uint64_t late = 0xFFFFFFFFull - 50;
    std::vector<std::uint64_t> written;
    for (bool fastStart : {false, true}) {
        MovWriter w;
        std::string error;
        MovSoundDescription sound;
        ASSERT_TRUE(w.open(folder.path("co.mov"), MovVideoDescription{}, &sound, error));
        std::string pcm(6 * 10, '\0');
        ASSERT_TRUE(w.writeFrame("abcd", 4, 1, error));
        ASSERT_TRUE(w.writeSound(pcm.data(), 10, error));
        w.skipForTests(late - w.position());
        ASSERT_TRUE(w.writeFrame("efgh", 4, 1, error));
        written = w.tables().chunkOffsets;
        ASSERT_TRUE(w.finish(fastStart, error)) << error;
        std::string b = readFile(folder.path("co.mov"));
        std::size_t moovAt = fastStart ? 20 : b.rfind("moov") - 4;
        std::uint64_t shift = fastStart ? u32(b, 20) : 0;
        Atom stbl = videoStbl(b, moovAt);
        ASSERT_TRUE(stbl.found);
        Atom co64 = child(b, stbl, "co64");
        EXPECT_EQ(co64.found, fastStart);
        EXPECT_EQ(child(b, stbl, "stco").found, !fastStart);
        if (fastStart) {
            // The atom's own size is the shift, after the table grew.
            EXPECT_EQ(u64(b, co64.payload + 8), written[0] + shift);
            EXPECT_EQ(u64(b, co64.payload + 16), written[1] + shift);
            // The sound track's offsets stay small enough for "stco".
            Atom sound = atomAt(b, {"moov", "trak#1", "mdia", "minf", "stbl", "stco"}, moovAt);
            EXPECT_EQ(u32(b, sound.payload + 8), 40 + shift);
        }
    }
}

TEST_F(MovWriterTest, DurationsPastThirtyTwoBitsAreRefused) {
    MovVideoDescription d;
    d.timeScale = 2000000000;
    MovSoundDescription slow{MovSoundFormat::Lpcm24, 1.0, 1};
    struct Case {
        std::uint32_t frameDuration;
        bool sound;
    } cases[] = {{0xFFFFFFFFu, false}, {1, true}};
    for (const Case& c : cases) {
        writeFile(folder.path("keep.mov"), "earlier movie");
        MovWriter w;
        std::string error;
        ASSERT_TRUE(w.open(folder.path("keep.mov"), d, c.sound ? &slow : nullptr, error));
        ASSERT_TRUE(w.writeFrame("a", 1, c.frameDuration, error));
        ASSERT_TRUE(w.writeFrame("b", 1, c.frameDuration, error));
        if (c.sound) {
            ASSERT_TRUE(w.writeSound("abcdefghi", 3, error));  // 3 s at 2e9 a second
        }
        EXPECT_FALSE(w.finish(false, error));
        EXPECT_EQ(error, "durata o conteggio oltre 32 bit");
        EXPECT_EQ(readFile(folder.path("keep.mov")), "earlier movie");
        EXPECT_EQ(folder.names().size(), 1u);
    }
}

TEST_F(MovWriterTest, UnfinishedMoviesLeaveNoFile) {
    std::string error;
    const std::string target = folder.path("m.mov");
    writeFile(target, "earlier movie");
    auto started = [&](MovWriter& w, const std::string& path) {
        return w.open(path, MovVideoDescription{}, nullptr, error) && w.writeFrame("abc", 3, 1, error);
    };
    {
        MovWriter w;
        ASSERT_TRUE(started(w, target));
        w.abandon();
        MovWriter destroyed;
        ASSERT_TRUE(started(destroyed, target));
        MovWriter reopened;
        ASSERT_TRUE(started(reopened, folder.path("first.mov")));
        ASSERT_TRUE(started(reopened, target));
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"m.mov"});
    EXPECT_EQ(readFile(target), "earlier movie");

    MovWriter w;
    EXPECT_FALSE(w.writeFrame("a", 1, 1, error));
    EXPECT_EQ(error, "file non aperto");
    EXPECT_FALSE(w.finish(false, error));
    EXPECT_EQ(error, "file non aperto");
    EXPECT_FALSE(w.writeSound("a", 1, error));
    EXPECT_EQ(error, "nessuna traccia audio");
    EXPECT_FALSE(w.open(folder.path("no/such/folder.mov"), MovVideoDescription{}, nullptr, error));
    EXPECT_EQ(error, "non si crea " + folder.path("no/such/folder.mov"));
    ASSERT_TRUE(started(w, target));
    EXPECT_FALSE(w.writeSound("a", 1, error));
    EXPECT_EQ(error, "nessuna traccia audio");
    EXPECT_FALSE(w.writeFrame("a", 0x100000000ull, 1, error));
    EXPECT_EQ(error, "frame oltre 4 GB");
    ASSERT_TRUE(w.finish(true, error)) << error;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"m.mov"});
    EXPECT_NE(readFile(target), "earlier movie");
}

TEST_F(MovWriterTest, ALinkPlantedAtTheTemporaryNameIsNotWrittenThrough) {
    const std::string target = folder.path("m.mov");
    const std::string victim = folder.path("victim");
    writeFile(victim, "keep me");
    // The writer's temporary name is the next one after this.
    const std::string stem = temporaryStem(target);
    const std::size_t dash = stem.rfind('-');
    const std::string next = stem.substr(0, dash + 1) + std::to_string(std::stoul(stem.substr(dash + 1)) + 1);
    fs::create_symlink(victim, next + ".cqtmp");
    MovWriter w;
    std::string error;
    EXPECT_FALSE(w.open(target, MovVideoDescription{}, nullptr, error));
    EXPECT_EQ(error, "non si crea " + target);
    EXPECT_EQ(readFile(victim), "keep me");
}

TEST_F(MovWriterTest, FullDiskFailsTheWriteAndTheFastStartWithoutLeavingFiles) {
    const std::string target = folder.path("full.mov");
    std::string frame(20000, 'x');
    // The first frame does not fit at all.
    int code = withFileSizeLimit(10000, [&] {
        MovWriter w;
        std::string error;
        if (!w.open(target, MovVideoDescription{}, nullptr, error)) return 2;
        if (w.writeFrame(frame.data(), frame.size(), 1, error)) return 3;
        if (error != "scrittura fallita su " + target + " (disco pieno?)") return 4;
        // The partly written movie is gone at once.
        return w.isOpen() || !folder.names().empty() ? 5 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(folder.names().empty());
    // The media data fits, the rewrite with the movie atom in front does not.
    code = withFileSizeLimit(36 + 2 * frame.size() + 100, [&] {
        MovWriter w;
        std::string error;
        if (!w.open(target, MovVideoDescription{}, nullptr, error)) return 2;
        for (int i = 0; i < 2; ++i)
            if (!w.writeFrame(frame.data(), frame.size(), 1, error)) return 3;
        if (w.finish(true, error)) return 4;
        return error == "fast start fallito su " + target ? 0 : 5;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(MovWriterTest, FastStartMovesTheMovieAtomInFront) {
    MovVideoDescription d;
    d.hasTimecode = true;
    d.timecodeTimeScale = 24;
    d.timecodeFrameDuration = 1;
    d.timecodeDuration = 1e300;  // the length is refused, not wrapped
    std::string error;
    MovWriter refused;
    EXPECT_FALSE(writeSmall(refused, folder.path("long.mov"), d, 5, error));
    EXPECT_EQ(error, "durata o conteggio oltre 32 bit");
    d.timecodeDuration = 0;
    MovWriter a;
    ASSERT_TRUE(writeSmall(a, folder.path("plain.mov"), d, 5, error, false)) << error;
    std::string plain = readFile(folder.path("plain.mov"));
    for (bool kernelCopy : {true, false}) {
        MovWriter b;
        b.setKernelCopyForTests(kernelCopy);
        ASSERT_TRUE(writeSmall(b, folder.path("fast.mov"), d, 5, error, true)) << error;
        std::string fast = readFile(folder.path("fast.mov"));
        ASSERT_EQ(plain.size(), fast.size());
        Atom moov = atomAt(fast, {"moov"});
        ASSERT_EQ(moov.start, 20u);
        // ftyp, then the movie atom, then the media data byte for byte.
        EXPECT_EQ(fast.substr(0, 20), plain.substr(0, 20));
        EXPECT_EQ(fast.substr(moov.end), plain.substr(20, plain.size() - 20 - moov.size()));
        // The plain movie's atom is the same but for its offsets.
        Atom plainMoov = atomAt(plain, {"moov"});
        EXPECT_EQ(plainMoov.size(), moov.size());
        Atom tc = atomAt(fast, {"moov", "trak#1", "mdia", "minf", "stbl", "stco"});
        EXPECT_EQ(u32(fast, tc.payload + 8), 36 + moov.size());
    }
    EXPECT_EQ(folder.names().size(), 2u);
}

// A ProRes movie of ours, built from frames ffmpeg coded, as other programs
// see it.
TEST_F(MovWriterTest, ProResMovieWithSoundAndTimecodeReadsBackInFfmpeg) {
    const std::string source = folder.path("source.mov");
    // The frames carry BT.709 in their own headers too, which ffprobe
    // prefers to the container's.
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=24 -frames:v 24 "
        "-vf setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709 -c:v prores_ks -profile:v 3 "
        "-pix_fmt yuv422p10le " + source + " 2>&1");
    MovIndex index;
    std::string error;
    ASSERT_TRUE(readMovIndex(source, index, error)) << error;
    ASSERT_EQ(index.sizes.size(), 24u);
    std::string coded = readFile(source);

    for (bool fastStart : {false, true}) {
        const std::string path = folder.path(fastStart ? "fast.mov" : "plain.mov");
        MovVideoDescription d;
        d.width = 320;
        d.height = 240;
        d.orientation = 1;
        d.hasTimecode = true;
        d.timecodeStart = 24 * 3600;
        d.timecodeTimeScale = 24;
        d.timecodeFrameDuration = 1;
        d.timecodeFrames = 24;
        MovSoundDescription sound{MovSoundFormat::Lpcm24, 48000, 2};
        MovWriter w;
        ASSERT_TRUE(w.open(path, d, &sound, error)) << error;
        std::string pcm(2000 * 6, '\0');
        for (int s = 0; s < 2000; ++s) pcm[s * 6 + 1] = pcm[s * 6 + 4] = char(s & 0x7F);  // a quiet ramp
        for (std::size_t i = 0; i < index.sizes.size(); ++i) {
            ASSERT_TRUE(w.writeFrame(coded.data() + index.offsets[i], index.sizes[i], 1, error)) << error;
            ASSERT_TRUE(w.writeSound(pcm.data(), 2000, error)) << error;
        }
        ASSERT_TRUE(w.finish(fastStart, error)) << error;

        std::string probe = run("ffprobe -v error -show_format -show_streams -of flat " + path);
        for (const char* expected :
             {"format.tags.major_brand=\"qt  \"", "streams.stream.0.codec_tag_string=\"apch\"",
              "streams.stream.0.nb_frames=\"24\"", "streams.stream.0.color_primaries=\"bt709\"",
              "streams.stream.0.color_transfer=\"bt709\"", "streams.stream.0.color_space=\"bt709\"",
              "streams.stream.0.tags.timecode=\"01:00:00:00\"",
              "streams.stream.0.side_data_list.side_data.0.rotation=-90",
              "streams.stream.1.codec_name=\"pcm_s24le\"", "streams.stream.1.sample_rate=\"48000\"",
              "streams.stream.2.codec_tag_string=\"tmcd\"", "format.duration=\"1.000000\""})
            EXPECT_NE(probe.find(expected), std::string::npos) << expected << " in\n" << probe;
        std::string atoms = run("ffprobe -v trace " + path + " 2>&1");
        EXPECT_NE(atoms.find("nclc: pri 1 trc 1 matrix 1"), std::string::npos);
        EXPECT_EQ(run("ffmpeg -v error -xerror -i " + path + " -f null - 2>&1"), "");
    }
}

}  // namespace
