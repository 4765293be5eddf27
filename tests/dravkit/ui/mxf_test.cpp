#include "dravkit/ui/mxf.h"

#include <gtest/gtest.h>

#include "dravkit/log.h"

#include "dravkit/ui/mxf_sets.h"
#include "tests/cq/media/movie_files.h"
#include "tests/dravkit/scratch.h"
#include "tests/dravkit/ui/mxf_builder.h"

using namespace dravkit::ui;
using namespace mxf_test;

namespace {

// A frame-wrapped file: header partition with metadata, then the frames.
struct Layout {
    Bytes runIn;
    Bytes label = kProResHq;
    std::int64_t duration = 3;
    int frames = 3;
    Packages packages;
    Bytes footerMetadata;       // structural sets repeated in the footer
    bool bodyPartition = false;  // the essence follows a body partition pack
    std::int64_t footerOffset = 0;
};

Bytes proResFrame(int i) { return be(40, 4) + "icpf" + Bytes(32, char(i)); }

Bytes build(const Layout& l) {
    Bytes head = pictureDescriptor(l.label, l.duration) + packages(l.packages);
    Bytes essence;
    for (int i = 0; i < l.frames; ++i) essence += klv(essenceKey(0x15, 1, 1), proResFrame(i));
    const Bytes headerPack = partition(2, 0);
    Bytes body = (l.bodyPartition ? partition(3, 0) : Bytes()) + essence;
    const std::int64_t footerAt = std::int64_t(headerPack.size() + head.size() + body.size());
    Bytes file = partition(2, l.footerOffset ? l.footerOffset : footerAt) + head + body;
    file += partition(4, footerAt) + l.footerMetadata;
    return l.runIn + file;
}

struct Read {
    bool ok;
    MxfRecord record;
};
Read readBytes(const ScratchDir& dir, const Bytes& bytes, int mode) {
    const std::string path = dir.write("t.mxf", bytes);
    Read r{false, {}};
    r.ok = readMxf(path, r.record, mode);
    return r;
}

std::string probe(const std::string& path, const std::string& entries) {
    std::string out = movie_test::run("ffprobe -v error -count_packets -select_streams v:0 -show_entries " + entries +
                                      " -of csv=p=0 " + path);
    while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
    return out;
}

}  // namespace

