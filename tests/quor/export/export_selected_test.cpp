// Export Selected on a made-up cut result: which frames the chosen clips
// give, the file and codec rules, refusals that leave nothing behind, the
// Group scope's clips, and one-file-per-clip runs written to their end.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "quor/cadrell/cadrell_items.h"
#include "quor/export/export_selected.h"
#include "tests/quor/export/export_window.h"
#include "tests/quor/export/running_export.h"
#include "tests/quor/export/vg_suite.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using testing::clipItem;
using testing::ExportWindow;
using testing::track;

constexpr std::int64_t kItemStart = 10;

// A window whose Auto Cadrell item "i9" starts at frame 10 and holds `clips`
// clips of 10 frames each (0.4 s at 25 fps), its cuts ready and assigned.
struct CadrellWindow : ExportWindow {
    std::shared_ptr<CadrellResult> result = std::make_shared<CadrellResult>();

    explicit CadrellWindow(int clips = 8, QuorOptions options = {}, NVGcontext* vg = nullptr)
        : ExportWindow({track("t1", {clipItem("c1", 0, 20, "/m/a.mov")})}, std::move(options), vg) {
        ds::Item item = clipItem("i9", kItemStart, clips * 10, "");
        item.kind = ds::ItemKind::cadrell;
        app->document.live.tracks[0].items.push_back(item);
        app->document.live.width = 161;  // written at an even 160x90
        app->document.live.height = 91;
        result->state = CadrellResult::kReady;
        result->sourcesState = CadrellResult::kSourcesAssigned;
        for (int i = 0; i < clips; ++i) result->clipSongStarts.push_back(i * 0.4);
        app->cadrellItems.results["i9"] = result;
    }
    void choose(std::set<std::int32_t> clips) {
        app->timeline.cadrellClipItem = "i9";
        app->timeline.cadrellClips = std::move(clips);
    }
};

// The job's threads log under "movie" too: look for the line among them.
bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::pair<std::int64_t, std::int64_t>> spansOf(const std::vector<ExportPart>& parts) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const ExportPart& p : parts) out.emplace_back(p.start, p.length);
    return out;
}

TEST(ExportSelected, ChosenClipsGiveTheirParts) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> clips;  // as chosen, from 0
        double songStart;
        std::vector<std::pair<std::int64_t, std::int64_t>> parts;
    };
    const Case cases[] = {
        {"clips 3, 4 and 7 (from 1)", {2, 3, 6}, 0, {{30, 20}, {70, 10}}},
        {"any order, with repeats", {6, 3, 2, 3}, 0, {{30, 20}, {70, 10}}},
        {"the last clip ends at the item's end", {7}, 0, {{80, 10}}},
        {"numbers outside the plan", {-1, 8, 40}, 0, {}},
        // The song starts 0.5 s in: clip 2's cut lies before the item.
        {"a clip before the item's start is cut there", {1}, 0.5, {{10, 8}}},
        {"a clip wholly before the item gives nothing", {0}, 0.5, {}},
    };
    CadrellWindow w;
    const ds::Item& item = w.app->document.live.tracks[0].items.back();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.result->songStart = c.songStart;
        EXPECT_EQ(spansOf(cadrellClipParts(item, *w.result, 25, sortedClips(c.clips))), c.parts);
    }
    EXPECT_EQ(perClipPath("/out/Cut.mov", 20), "/out/Cut-clip-21.mov");
    EXPECT_EQ(partsText({{110, 36}, {225, 12}}, 0, {25, 1}), "00:00:04:10+36, 00:00:09:00+12");
}

