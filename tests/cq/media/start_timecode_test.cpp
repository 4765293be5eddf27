// Start timecodes: ffmpeg's own timecode tracks, byte-built tmcd, tc64 and
// rtmd tracks, Sony XML inside the movie and beside it, and MXF.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "cq/media/start_timecode.h"
#include "tests/cq/media/media_files.h"

namespace cq::media::testing {
namespace {

using dravkit::ui::MediaTimecode;
using dravkit::ui::readMediaTimecode;

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Track {
    const char* handler = "vide";
    const char* format = "avc1";
    std::string entryTail;  // the sample entry after its 16-byte head
    std::uint32_t timescale = 25;
    std::uint32_t delta = 1;
    std::string sample;  // the first sample's bytes
};

// A movie of byte-built tracks: their first samples in "mdat", then "moov"
// (with `moovTail` after the tracks).
std::string movie(const std::vector<Track>& tracks, const std::string& moovTail = "") {
    std::string samples;
    std::vector<std::uint32_t> offsets;
    for (const Track& t : tracks) {
        offsets.push_back(std::uint32_t(8 + samples.size()));
        samples += t.sample;
    }
    std::string traks;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        const std::string entry = be32(std::uint32_t(16 + t.entryTail.size())) + t.format + zeros(6) + be16(1) + t.entryTail;
        const std::string stbl = box(
            "stbl", boxes({fullBox("stsd", 0, be32(1) + entry), fullBox("stts", 0, be32(1) + be32(1) + be32(t.delta)),
                           fullBox("stco", 0, be32(1) + be32(offsets[i])),
                           fullBox("stsz", 0, be32(0) + be32(1) + be32(std::uint32_t(t.sample.size())))}));
        traks += box("trak", box("mdia", boxes({mdhd(t.timescale), hdlr(t.handler), box("minf", stbl)})));
    }
    return box("mdat", samples) + box("moov", mvhd(1000) + traks + moovTail);
}

// A timecode sample entry's tail: reserved, flags, time scale, frame
// duration, number of frames, reserved.
Track tmcd(std::uint32_t flags, std::uint32_t scale, std::uint32_t duration, int frames, std::string sample,
           const char* format = "tmcd") {
    Track t;
    t.handler = "tmcd";
    t.format = format;
    t.entryTail = zeros(4) + be32(flags) + be32(scale) + be32(duration) + char(frames) + zeros(1);
    t.sample = std::move(sample);
    return t;
}

// An rtmd sample whose timecode item says flags, hh:mm:ss, frames at fps.
Track rtmd(int flags, int hours, int minutes, int seconds, int frames, int fps) {
    Track t;
    t.handler = "meta";
    t.format = "rtmd";
    const std::string item = be16(0xF001) + be16(8) + char(flags) + char(hours) + char(minutes) + char(seconds) +
                             be16(unsigned(frames)) + be16(unsigned(fps));
    std::string sample = zeros(8) + item;
    sample.resize(32, '\0');
    sample.replace(0, 2, be16(unsigned(sample.size())));
    t.sample = sample;
    return t;
}

Track video(std::uint32_t timescale, std::uint32_t delta) {
    Track t;
    t.timescale = timescale;
    t.delta = delta;
    t.sample = "0000";
    return t;
}

// A Sony NonRealTimeMeta text whose first LtcChange has these attributes.
std::string sonyXml(const std::string& tableAttributes, const std::string& value, long long frameCount) {
    return "<?xml version=\"1.0\"?><NonRealTimeMeta><LtcChangeTable" + tableAttributes +
           "><LtcChange frameCount=\"" + std::to_string(frameCount) + "\" value=\"" + value +
           "\" status=\"increment\"/></LtcChangeTable></NonRealTimeMeta>";
}

std::string metaWithXml(const std::string& xml, bool fullBoxHeader) {
    const std::string xmlBox = box("xml ", zeros(4) + xml);
    return box("meta", (fullBoxHeader ? zeros(4) : std::string()) + xmlBox);
}

TEST(StartTimecode, FfmpegTimecodeTracks) {
    ScratchDir dir;
    const std::string src = "-f lavfi -i testsrc=size=64x48:rate=";
    struct Case {
        const char* name;
        std::string arguments;
        const char* text;
        int base, num, den;
        bool drop;
    } cases[] = {
        {"ntsc.mov", src + "30000/1001 -t 0.5 -c:v mpeg4 -timecode '01:00:00;00'", "01:00:00;00", 30, 30000, 1001, true},
        {"pal.mp4", src + "25 -t 0.5 -c:v mpeg4 -timecode 10:00:00:12", "10:00:00:12", 25, 25, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(ffmpeg(c.arguments + " " + path));
        const MediaTimecode tc = readMediaTimecode(path);
        ASSERT_TRUE(tc.valid);
        EXPECT_EQ(tc.text(), c.text);
        EXPECT_EQ(tc.base, c.base);
        EXPECT_EQ(tc.rateNum, c.num);
        EXPECT_EQ(tc.rateDen, c.den);
        EXPECT_EQ(tc.dropFrame, c.drop);
        EXPECT_EQ(tc.source, "its timecode track");
        EXPECT_EQ(tc.note, "");
    }
}

TEST(StartTimecode, ByteBuiltTimecodeTracks) {
    ScratchDir dir;
    struct Case {
        const char* name;
        Track track;
        bool valid;
        std::int64_t start;
        int base, num, den;
        bool drop;
        const char* note;
    } cases[] = {
        {"panasonic", tmcd(0, 50, 1, 25, be32(90000)), true, 180000, 50, 50, 1, false,
         "its track counts 25 frames a second at 50 fps (as Panasonic writes it): its count scaled to the 50's"},
        {"gopro", tmcd(0, 30000, 1001, 29, be32(1234)), true, 1234, 30, 30000, 1001, false,
         "its track says 29 frames a second (as GoPro writes it): 30, its rate's (1001/30000 s a frame)"},
        {"24 over 30", tmcd(0, 30, 1, 24, be32(100)), true, 100, 24, 24, 1, false,
         "its track says 24 frames a second at 30 fps: its number of frames"},
        {"drop flag at 25", tmcd(1, 25, 1, 25, be32(7)), true, 7, 25, 25, 1, false, ""},
        {"drop flag at 30000/1001", tmcd(1, 30000, 1001, 30, be32(1800)), true, 1800, 30, 30000, 1001, true, ""},
        {"tc64", tmcd(0, 25, 1, 25, be64(90000), "tc64"), true, 90000, 25, 25, 1, false, ""},
        {"tc64 top bit", tmcd(0, 25, 1, 25, be64(0x8000000000000001ull), "tc64"), false, 0, 0, 0, 1, false, ""},
        {"tmcd top bit", tmcd(0, 25, 1, 25, be32(0x80000000u)), false, 0, 0, 0, 1, false, ""},
        // Rescaling this count would leave 64 bits.
        {"tc64 rescaled past 64 bits", tmcd(0, 50, 1, 25, be64(0x7000000000000000ull), "tc64"), false, 0, 0, 0, 1,
         false, ""},
        {"zero frame duration", tmcd(0, 25, 0, 25, be32(1)), false, 0, 0, 0, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("tc.mov");
        write(path, movie({video(25, 1), c.track}));
        const MediaTimecode tc = readMediaTimecode(path);
        EXPECT_EQ(tc.valid, c.valid);
        EXPECT_EQ(tc.start, c.start);
        EXPECT_EQ(tc.base, c.base);
        EXPECT_EQ(tc.rateNum, c.num);
        EXPECT_EQ(tc.rateDen, c.den);
        EXPECT_EQ(tc.dropFrame, c.drop);
        EXPECT_EQ(tc.note, c.note);
        EXPECT_EQ(tc.source, c.valid ? "its timecode track" : "");
    }
}

TEST(StartTimecode, RealTimeMetadataAndTheTimecodeTrackFirst) {
    ScratchDir dir;
    const std::string path = dir.file("C0001.MP4");
    // 30 frames a second beside a video of 30000/1001 is 29.97; beside 30/1 it stays.
    write(path, movie({video(30000, 1001), rtmd(0, 1, 2, 3, 4, 30)}));
    MediaTimecode tc = readMediaTimecode(path);
    ASSERT_TRUE(tc.valid);
    EXPECT_EQ(tc.text(), "01:02:03:04");
    EXPECT_EQ(tc.rateNum, 30000);
    EXPECT_EQ(tc.rateDen, 1001);
    EXPECT_EQ(tc.source, "its Sony real-time metadata (rtmd)");
    write(path, movie({video(30, 1), rtmd(0, 1, 2, 3, 4, 30)}));
    tc = readMediaTimecode(path);
    EXPECT_EQ(tc.rateNum, 30);
    EXPECT_EQ(tc.rateDen, 1);

    // The timecode track wins in either order.
    for (bool tmcdFirst : {true, false}) {
        const Track a = tmcd(0, 25, 1, 25, be32(250)), b = rtmd(0, 1, 0, 0, 0, 25);
        write(path, movie(tmcdFirst ? std::vector<Track>{video(25, 1), a, b} : std::vector<Track>{video(25, 1), b, a}));
        tc = readMediaTimecode(path);
        EXPECT_EQ(tc.source, "its timecode track") << tmcdFirst;
        EXPECT_EQ(tc.start, 250);
    }

    // Drop-frame off in the rtmd, on in the XML inside: the XML's flag wins
    // and the label's count is made again.
    const std::string xmlOn = sonyXml(" tcFps=\"30\"", "40000001", 0);  // 01:00:00;00, drop bit set
    write(path, movie({video(30000, 1001), rtmd(0, 1, 0, 0, 0, 30)}, metaWithXml(xmlOn, true)));
    tc = readMediaTimecode(path);
    EXPECT_EQ(tc.source, "its Sony real-time metadata (rtmd)");
    EXPECT_TRUE(tc.dropFrame);
    EXPECT_EQ(tc.start, 107892);
    EXPECT_EQ(tc.text(), "01:00:00;00");
    EXPECT_EQ(tc.note, "drop-frame on as its XML says (its rtmd's flag not)");

    // Hours of 24 are no rtmd timecode: the XML inside answers instead.
    write(path, movie({video(30000, 1001), rtmd(0, 24, 0, 0, 0, 30)}, metaWithXml(xmlOn, true)));
    tc = readMediaTimecode(path);
    EXPECT_EQ(tc.source, "its Sony XML (NonRealTimeMeta)");
    EXPECT_EQ(tc.start, 107892);
}

TEST(StartTimecode, SonyXmlInsideAndBeside) {
    ScratchDir dir;
    const std::string path = dir.file("C0002.MP4");
    // 10:20:30:12 at 25; no drop-frame below a multiple of 30.
    const std::string xml = sonyXml(" tcFps=\"25\"", "12302010", 0);
    std::int64_t label = 0;
    ASSERT_TRUE(dravkit::ui::parseMediaTimecode("10:20:30:12", 25, false, label));

    for (bool fullBoxHeader : {true, false}) {
        // In "meta" inside "moov", and in "meta" inside "udta" (a QuickTime meta).
        const std::string meta = metaWithXml(xml, fullBoxHeader);
        write(path, movie({video(25, 1)}, fullBoxHeader ? meta : box("udta", meta)));
        const MediaTimecode tc = readMediaTimecode(path);
        EXPECT_EQ(tc.source, "its Sony XML (NonRealTimeMeta)");
        EXPECT_EQ(tc.start, label);
        EXPECT_EQ(tc.rateNum, 25);
    }

    write(path, movie({video(25, 1)}));
    write(dir.file("C0002M01.XML"), xml);
    MediaTimecode tc = readMediaTimecode(path);
    EXPECT_EQ(tc.source, "its Sony XML beside it (C0002M01.XML)");
    EXPECT_EQ(tc.start, label);

    // A file of size 0 looks for nothing beside it.
    write(path, "");
    EXPECT_FALSE(readMediaTimecode(path).valid);

    // A FIFO named like a movie, or beside one, is not opened (it would block).
    const std::string fifo = dir.file("C0003.MP4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(readMediaTimecode(fifo).valid);
    write(fifo.substr(0, fifo.size() - 4) + ".MOV", movie({video(25, 1)}));
    ASSERT_EQ(::mkfifo(dir.file("C0003M01.XML").c_str(), 0600), 0);
    EXPECT_FALSE(readMediaTimecode(dir.file("C0003.MOV")).valid);
}

TEST(StartTimecode, SonyXmlCounting) {
    MediaTimecode tc;
    std::int64_t f = 0;
    ASSERT_TRUE(dravkit::ui::parseMediaTimecode("01:00:00:00", 25, false, f));
    // halfStep at 25: the hours byte's bit 7 marks the second field.
    ASSERT_TRUE(dravkit::ui::parseLtcChangeTable(sonyXml(" tcFps=\"25\" halfStep=\"true\"", "00000081", 3), 0, tc));
    EXPECT_EQ(tc.base, 50);
    EXPECT_EQ(tc.start, 2 * f + 1 - 3);
    EXPECT_EQ(tc.note, "its XML's 25 frames a second (halfStep), counted at its frames' 50");
    // A frame count past the label gives nothing; so do rates out of range.
    MediaTimecode untouched;
    EXPECT_FALSE(dravkit::ui::parseLtcChangeTable(sonyXml(" tcFps=\"25\" halfStep=\"true\"", "00000081", 2 * f + 2), 0,
                                                  untouched));
    EXPECT_FALSE(dravkit::ui::parseLtcChangeTable(sonyXml(" tcFps=\"0\"", "00000001", 0), 0, untouched));
    EXPECT_FALSE(dravkit::ui::parseLtcChangeTable(sonyXml(" tcFps=\"25\" subFrames=\"999999999\"", "00000001", 0), 0,
                                                  untouched));
    EXPECT_FALSE(untouched.valid);
}

TEST(StartTimecode, MxfTrackAloneCounts) {
    ScratchDir dir;
    const std::string path = dir.file("A001.mxf");
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=64x48:rate=30000/1001 -t 0.5 -c:v mpeg2video -timecode '01:00:00;00' " +
                       path));
    write(dir.file("A001M01.XML"), sonyXml(" tcFps=\"25\"", "00000002", 0));
    const MediaTimecode tc = readMediaTimecode(path);
    ASSERT_TRUE(tc.valid);
    EXPECT_EQ(tc.text(), "01:00:00;00");
    EXPECT_EQ(tc.base, 30);
    EXPECT_EQ(tc.rateNum, 30000);
    EXPECT_EQ(tc.rateDen, 1001);
    EXPECT_TRUE(tc.dropFrame);
    EXPECT_NE(tc.source.find("timecode"), std::string::npos) << tc.source;
}

}  // namespace
}  // namespace cq::media::testing
