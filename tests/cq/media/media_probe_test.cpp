// The media probe: what it tells of real movies, the camera XML it finds
// inside them, and what it refuses.
#include <gtest/gtest.h>

#include "cq/media/media_open.h"
#include "cq/media/media_probe.h"
#include "tests/cq/media/media_files.h"
#include "tests/cq/media/video_files.h"
#include "dravkit/ui/r3d.h"
#include "tests/dravkit/ui/mxf_builder.h"

namespace cq::media::testing {
namespace {

using dravkit::ui::probeMovie;

// Appends boxes to the "moov" of a movie whose "moov" is its last box (as
// ffmpeg writes MP4 without moving it), so no sample offset moves.
bool appendToMoov(const std::string& path, const std::string& boxes) {
    std::string file = readBytes(path);
    std::size_t at = 0;
    while (at + 8 <= file.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
        const std::size_t size = std::size_t(p[0]) << 24 | std::size_t(p[1]) << 16 | std::size_t(p[2]) << 8 | p[3];
        if (size < 8) return false;
        if (file.compare(at + 4, 4, "moov") == 0) {
            if (at + size != file.size()) return false;
            file.replace(at, 4, be32(std::uint32_t(size + boxes.size())));
            std::ofstream(path, std::ios::binary) << file + boxes;
            return true;
        }
        at += size;
    }
    return false;
}

std::string sonyXml(const std::string& gamma, const std::string& gamut) {
    return "<?xml version=\"1.0\"?><NonRealTimeMeta><AcquisitionRecord><Group name=\"CameraUnitMetadataSet\">"
           "<Item name=\"CaptureGammaEquation\" value=\"" + gamma + "\"/><Item name=\"CaptureColorPrimaries\" value=\"" +
           gamut + "\"/></Group></AcquisitionRecord></NonRealTimeMeta>";
}

const std::string kSource = "-f lavfi -i testsrc=size=64x48:rate=25 -t 0.4 -c:v mpeg4 ";

TEST(MediaProbe, DescribesATurnedPhoneMovieWithSoundAndTimecode) {
    ScratchDir dir;
    const std::string coded = dir.file("coded.mov"), path = dir.file("phone.mov");
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.4 "
                       "-c:v mpeg4 -c:a pcm_s16le -ac 2 " + coded));
    // The command line keeps a turn only when it copies the stream.
    ASSERT_TRUE(ffmpeg("-i " + coded + " -map 0 -c copy -metadata:s:v:0 rotate=90 -timecode 01:00:00:05 " + path));
    quor::sound::MediaInfo info;
    info.captureSource = "left over";
    std::string error = "left over";
    ASSERT_TRUE(probeMovie(path, info, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(info.width, 1080);
    EXPECT_EQ(info.height, 1920);
    EXPECT_NEAR(info.durationSeconds, 0.4, 0.05);
    EXPECT_EQ(double(info.durationValue) / info.durationScale, info.durationSeconds);
    EXPECT_EQ(info.fps, 25);
    EXPECT_EQ(info.codec, "mp4v");
    EXPECT_EQ(info.soundStreams, 1);
    EXPECT_EQ(info.firstStreamChannels, 2);
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_TRUE(info.hasTimecode);
    EXPECT_EQ(info.timecodeText, "01:00:00:05");
    EXPECT_EQ(info.captureSource, "");  // the record was reset
}

TEST(MediaProbe, CameraXmlInsideTheMovie) {
    ScratchDir dir;
    const std::string notSony = box("xml ", zeros(4) + "<?xml version=\"1.0\"?><Other/>");
    const std::string sony = box("xml ", zeros(4) + sonyXml("s-log3-cine", "s-gamut3.cine"));
    std::string padding(2000, ' ');
    const std::string panasonic =
        box("free", "<CaptureGamut>V-Gamut</CaptureGamut>" + padding + "<CaptureGamma>V-Log</CaptureGamma>");
    struct Case {
        const char* name;
        std::string boxes;
        const char* gamma;
        const char* gamut;
        const char* source;
    } cases[] = {
        // An ISO meta (version word) in moov, after an XML that is not Sony's.
        {"sony in meta", box("meta", zeros(4) + notSony + sony), "s-log3-cine", "s-gamut3.cine", "its Sony XML"},
        // A QuickTime meta (no version word) in udta.
        {"sony in udta meta", box("udta", box("meta", sony)), "s-log3-cine", "s-gamut3.cine", "its Sony XML"},
        {"panasonic", panasonic, "V-Log", "V-Gamut", "its Panasonic XML"},
        {"none", box("free", "nothing"), "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("camera.mp4");
        ASSERT_TRUE(ffmpeg(kSource + path));
        ASSERT_TRUE(appendToMoov(path, c.boxes));
        quor::sound::MediaInfo info;
        std::string error;
        ASSERT_TRUE(probeMovie(path, info, error)) << error;
        EXPECT_EQ(info.captureGamma, c.gamma);
        EXPECT_EQ(info.capturePrimaries, c.gamut);
        EXPECT_EQ(info.captureSource, c.source);
    }
}

TEST(MediaProbe, XmlScraps) {
    using dravkit::ui::xmlElementText;
    using dravkit::ui::xmlItemValue;
    EXPECT_EQ(xmlItemValue(sonyXml("HLG", "rec2020"), "CaptureGammaEquation"), "HLG");
    // The value after the name belongs to another element: none.
    EXPECT_EQ(xmlItemValue("<Item name=\"CaptureGammaEquation\"/><Item name=\"x\" value=\"s-log2\"/>",
                           "CaptureGammaEquation"),
              "");
    EXPECT_EQ(xmlItemValue("<Item name=\"Other\" value=\"a\"/>", "CaptureGammaEquation"), "");
    EXPECT_EQ(xmlItemValue("<Item name=\"CaptureGammaEquation\" value=\"open", "CaptureGammaEquation"), "");
    EXPECT_EQ(xmlElementText("<a><CaptureGamma>V-Log</CaptureGamma>", "CaptureGamma"), "V-Log");
    EXPECT_EQ(xmlElementText("<CaptureGamma id=\"1\">V-Log</CaptureGamma>", "CaptureGamma"), "");
    EXPECT_EQ(xmlElementText("<CaptureGamma>V-Log", "CaptureGamma"), "");
}

TEST(MediaProbe, RefusalsAndTheDecoderGivenBack) {
    ScratchDir dir;
    // A live Matroska stream states no duration: refused, and its decoder
    // waits in the cache.
    const std::string raw = dir.file("live.mkv");
    ASSERT_TRUE(ffmpeg(kSource + "-f matroska -live 1 " + raw));
    clearVideoDecoderCache();
    quor::sound::MediaInfo info;
    info.width = 7;
    std::string error;
    EXPECT_FALSE(probeMovie(raw, info, error));
    EXPECT_EQ(error, "unknown duration");
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(cachedVideoDecoders(), 1);
    clearVideoDecoderCache();

    // R3D is refused by its own probe's words.
    const std::string r3d = dir.write("A001.R3D", "RED2" + std::string(64, '\0'));
    EXPECT_FALSE(probeMovie(r3d, info, error));
    EXPECT_EQ(error, dravkit::ui::r3dNotReadMessage(r3d));

    // ARRIRAW in an MXF is recognised and refused before any decoder.
    using namespace mxf_test;
    const Bytes arriLabel = hex({0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0d, 0x0f, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00});
    const std::string arri = dir.write("A002.mxf", partition(2, 0) + pictureDescriptor(arriLabel, 10));
    EXPECT_FALSE(probeMovie(arri, info, error));
    EXPECT_NE(error.find("ARRI"), std::string::npos) << error;
    EXPECT_EQ(cachedVideoDecoders(), 0);

    EXPECT_FALSE(probeMovie(dir.file("missing.mov"), info, error));
    EXPECT_FALSE(error.empty());
}

TEST(MediaProbe, MoviePaths) {
    struct Case {
        const char* path;
        bool movie;
    } cases[] = {
        {"/clips/A.MOV", true},   {"b.mp4", true},        {"c.M4v", true},      {"d.mxf", true},
        {"e.r3d", false},  // no R3D decoder here
        {"f.mkv", false},         {"/my.mov/readme", false}, {".mov", false},     {"", false},
        {"noextension", false},
    };
    for (const Case& c : cases) EXPECT_EQ(dravkit::ui::isMoviePath(c.path), c.movie) << c.path;
}

}  // namespace
}  // namespace cq::media::testing
