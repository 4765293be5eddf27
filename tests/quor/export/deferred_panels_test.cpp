// The file panels that commands ask for, opened after the frame: only the
// last request of a frame, none during an MCP call, Save without a panel,
// and what the Export Movie and Export Selected panels start.

#include <gtest/gtest.h>

#include <filesystem>

#include "quor/cadrell/cadrell_items.h"
#include "quor/export/deferred_panels.h"
#include "quor/export/export_panel_model.h"
#include "quor/export/export_selected.h"
#include "tests/quor/export/export_window.h"
#include "tests/quor/export/vg_suite.h"

namespace quor {
namespace {

namespace dp = dravkit::ui::platform;
namespace fs = std::filesystem;
using testing::clipItem;
using testing::ExportWindow;
using testing::track;

// Answers the save panels as the test says and keeps what they were asked.
struct FakePanels {
    std::vector<dp::SaveRequest> asked;
    std::vector<dp::OpenRequest> opened;
    std::function<void(dp::SaveOptions*)> choose;
    std::optional<std::string> answer;
    FakePanels() {
        dp::setPanelPresenters({[this](const dp::OpenRequest& r) {
                                    opened.push_back(r);
                                    return std::vector<std::string>{};
                                },
                                [this](const dp::SaveRequest& r, dp::SaveOptions* o) {
                                    asked.push_back(r);
                                    if (choose && o) choose(o);
                                    return answer;
                                }});
    }
    ~FakePanels() { dp::setPanelPresenters({}); }
};

struct DeferredPanels : ::testing::Test {
    void SetUp() override { exportPanelMemory().clear(); }
    void TearDown() override { exportPanelMemory().clear(); }
};

std::vector<ds::Track> pictureAndSong() {
    return {track("t1", {clipItem("v", 0, 50, "/m/a.mov")}), track("t2", {clipItem("song", 0, 50, "/m/song.wav", false)})};
}

TEST_F(DeferredPanels, OnlyTheFramesLastRequestOpensAndNeverInAnMcpCall) {
    ExportWindow w(pictureAndSong());
    FakePanels panels;
    EXPECT_EQ(w.app->filePanel(int(FilePanel::saveAs), ""), "");
    EXPECT_EQ(w.app->filePanel(int(FilePanel::exportMovie), ""), "");
    openDeferredPanel(*w.app);
    ASSERT_EQ(panels.asked.size(), 1u);
    EXPECT_EQ(panels.asked[0].title, "Export Movie");
    EXPECT_EQ(panels.asked[0].folder, w.dir.path.string());
    EXPECT_EQ(panels.asked[0].name, "Trip.mp4");
    EXPECT_EQ(w.app->deferredPanel, 0);
    openDeferredPanel(*w.app);  // the request lived for its frame only
    EXPECT_EQ(panels.asked.size(), 1u);

    w.app->deferredPanel = int(FilePanel::saveAs);
    w.app->mcpCallRunning = true;
    apptest::LogTap mcp("mcp");
    openDeferredPanel(*w.app);
    EXPECT_EQ(panels.asked.size(), 1u);
    EXPECT_EQ(w.app->deferredPanel, 0);
    EXPECT_EQ(mcp.lines(),
              std::vector<std::string>{"a file panel (deferred action 3) asked for during an MCP call: not opened"});
}

TEST_F(DeferredPanels, SaveWritesAtOnceWhenTheProjectHasAFile) {
    ExportWindow w(pictureAndSong());
    FakePanels panels;
    w.app->deferredPanel = int(FilePanel::save);
    openDeferredPanel(*w.app);
    EXPECT_TRUE(panels.asked.empty());
    EXPECT_TRUE(fs::exists(w.dir / "Trip.cquor"));

    w.app->document.filePath.clear();  // a new project asks where
    const std::string name = w.app->document.displayName() + ".cquor";
    panels.answer = w.dir / "Other.cquor";
    w.app->deferredPanel = int(FilePanel::save);
    openDeferredPanel(*w.app);
    ASSERT_EQ(panels.asked.size(), 1u);
    EXPECT_EQ(panels.asked[0].title, "Save Sequence");
    EXPECT_EQ(panels.asked[0].name, name);
    EXPECT_EQ(panels.asked[0].extensions, std::vector<std::string>{"cquor"});
    EXPECT_TRUE(fs::exists(w.dir / "Other.cquor"));
}

TEST_F(DeferredPanels, TheExportMoviePanelStartsItsExportAndRemembersItsChoices) {
    for (const bool audio : {false, true}) {
        SCOPED_TRACE(audio ? "audio on" : "audio off");
        exportPanelMemory().clear();
        ExportWindow w(pictureAndSong());
        FakePanels panels;
        panels.answer = w.dir / "M.mov";
        panels.choose = [audio](dp::SaveOptions* o) {
            *o->exportIndex = 0;
            *o->formatIndex = 0;  // ProRes 422 HQ
            *o->audio = audio;
            *o->option2 = true;   // a version without music
        };
        w.app->deferredPanel = int(FilePanel::exportMovie);
        openDeferredPanel(*w.app);
        ASSERT_TRUE(w.app->exporter);
        EXPECT_EQ(w.app->exporter->settings().path, w.dir / "M.mov");
        EXPECT_EQ(w.app->exporter->settings().codec, 0);
        // Without sound no copy without music is asked for.
        EXPECT_EQ(bool(w.app->exportCommands.noMusic), audio);
        EXPECT_EQ(exportPanelMemory(), std::string("range=whole;audio=") + (audio ? "on" : "off") +
                                           ";codec=prores;nomusic=on;frames=on");
        EXPECT_EQ(w.app->docwin.exportMovieName, "M.mov");
    }
}

class DeferredPanelMovies : public testing::VgSuite {};

TEST_F(DeferredPanelMovies, ProRes422LtChosenInThePanelIsWrittenAsApcs) {
    exportPanelMemory().clear();
    ExportWindow w({track("t1", {clipItem("v", 0, 10, "/m/a.mov")})}, {}, vg_);
    w.app->document.live.width = 160;
    w.app->document.live.height = 90;
    FakePanels panels;
    panels.answer = w.dir / "LT.mov";
    panels.choose = [](dp::SaveOptions* o) { *o->formatIndex = 1; };
    w.app->deferredPanel = int(FilePanel::exportMovie);
    openDeferredPanel(*w.app);
    ASSERT_TRUE(w.app->exporter);
    ASSERT_TRUE(w.runOut());
    EXPECT_EQ(testing::commandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=codec_tag_string -of "
                                     "csv=p=0 '" + (w.dir / "LT.mov") + "'"),
              "apcs\n");
    exportPanelMemory().clear();
}

TEST_F(DeferredPanels, TheExportSelectedPanelOffersOneFilePerClip) {
    ExportWindow w({track("t1", {clipItem("c1", 0, 20, "/m/a.mov")})});
    ds::Item item = clipItem("i9", 0, 40, "");
    item.kind = ds::ItemKind::cadrell;
    item.name = "Beach cut";
    w.app->document.live.tracks[0].items.push_back(item);
    auto result = std::make_shared<CadrellResult>();
    result->state = CadrellResult::kReady;
    result->sourcesState = CadrellResult::kSourcesAssigned;
    result->clipSongStarts = {0, 0.4, 0.8, 1.2};
    w.app->cadrellItems.results["i9"] = result;
    FakePanels panels;
    EXPECT_EQ(w.app->command("export.selected", "test"), "no clip of a Cadrell item selected");
    w.app->timeline.cadrellClipItem = "i9";
    w.app->timeline.cadrellClips = {2, 1};
    EXPECT_EQ(w.app->command("export.selected", "test"), "Export Selected");
    panels.answer = w.dir / "Sel.mov";
    panels.choose = [](dp::SaveOptions* o) {
        EXPECT_EQ(o->option1Label, "One file per clip (NAME-clip-21.mov, each with its sound)");
        *o->option1 = true;
    };
    openDeferredPanel(*w.app);
    ASSERT_EQ(panels.asked.size(), 1u);
    EXPECT_EQ(panels.asked[0].title, "Export Selected: clips 2-3 of Beach cut (1920x1080, 25 fps)");
    EXPECT_EQ(panels.asked[0].name, "Trip-clips-2-3.mov");
    ASSERT_TRUE(w.app->exporter);
    EXPECT_EQ(w.app->exporter->settings().path, w.dir / "Sel-clip-2.mov");
    EXPECT_EQ(exportSelectedState(*w.app).queue.size(), 1u);
    EXPECT_TRUE(exportSelectedState(*w.app).perClip);  // ticked again next time
}

TEST_F(DeferredPanels, ExportStillFrameInAHiddenRunOpensNoPanel) {
    QuorOptions options;
    options.hideWindow = true;
    ExportWindow w(pictureAndSong(), options);
    w.app->automation = true;
    FakePanels panels;
    apptest::LogTap still("still");
    w.app->deferredPanel = int(FilePanel::exportStillFrame);
    openDeferredPanel(*w.app);
    EXPECT_TRUE(panels.asked.empty());
    EXPECT_EQ(still.lines(), std::vector<std::string>{"Export Still Frame...: an automation run opens no panel "
                                                      "(--export-still F.png|.tiff|.heic)"});
}

}  // namespace
}  // namespace quor