TEST(ExportSelected, TheFileDecidesTheCodecAndSound) {
    struct Case {
        const char* name;
        const char* file;
        const char* movieCodec;
        const char* written;
        int codec, sound;
        const char* shown;  // the codec's name in the start line
    };
    const Case cases[] = {
        {"plain", "Sel.mov", "", "Sel.mov", 4, 1, "h264"},
        {"ProRes into .mp4 is H.264 with AAC", "Sel.mp4", "prores", "Sel.mp4", 4, 1, "h264"},
        {"ProRes into .mov", "Sel.mov", "prores", "Sel.mov", 0, 2, "prores"},
        {"upper case keeps its extension", "Sel.MP4", "", "Sel.MP4", 4, 1, "h264"},
        {"no extension", "Sel", "", "Sel.mov", 4, 1, "h264"},
        {"another extension", "clip.avi", "", "clip.avi.mov", 4, 1, "h264"},
        {"a sound-only name is a movie", "Sel.mov", "wav", "Sel.mov", 4, 1, "wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuorOptions options;
        options.movieCodec = c.movieCodec;
        CadrellWindow w(8, options);
        w.choose({6, 2, 3});
        apptest::LogTap movie("movie");
        const std::string answer = exportSelected(*w.app, w.dir / c.file, false, "test");
        ASSERT_EQ(answer, "Export Selected: clips 3-4, 7 of i9 to " + (w.dir / c.file));
        const Exporter::Settings& s = w.app->exporter->settings();
        EXPECT_EQ(s.path, w.dir / c.written);
        EXPECT_EQ(s.codec, c.codec);
        EXPECT_EQ(s.sound, c.sound);
        EXPECT_EQ(s.width, 160);
        EXPECT_EQ(s.height, 90);
        EXPECT_EQ(s.startFrame, 30);
        EXPECT_EQ(s.frameCount, 30);
        EXPECT_EQ(spansOf(s.spans), (std::vector<std::pair<std::int64_t, std::int64_t>>{{30, 20}, {70, 10}}));
        EXPECT_TRUE(holds(movie.lines(),
                  "\"" + (w.dir / c.written) + "\" (Export Selected, test): 160x90 at 25/1, " + c.shown +
                      "; clips 3-4, 7 of i9: 30 frames in 2 part(s) (00:00:01:05+20, 00:00:02:20+10), the sound "
                      "joined with 5 ms fades; its renders (RENDERS' Export: Renders)"));
        EXPECT_EQ(w.app->status.text, "exporting " + fs::path(s.path).filename().string());
    }
}

TEST(ExportSelected, RefusalsStartNothingAndEmptyTheQueue) {
    struct Case {
        const char* name;
        std::function<void(CadrellWindow&)> setUp;
        bool perClip;
        const char* answer;
        const char* status;
        const char* error;  // without the source name's part
    };
    const Case cases[] = {
        {"no clip chosen", [](CadrellWindow&) {}, false, "no clip of a Cadrell item selected",
         "Export Selected: select clips of a Cadrell item first (or show a group)", ""},
        {"cuts not ready",
         [](CadrellWindow& w) {
             w.choose({1});
             w.result->state = CadrellResult::kTracking;
         },
         true, "Export Selected could not start", "Export Selected: the Cadrell item's clips are not there yet",
         "Export Selected (test): the Cadrell item i9 has no clips yet"},
        {"sources not assigned",
         [](CadrellWindow& w) {
             w.choose({1});
             w.result->sourcesState = CadrellResult::kSourcesAssigning;
         },
         false, "Export Selected could not start", "Export Selected: the Cadrell item's clips are not there yet",
         "Export Selected (test): the Cadrell item i9 has no clips yet"},
        {"clips outside the item",
         [](CadrellWindow& w) {
             w.choose({0});
             w.result->songStart = 0.5;
         },
         true, "Export Selected could not start", "Export Selected: no clip with a frame of its own",
         "Export Selected (test): no clip with a frame of its own"},
        {"a writer that cannot open its file",
         [](CadrellWindow& w) {
             w.choose({1, 2});
             std::ofstream(w.dir / "file") << "x";  // where the movie's folder should be
         },
         true, "Export Selected could not start", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CadrellWindow w;
        c.setUp(w);
        exportSelectedState(*w.app).queue.push_back({"left over", "i9", {1}});
        apptest::LogTap errors("error");
        EXPECT_EQ(exportSelected(*w.app, w.dir / "file/Cut.mov", c.perClip, "test"), c.answer);
        EXPECT_FALSE(w.app->exporter);
        if (*c.status) {
            EXPECT_EQ(w.app->status.text, c.status);
        } else {
            EXPECT_EQ(w.app->status.text.rfind("Export Selected: ", 0), 0u) << w.app->status.text;
        }
        if (*c.error) {
            EXPECT_EQ(errors.lines(), std::vector<std::string>{c.error});
        }
        EXPECT_TRUE(exportSelectedState(*w.app).queue.empty() || std::string(c.name) == "no clip chosen");
        EXPECT_TRUE(w.dir.names().empty() || w.dir.names() == std::vector<std::string>{"file"});
    }
    CadrellWindow w;
    w.choose({1});
    w.app->exporter = testing::runningExport();
    EXPECT_EQ(exportSelected(*w.app, w.dir / "Cut.mov", false, "test"), "a movie is being exported already");
}

TEST(ExportSelected, TheMenuItemNeedsAChosenClipAndNoExport) {
    CadrellWindow w;
    QuorApp& app = *w.app;
    EXPECT_FALSE(app.commandEnabled("export.selected")) << "no clip chosen";
    ExportSelectedState& state = exportSelectedState(app);
    state.groupScope = [] { return true; };
    state.shownGroupClips = [](const std::string&) { return std::vector<std::int32_t>{3}; };
    app.timeline.selection = {"i9"};
    EXPECT_TRUE(app.commandEnabled("export.selected")) << "the shown group's clips";
    state = {};
    w.choose({2});
    EXPECT_TRUE(app.commandEnabled("export.selected")) << "a chosen clip";

    app.exporter = testing::runningExport();
    EXPECT_FALSE(app.commandEnabled("export.selected")) << "a movie being exported";
    app.exporter.reset();
    Exporter::Settings still;
    still.path = w.dir / "still.png";
    still.stillFormat = 1;
    app.exporter = std::make_unique<Exporter>(nullptr, still, std::vector<std::vector<Layer>>{{}}, nullptr);
    EXPECT_FALSE(app.exportRunning()) << "a still holds nothing";
    EXPECT_FALSE(app.commandEnabled("export.selected")) << "a still being written";
    EXPECT_EQ(exportSelected(app, w.dir / "Cut.mov", false, "test"), "a movie is being exported already");
    app.exporter.reset();
    EXPECT_TRUE(app.commandEnabled("export.selected"));
}

TEST(ExportSelected, TheGroupScopeGivesTheShownGroupsClips) {
    CadrellWindow w;
    w.app->timeline.selection = {"c1", "i9"};
    std::string itemId;
    EXPECT_TRUE(selectedCadrellClips(*w.app, itemId).empty());
    ExportSelectedState& state = exportSelectedState(*w.app);
    bool group = false;
    state.groupScope = [&group] { return group; };
    state.shownGroupClips = [](const std::string& id) {
        return id == "i9" ? std::vector<std::int32_t>{5, 1} : std::vector<std::int32_t>{9};
    };
    EXPECT_TRUE(selectedCadrellClips(*w.app, itemId).empty()) << "not in the Group scope";
    group = true;
    EXPECT_EQ(selectedCadrellClips(*w.app, itemId), (std::vector<std::int32_t>{5, 1}));  // c1 is no Cadrell item
    EXPECT_EQ(itemId, "i9");
    std::string description;
    EXPECT_EQ(spansOf(w.app->selectionParts(description)),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{20, 10}, {60, 10}}));
    EXPECT_EQ(description, "clips 2, 6 of i9, 2 part(s)");

    w.choose({3});  // a clip selection comes first
    EXPECT_EQ(selectedCadrellClips(*w.app, itemId), (std::vector<std::int32_t>{3}));
    state.exportsRenders = [](const std::string&) { return false; };
    apptest::LogTap movie("movie");
    ASSERT_EQ(exportSelected(*w.app, w.dir / "Cut.mov", false, "test").rfind("Export Selected:", 0), 0u);
    EXPECT_TRUE(holds(movie.lines(), "\"" + (w.dir / "Cut.mov") +
                                         "\" (Export Selected, test): 160x90 at 25/1, h264; clips 4 of i9: 10 frames in "
                                         "1 part(s) (00:00:01:15+10), the sound joined with 5 ms fades; the originals "
                                         "(RENDERS' Export: Originals)"));
}