TEST(MxfReader, FfmpegFilesAgreeWithFfprobe) {
    ScratchDir dir;
    const std::string src = "-f lavfi -i testsrc2=size=128x72:rate=25:duration=0.48 ";
    const std::string sine = "-f lavfi -i sine=sample_rate=48000:duration=0.48 ";
    struct Case {
        std::string name, args, op, wrapping, coding, code;
        int soundTracks;
    } cases[] = {
        {"h264.mxf", src + sine + sine + "-map 0 -map 1 -map 2 -c:v libx264 -bf 2 -g 6 -c:a pcm_s24le -timecode 10:00:00:00",
         "OP1a", "frame-wrapped", "H.264 (AVC Long GOP)", "", 2},
        {"prores.mxf", src + "-c:v prores_aw -profile:v 3", "OP1a", "frame-wrapped", "ProRes 422 HQ", "apch", 0},
        {"atom.mxf", src + "-c:v prores_aw -profile:v 1 -f mxf_opatom", "OPAtom", "clip-wrapped", "ProRes 422 LT", "apcs", 0},
        {"dnx.mxf", "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=0.12 -c:v dnxhd -b:v 90M -pix_fmt yuv422p", "OP1a",
         "frame-wrapped", "DNxHD / DNxHR (VC-3)", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        movie_test::run("ffmpeg -hide_banner -loglevel error -y " + c.args + " " + path + " 2>&1");
        const std::string facts = probe(path, "stream=width,height,r_frame_rate,nb_read_packets");
        MxfInfo header, full;
        ASSERT_TRUE(probeMxfHeader(path, header));
        ASSERT_TRUE(readMxfFrames(path, full));
        for (const MxfInfo* i : {&header, &full}) {
            EXPECT_EQ(i->operationalPattern, c.op);
            EXPECT_EQ(i->codingName, c.coding);
            EXPECT_EQ(i->proResCode, c.code);
            EXPECT_EQ(i->error, "");
            EXPECT_EQ(facts, dravkit::formatString("%d,%d,%d/%d,%lld", i->width, i->height, i->rateNum, i->rateDen,
                                          static_cast<long long>(i->frames)));
        }
        EXPECT_EQ(header.wrapping, c.wrapping);
        MxfInfo nal = header;
        EXPECT_EQ(readMxfNalStream(path, nal), c.soundTracks > 0);
        if (c.soundTracks) EXPECT_EQ(nal.frames, full.frames);
        else EXPECT_EQ(nal.error, "an MXF of " + c.coding + " is not read on Linux yet");
        EXPECT_EQ(full.soundTracks, c.soundTracks);
        if (c.soundTracks) {
            EXPECT_EQ(full.soundSampleRate, 48000);
            EXPECT_EQ(full.soundBits, 24);
            EXPECT_EQ(full.timecodeStart, 900000);
            EXPECT_EQ(full.timecodeBase, 25);
            EXPECT_EQ(header.timecodeStart, 900000);
        }
    }
}

TEST(MxfReader, PacketWalkCases) {
    ScratchDir dir;
    {
        SCOPED_TRACE("a run-in is skipped and offsets follow it");
        Layout l;
        l.runIn = Bytes(65538, 'r');
        Read r = readBytes(dir, build(l), MxfFullRead);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.record.pictureFrames.size(), 3u);
        EXPECT_EQ(r.record.info.error, "");
        const Bytes file = movie_test::readFile(dir.file("t.mxf"));
        EXPECT_EQ(file.substr(std::size_t(r.record.pictureFrames[2].first), 40), proResFrame(2));
        EXPECT_FALSE(r.record.info.cutShort);
    }
    {
        SCOPED_TRACE("repeated index segments count once");
        Layout l;
        const Bytes seg = indexSegment(0, 3);
        l.footerMetadata = seg + seg;
        Bytes b = build(l);
        Read r = readBytes(dir, b, MxfFullRead);
        EXPECT_EQ(r.record.info.indexDuration, 3);
    }
    {
        SCOPED_TRACE("a footer past the end: cut short, no frames");
        Layout l;
        l.duration = 0;
        l.footerOffset = 1 << 30;
        Read r = readBytes(dir, build(l), MxfHeaderProbe);
        EXPECT_TRUE(r.record.info.cutShort);
        EXPECT_EQ(r.record.info.frames, 0);
        EXPECT_EQ(r.record.info.error, "its duration is not in its header");
    }
    {
        SCOPED_TRACE("the header probe stops at a body partition");
        Layout l;
        l.bodyPartition = true;
        l.label = kH264Label;
        Read r = readBytes(dir, build(l), MxfHeaderProbe);
        EXPECT_TRUE(r.record.pictureFrames.empty());
        EXPECT_EQ(r.record.streamKind, NalNone);
    }
    {
        SCOPED_TRACE("a second picture track's elements are not listed");
        Layout l;
        Bytes b = build(l);
        const Bytes other = klv(essenceKey(0x15, 2, 1), proResFrame(9));
        const std::size_t footer = b.rfind(partition(4, 0).substr(0, 16));
        b.insert(footer, other);
        Read r = readBytes(dir, b, MxfFullRead);
        EXPECT_EQ(r.record.pictureFrames.size(), 3u);
    }
    {
        SCOPED_TRACE("an unknown MPEG byte has no name");
        Layout l;
        l.label = kUnnamedLabel;
        Read r = readBytes(dir, build(l), MxfHeaderProbe);
        EXPECT_FALSE(r.record.info.namedCoding);
        EXPECT_EQ(r.record.info.error, "a coding of label 060e2b340401010d0401020201100000 in MXF: not read yet");
    }
    {
        SCOPED_TRACE("no header partition");
        Read r = readBytes(dir, Bytes(100, 'x'), MxfHeaderProbe);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.record.info.error, "no MXF header partition");
    }
}

