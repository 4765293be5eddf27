// The rules that turn an Export Movie request into files and names, and the
// frame scan that runs before every movie export.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "dravkit/sequence/records.h"
#include "quor/export/export_movie.h"
#include "quor/export/export_scan.h"
#include "tests/quor/export/export_support.h"

namespace quor {
namespace {

namespace ds = dravkit::sequence;
using testing::ScratchFolder;

TEST(ExportRules, FileCodecAndSoundFollowThePathAndTheKey) {
    struct Case {
        const char* path;
        const char* codec;
        bool audio;
        const char* writtenPath;
        SoundOnlyKind soundOnly;
        int writerCodec, sound;
    };
    const Case cases[] = {
        {"/out/Trip.mov", "", true, "/out/Trip.mov", 0, 4, 1},
        {"/out/Trip.mov", "prores", true, "/out/Trip.mov", 0, 0, 2},  // PCM beside ProRes
        {"/out/Trip.mp4", "prores-4444", true, "/out/Trip.mp4", 0, 4, 1},
        {"/out/Trip.MP4", "hevc", true, "/out/Trip.MP4", 0, 3, 1},
        {"/out/clip.avi", "prores-lt", true, "/out/clip.avi.mov", 0, 2, 2},
        {"/out/Trip.mov", "prores", false, "/out/Trip.mov", 0, 0, 0},
        {"/out/Trip.wav", "", true, "/out/Trip.wav", 1, 4, 2},
        {"/out/Trip.wav", "aac", true, "/out/Trip.m4a", 3, 4, 1},
        {"/out/Trip.mov", "wav-16", false, "/out/Trip.wav", 2, 4, 2},  // sound only ignores the Audio box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.codec);
        ExportMovieRequest request;
        request.codec = c.codec;
        request.audio = c.audio;
        const ExportFileChoice f = chooseExportFile(c.path, request);
        EXPECT_EQ(f.path, c.writtenPath);
        EXPECT_EQ(f.soundOnly, c.soundOnly);
        EXPECT_EQ(f.codec, c.writerCodec);
        EXPECT_EQ(f.sound, c.sound);
    }
    ExportMovieRequest prores;
    prores.codec = "prores";
    EXPECT_EQ(chooseExportFile("/out/a.mp4", prores).codecKey, "h264");
}

TEST(ExportRules, RangeWordsAndTheVersionWithoutMusic) {
    for (const ExportRange r : {ExportRange::whole, ExportRange::selection, ExportRange::inOut, ExportRange::clips}) {
        ExportRange back = ExportRange::whole;
        ASSERT_TRUE(parseExportRange(exportRangeName(r), back));
        EXPECT_EQ(back, r);
    }
    ExportRange all = ExportRange::clips;
    EXPECT_TRUE(parseExportRange("all", all));
    EXPECT_EQ(all, ExportRange::whole);
    EXPECT_FALSE(parseExportRange("everything", all));
    EXPECT_STREQ(exportRangeName(ExportRange(7)), "whole");
    EXPECT_EQ(noMusicPath("/out/Trip.mov"), "/out/Trip (no music).mov");
}

TEST(ExportRules, ContentIdWarningNamesCommercialThenUnknownFiles) {
    EXPECT_EQ(contentIdText({}, {}), "");
    EXPECT_EQ(contentIdText({"a.mp3"}, {"b.wav"}),
              "Music may get a Content ID claim on YouTube/TikTok: 1 commercial (a.mp3); 1 unknown (b.wav)");
    EXPECT_EQ(contentIdText({}, {"b.wav", "c.wav"}),
              "Music may get a Content ID claim on YouTube/TikTok: 2 unknown (b.wav, c.wav)");
}

TEST(ExportRules, SafeFileNames) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    const struct {
        std::string text, expected;
    } cases[] = {
        {"Beach walk", "Beach walk"},
        {"a/b\\c:d", "a-b-c-d"},
        {" ..name.. ", "name"},
        {std::string("a\x01" "b\x7F" "c\n"), "abc"},
        {std::string(79, 'x') + euro + std::string(18, 'y'), std::string(79, 'x')},  // not split at byte 80
        {std::string(78, 'x') + " ." + std::string(20, 'y'), std::string(78, 'x')},  // trimmed again after the cut
    };
    for (const auto& c : cases) EXPECT_EQ(safeFileName(c.text), c.expected) << c.text;
}

TEST(ExportRules, IndividualClipNamesAndNumbers) {
    const auto item = [](const char* id, const char* name, const char* path, const char* nested) {
        ds::Item i;
        i.id = id;
        i.name = name;
        i.clip.source.path = path;
        i.clip.timeline = nested;
        return i;
    };
    EXPECT_EQ(individualClipName(item("i1", "Beach.MOV", "/m/beach.mov", ""), "/m"), "Beach");
    EXPECT_EQ(individualClipName(item("i2", " . . ", "/m/Sunset.mp4", ""), "/m"), "Sunset");
    EXPECT_EQ(individualClipName(item("i3", "", "", "tl2"), "/m"), "i3");
    EXPECT_EQ(individualClipName(item("i4", ".mov", "/m/x.mov", ""), "/m"), "mov");  // not longer than it: kept
    for (const auto& [count, digits] : std::vector<std::pair<std::size_t, int>>{{1, 2}, {9, 2}, {99, 2}, {100, 3}, {120, 3}, {1000, 4}})
        EXPECT_EQ(individualClipDigits(count), digits) << count;
    EXPECT_EQ(individualClipsExtension("/o/Holiday.MP4"), ".mp4");
    EXPECT_EQ(individualClipsExtension("/o/Holiday.avi"), ".mov");
    EXPECT_EQ(individualClipsExtension("/o/Holiday.m4a"), ".m4a");
}

TEST(ExportRules, ExtractStillNamesAndLength) {
    EXPECT_EQ(extractStillName("Cut/01: final", "00:00:05:12"), "Cut-01. final Still 00.00.05.12");
    EXPECT_EQ(extractStillName("", "00:00:00:00"), "Timeline Still 00.00.00.00");
    EXPECT_EQ(stillClipFrames(ds::Rate{30000, 1001}), 150);
    EXPECT_EQ(stillClipFrames(ds::Rate{25, 1}), 125);
    EXPECT_EQ(stillClipFrames(ds::Rate{25, 0}), 125);

    ScratchFolder dir;
    EXPECT_EQ(freeStillPath(dir.path.string(), "S"), dir / "S.png");
    std::ofstream(dir / "S.png") << "x";
    std::filesystem::create_directory(dir / "S 2.png");  // a folder takes the name too
    EXPECT_EQ(freeStillPath(dir.path.string(), "S"), dir / "S 3.png");
    // A folder that is a file: no status can be read, so no name is free.
    EXPECT_EQ(freeStillPath(dir / "S.png", "S"), "");
}

TEST(ExportRules, ScanMapsSpansCountsOfflineFramesAndBoundsNotes) {
    ds::Sequence timeline;
    timeline.rate = {25, 1};
    Exporter::Settings settings;
    settings.spans = {{10, 2}, {50, 60}};
    settings.frameCount = 62;
    std::vector<std::int64_t> asked;
    ExportLayout layout;
    layout.layers = [&asked](std::int64_t frame) {
        asked.push_back(frame);
        Layer noted;
        noted.label = "T1 i1";
        noted.warning = "held";
        std::vector<Layer> layers{noted};
        if (frame < 52) {  // two offline layers in one frame count the frame once
            Layer off;
            off.placeholder = true;
            off.mediaName = "gone.mov";
            layers.push_back(off);
            layers.push_back(off);
        }
        return layers;
    };
    layout.masterLook = [] { return std::make_shared<const BusLook>(); };
    const ExportScan scan = scanExportFrames(layout, timeline, settings, true);
    ASSERT_EQ(asked.size(), 62u);
    EXPECT_EQ(asked[1], 11);
    EXPECT_EQ(asked[2], 50);
    EXPECT_EQ(scan.frames.size(), 62u);
    EXPECT_EQ(settings.masterLooks.size(), 62u);
    EXPECT_EQ(scan.offlineFrames, 4);
    EXPECT_EQ(scan.offlinePaths, std::set<std::string>{"gone.mov"});
    EXPECT_EQ(scan.notes.size(), ExportScan::kMostNotes);
    EXPECT_EQ(scan.notes[2], "frame 2 (00:00:02:00): T1 i1 held (its keyframes)");
}

}  // namespace
}  // namespace quor