class ExportSelectedMovies : public testing::VgSuite {};

TEST_F(ExportSelectedMovies, OneMovieHoldsThePartsOneAfterTheOther) {
    QuorOptions options;
    options.movieCodec = "prores";
    CadrellWindow w(8, options, vg_);
    w.choose({2, 3, 6});
    ASSERT_EQ(exportSelected(*w.app, w.dir / "Sel.mp4", false, "test").rfind("Export Selected:", 0), 0u);
    ASSERT_TRUE(w.runOut());
    const std::string probe = testing::commandOutput(
        "ffprobe -v error -show_entries stream=codec_name:format=duration -of csv=p=0 '" + (w.dir / "Sel.mp4") + "'");
    EXPECT_NE(probe.find("h264"), std::string::npos) << probe;
    const double seconds = std::stod(probe.substr(probe.rfind('\n', probe.size() - 2) + 1));
    EXPECT_NEAR(seconds, 30 / 25.0, 0.05);  // the parts' frames, nothing between them
}

TEST_F(ExportSelectedMovies, OneFilePerClipWritesEachInTurnAndACancelEndsTheRun) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "written");
        CadrellWindow w(24, {}, vg_);
        w.choose({20, 2});
        apptest::LogTap movie("movie");
        ASSERT_EQ(exportSelected(*w.app, w.dir / "Cut.mov", true, "test"), "Export Selected: 2 files, one per clip");
        EXPECT_TRUE(holds(movie.lines(),
                          "Export Selected (test): one file per clip: 2 files, " + (w.dir / "Cut-clip-3.mov") + " first"));
        EXPECT_EQ(w.app->exporter->settings().path, w.dir / "Cut-clip-3.mov");
        ASSERT_EQ(exportSelectedState(*w.app).queue.size(), 1u);
        if (cancel) w.app->exporter->cancel();
        ASSERT_TRUE(w.runOut());
        EXPECT_TRUE(exportSelectedState(*w.app).queue.empty());
        EXPECT_EQ(fs::exists(w.dir / "Cut-clip-3.mov"), !cancel);
        EXPECT_EQ(fs::exists(w.dir / "Cut-clip-21.mov"), !cancel);
        const auto started = [&](const std::string& path) {
            int n = 0;
            for (const std::string& line : movie.lines()) n += line.rfind("\"" + path + "\" (Export Selected, ", 0) == 0;
            return n;
        };
        EXPECT_EQ(started(w.dir / "Cut-clip-3.mov"), 1);
        EXPECT_EQ(started(w.dir / "Cut-clip-21.mov"), cancel ? 0 : 1);
    }
}

TEST(ExportSelected, AScriptedRunExportsOnceItIsReadyAndFailsWithTheReason) {
    for (const bool chosen : {true, false}) {
        QuorOptions options;
        options.exportSelected = "Sel.mov";
        CadrellWindow w(8, options);
        options.exportSelected = w.dir / "Sel.mov";
        w.app->options.exportSelected = options.exportSelected;
        if (chosen) w.choose({1});
        w.app->updateExport();
        EXPECT_FALSE(w.app->progress.exportStarted) << "not ready yet";
        w.app->progress.stepsApplied = true;
        w.app->progress.stepListState = 3;
        w.app->docwin.settled = true;
        apptest::LogTap errors("error");
        w.app->updateExport();
        EXPECT_TRUE(w.app->progress.exportStarted);
        EXPECT_EQ(bool(w.app->exporter), chosen);
        EXPECT_EQ(w.app->progress.errorFlag, !chosen);
        if (!chosen) {
            EXPECT_EQ(errors.lines(), std::vector<std::string>{"--export-selected " + options.exportSelected +
                                                               ": no clip of a Cadrell item selected"});
        }
    }
}

}  // namespace
}  // namespace quor