TEST(MxfReader, ClipWrappedEssenceIsCutWhereItsIndexSays) {
    ScratchDir dir;
    Bytes element;
    std::vector<std::int64_t> offsets;
    for (int i = 0; i < 4; ++i) offsets.push_back(std::int64_t(element.size()) + 100), element += proResFrame(i);
    struct Case {
        std::vector<std::int64_t> offsets;
        std::int64_t editUnit;
        bool cut;
        Bytes prefix;
    } cases[] = {
        {offsets, 0, true},               // offsets from 100: tried relative to the first
        {{0, 40, 80, 120}, 0, true},      // from the element's start
        {{}, 40, true},                   // constant edit unit
        {{0, 40}, 0, false},              // fewer offsets than frames
        {{3, 43, 83, 123}, 0, false, Bytes(40, 'j')},  // offsets that land on no frame
        {{}, 1LL << 40, false},           // an edit unit far beyond the element
    };
    for (const Case& c : cases) {
        Bytes head = pictureDescriptor(kProResHq, 4) + indexSegment(0, 4, c.editUnit, c.offsets);
        Bytes b = partition(2, 0, 0x10, 0) + head + klv(essenceKey(0x15, 1, 1), c.prefix + element);
        b += partition(4, 0, 0x10, 0) + indexSegment(0, 4, c.editUnit, c.offsets);
        Read r = readBytes(dir, b, MxfFullRead);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.record.info.operationalPattern, "OPAtom");
        if (c.cut) {
            ASSERT_EQ(r.record.pictureFrames.size(), 4u);
            const Bytes file = movie_test::readFile(dir.file("t.mxf"));
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(file.substr(std::size_t(r.record.pictureFrames[i].first), std::size_t(r.record.pictureFrames[i].second)),
                          proResFrame(i));
            EXPECT_EQ(r.record.info.wrapping, "clip-wrapped");
            EXPECT_EQ(r.record.info.error, "");
        } else {
            EXPECT_EQ(r.record.info.error,
                      "clip-wrapped ProRes (an OPAtom file's): its index does not say where its frames begin");
        }
    }
}

TEST(MxfReader, HostileValuesNeverAllocateOrOverflow) {
    ScratchDir dir;
    // An index that claims 2^32-1 entries of huge durations, a BER length of 2^63.
    Bytes seg = klv(indexKey(), item(0x3F0C, be(INT64_MAX, 8)) + item(0x3F0D, be(INT64_MAX, 8)) +
                                    item(0x3F05, be(0xFFFFFFFF, 4)) + item(0x3F0A, be(0xFFFFFFFF, 4) + be(11, 4) + Bytes(11, 1)));
    Bytes b = partition(2, 0) + pictureDescriptor(kProResHq, INT64_MAX) + seg + klv(essenceKey(0x15, 1, 1), proResFrame(0));
    b += key({0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x15, 0x01, 0x01, 0x01}) + "\x88" + be(~0ull >> 1, 8);
    for (int mode : {MxfFullRead, MxfHeaderProbe}) {
        Read r = readBytes(dir, b, mode);
        ASSERT_TRUE(r.ok);
        EXPECT_LE(r.record.info.indexDuration, std::int64_t(b.size()));
    }
    MxfRecord record;
    EXPECT_FALSE(readMxf(dir.file("missing.mxf"), record, MxfFullRead));
    EXPECT_EQ(record.info.error, "cannot open it");
    EXPECT_TRUE(isMxfPath("/a/B.MXF"));
    EXPECT_FALSE(isMxfPath("/a/mxf"));
}

TEST(MxfTimecode, TrackSearchCases) {
    ScratchDir dir;
    struct Case {
        const char* name;
        Packages p;
        bool inFooter;
        std::int64_t start;
        std::string source;
    } cases[] = {
        {"material", {25, 0, true, false}, false, 900000, "its material package's timecode track"},
        {"file", {25, 0, false, true}, false, 900000, "its file package's timecode track (its picture's source clips: 0 frames in)"},
        {"start position", {50, 50, false, true}, false, 900025,
         "its file package's timecode track (its picture's source clips: 25 frames in)"},
        {"bad base", {25, 0, false, true, 900000, 1001}, false, -1, ""},
        {"a start past the 64-bit range", {1, INT64_MAX, false, true}, false, -1, ""},
        {"footer wins", {25, 0, true, false, 1000}, true, 1000, "its footer's material package's timecode track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        if (c.inFooter) l.footerMetadata = packages(c.p);
        else l.packages = c.p;
        for (int mode : {MxfFullRead, MxfHeaderProbe}) {
            if (c.inFooter) l.duration = mode == MxfHeaderProbe ? 0 : 3;  // the probe reads the footer for a duration
            Read r = readBytes(dir, build(l), mode);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.record.info.timecodeStart, c.start);
            EXPECT_EQ(r.record.info.timecodeSource, c.source);
            if (c.start >= 0) EXPECT_EQ(r.record.info.timecodeBase, 25);
        }
    }
}
