// The Export Movie panel's model: the codec rows by the timeline's size and
// colour, the first choices from the memory, the range rows, the place it
// offers, the request a confirmed panel makes, and "--export-panel-screenshot".

#include <gtest/gtest.h>

#include "cq/media/encoders.h"
#include "quor/export/export_panel_model.h"
#include "tests/quor/export/export_window.h"

namespace quor {
namespace {

using testing::clipItem;
using testing::ExportWindow;
using testing::track;

struct PanelTest : ::testing::Test {
    void SetUp() override {
        exportPanelMemory().clear();
        cq::media::detail::setHevcVerdictForTests({true, false});
    }
    void TearDown() override {
        exportPanelMemory().clear();
        cq::media::detail::resetHevcProbeForTests();
    }
};

std::vector<ds::Track> pictureAndSong() {
    return {track("t1", {clipItem("v", 0, 50, "/m/a.mov")}), track("t2", {clipItem("song", 0, 50, "/m/song.wav", false)})};
}

TEST_F(PanelTest, TheCodecRowsFollowTheTimelinesSizeAndColour) {
    struct Case {
        const char* name;
        int width, height;
        const char* space;
        bool eightBitHevc;
        int chosen;
        const char* hevcLabel;
        bool hevcOn, h264On;
        const char* h264Note;
    };
    const Case cases[] = {
        {"UHD", 3840, 2160, "", false, 4, "HEVC", true, true, ""},
        {"4096 x 2160 fits H.264", 4096, 2160, "", false, 4, "HEVC", true, true, ""},
        {"5K is above H.264", 5120, 2880, "", false, 3, "HEVC", true, false, "above H.264's 4096 \u00D7 2304"},
        {"HLG", 1920, 1080, "hlg", false, 3, "HEVC Main 10", true, false, "HDR: 10 bits"},
        {"PQ with 8-bit HEVC only", 1920, 1080, "pq", true, 0, "HEVC", false, false, "HDR: 10 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cq::media::detail::setHevcVerdictForTests({true, c.eightBitHevc});
        ExportWindow w(pictureAndSong());
        w.app->document.live.width = c.width;
        w.app->document.live.height = c.height;
        w.app->document.live.outputSpace = c.space;
        ExportPanelModel panel;
        std::vector<ExportRange> kinds;
        EXPECT_TRUE(buildExportPanel(*w.app, panel, kinds));  // the song is music
        ASSERT_EQ(panel.codecs.size(), 8u);
        EXPECT_EQ(panel.codecIndex, c.chosen);
        EXPECT_EQ(panel.codecs[3].name, c.hevcLabel);
        EXPECT_EQ(panel.codecs[3].available, c.hevcOn);
        if (c.eightBitHevc) {
            EXPECT_EQ(panel.codecs[3].detail, "8 bit only on this PC: HDR needs 10");
        }
        EXPECT_EQ(panel.codecs[4].available, c.h264On);
        EXPECT_EQ(panel.codecs[4].detail, c.h264Note);
        EXPECT_TRUE(panel.codecs[7].soundOnly);
        EXPECT_EQ(panel.codecs[7].extension, "m4a");
        EXPECT_EQ(panel.option2Label, "Also export a version without music");
    }
}

TEST_F(PanelTest, TheMemoryChoosesWhereItStillApplies) {
    ExportWindow w(pictureAndSong());
    ExportPanelModel panel;
    std::vector<ExportRange> kinds;
    buildExportPanel(*w.app, panel, kinds);
    EXPECT_EQ(kinds, (std::vector<ExportRange>{ExportRange::whole, ExportRange::selection, ExportRange::clips}));
    EXPECT_FALSE(panel.exports[1].available);
    EXPECT_EQ(panel.exports[1].detail, "nothing selected");
    EXPECT_EQ(panel.exports[2].detail, "all 1, a movie each in a folder named as the file");
    EXPECT_TRUE(panel.audio);

    exportPanelMemory() = "range=in-out;audio=off;codec=prores-lt;nomusic=on;frames=off";
    buildExportPanel(*w.app, panel, kinds);
    EXPECT_EQ(panel.exportIndex, 0) << "no marks: In to Out is not offered";
    EXPECT_FALSE(panel.audio);
    EXPECT_EQ(panel.codecIndex, 1);
    EXPECT_TRUE(panel.option2);
    w.app->markIn = 10;
    buildExportPanel(*w.app, panel, kinds);
    EXPECT_EQ(kinds[std::size_t(panel.exportIndex)], ExportRange::inOut);

    exportPanelMemory() = "codec=h264";
    w.app->document.live.outputSpace = "hlg";
    buildExportPanel(*w.app, panel, kinds);
    EXPECT_EQ(panel.codecIndex, 0) << "H.264 takes no HDR";
}

TEST_F(PanelTest, TheMemoryStringAndTheRequestOfAConfirmedPanel) {
    ExportPanelModel panel;
    panel.codecs.resize(8);
    panel.option2Label = "Also export a version without music";
    const std::vector<ExportRange> kinds = {ExportRange::whole, ExportRange::selection};
    struct Case {
        const char* name;
        int range, codec;
        bool audio, noMusic, music;
        ExportRange wantRange;
        const char* wantCodec;
        bool copy;
    };
    const Case cases[] = {
        {"no copy of a silent movie", 1, 0, false, true, true, ExportRange::selection, "prores", false},
        {"a copy with sound", 0, 4, true, true, true, ExportRange::whole, "h264", true},
        {"a sound file always has sound", 0, 5, false, true, true, ExportRange::whole, "wav", true},
        {"no music, no copy", 0, 4, true, true, false, ExportRange::whole, "h264", false},
        {"indices out of range", 9, 12, true, false, true, ExportRange::whole, "aac", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.exportIndex = c.range;
        panel.codecIndex = c.codec;
        panel.audio = c.audio;
        panel.option2 = c.noMusic;
        const ExportMovieRequest r = exportPanelRequest(panel, kinds, c.music);
        EXPECT_EQ(r.range, c.wantRange);
        EXPECT_EQ(r.codec, c.wantCodec);
        EXPECT_EQ(r.audio, c.audio);
        EXPECT_EQ(r.noMusicCopy, c.copy);
    }

    exportPanelMemory() = "frames=off;nomusic=on";
    panel.exportIndex = 1;
    panel.codecIndex = 1;
    panel.audio = false;
    panel.option2 = false;
    rememberExportPanel(panel, kinds);
    EXPECT_EQ(exportPanelMemory(), "range=selection;audio=off;codec=prores-lt;nomusic=off;frames=off");
    panel.option2Label.clear();  // not offered: the old value stays
    exportPanelMemory() = "nomusic=on";
    rememberExportPanel(panel, kinds);
    EXPECT_EQ(exportPanelMemory(), "range=selection;audio=off;codec=prores-lt;nomusic=on;frames=on");
    setExportPanelFrames(false);
    EXPECT_EQ(exportPanelMemory(), "range=selection;audio=off;codec=prores-lt;nomusic=on;frames=off");
    EXPECT_FALSE(exportPanelShowsFrames());
    EXPECT_EQ(exportPanelOption("codec"), "prores-lt");
    EXPECT_EQ(exportPanelOption("code"), "");
    exportPanelMemory().clear();
    setExportPanelFrames(true);
    EXPECT_EQ(exportPanelMemory(), "frames=on");

    EXPECT_EQ(joinNames({"a", "b", "c", "d", "e"}, 4), "a, b, c, d and 1 more");
    EXPECT_EQ(joinNames({"a", "b"}, 4), "a, b");
}

TEST_F(PanelTest, ThePlaceIsTheProjectsUntilAMovieWasAskedFor) {
    ExportWindow w(pictureAndSong());
    ExportPanelPlace place = exportPanelPlace(*w.app);
    EXPECT_EQ(place.folder, w.dir.path.string());
    EXPECT_EQ(place.name, "Trip.mp4");
    EXPECT_EQ(place.from, "the project's (no movie of this timeline yet)");
    w.app->rememberExportPlace("/out/First.mov");
    place = exportPanelPlace(*w.app);
    EXPECT_EQ(place.folder, "/out");
    EXPECT_EQ(place.name, "First.mov");
    EXPECT_EQ(place.from, "this timeline's last movie");
}

TEST_F(PanelTest, ThePanelsPictureIsRefusedNamingTheChosenCodec) {
    QuorOptions options;
    options.exportPanelScreenshot = "/tmp/panel.png";
    options.movieCodec = "prores-lt";
    ExportWindow w(pictureAndSong(), options);
    EXPECT_EQ(exportPanelScreenshot(*w.app), "") << "not ready yet";
    w.app->progress.stepsApplied = true;
    w.app->progress.stepListState = 3;
    w.app->docwin.settled = true;
    apptest::LogTap errors("error");
    w.app->updateExport();
    EXPECT_TRUE(w.app->progress.panelShotDone);
    EXPECT_TRUE(w.app->progress.errorFlag);
    EXPECT_EQ(errors.lines(),
              std::vector<std::string>{
                  "--export-panel-screenshot /tmp/panel.png: not on Linux: Export Movie's panel is the system's save "
                  "dialog, which draws no picture of its options without opening (its codecs: ProRes 422 HQ, ProRes "
                  "422 LT (chosen), ProRes 4444, HEVC, H.264, Sound only: WAV, 24 bits, Sound only: WAV, 16 bits, "
                  "Sound only: AAC (.m4a))"});
}

}  // namespace
}  // namespace quor
