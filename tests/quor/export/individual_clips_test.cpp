// Individual clips: which clips, their files' names and numbers, the folder
// rules, a run that stops at a failed clip, and one reveal at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dravkit/ui/platform/file_services.h"
#include "tests/quor/export/export_window.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using testing::clipItem;
using testing::ExportWindow;
using testing::track;

std::vector<std::string> fileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ExportMovieRequest clipsRequest() {
    ExportMovieRequest r;
    r.range = ExportRange::clips;
    r.noMusicCopy = true;  // never made of a clip
    return r;
}

TEST(IndividualClips, WhichClipsAndInWhatOrder) {
    ds::Item off = clipItem("off", 0, 10, "/m/off.mov");
    off.enabled = false;
    ds::Item title = clipItem("title", 0, 10, "");
    title.kind = ds::ItemKind::title;
    ds::Track hidden = track("t0", {clipItem("hidden", 0, 10, "/m/h.mov")});
    hidden.enabled = false;
    ExportWindow w({hidden, track("t1", {clipItem("b", 20, 10, "/m/b.mov"), off, title}),
                    track("t2", {clipItem("a", 20, 10, "/m/a.mov"), clipItem("song", 0, 30, "/m/s.wav", false),
                                 clipItem("z", 0, 10, "/m/z.mov")})});
    std::string description;
    const auto ids = [&] {
        std::vector<std::string> out;
        for (const IndividualClip& c : w.app->individualClips(description)) out.push_back(c.itemId + " " + c.trackLabel);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<std::string>{"z T1", "b T2", "a T1"}));  // the earlier track first at a tie
    EXPECT_EQ(description, "all 3");
    w.app->timeline.selection = {"title", "song"};  // no picture clip: the selection does not count
    EXPECT_EQ(ids().size(), 3u);
    w.app->timeline.selection = {"a", "title"};
    EXPECT_EQ(ids(), (std::vector<std::string>{"a T1"}));
    EXPECT_EQ(description, "the 1 selected");
}

TEST(IndividualClips, FilesAreNumberedInANewFolderNamedAsTheFile) {
    for (const std::size_t count : {9u, 120u}) {
        std::vector<ds::Item> items;
        for (std::size_t i = 0; i < count; ++i)
            items.push_back(clipItem("i" + std::to_string(i + 1), std::int64_t(i) * 2, 2, "/m/Beach.MOV"));
        items[0].name = "Beach.MOV";
        ExportWindow w({track("t1", items)});
        ASSERT_TRUE(w.app->exportMovie(w.dir / "Holiday.MP4", clipsRequest(), -1, -1, "test", ExportMode::ask));
        const IndividualClipsRun& run = w.app->exportCommands.clipsRun;
        EXPECT_EQ(run.folder, w.dir / "Holiday");
        EXPECT_TRUE(fs::is_directory(run.folder));
        EXPECT_EQ(w.app->exporter->settings().path, w.dir / (count == 9 ? "Holiday/01 Beach.mp4" : "Holiday/001 Beach.mp4"));
        EXPECT_EQ(run.pending.back().path,
                  w.dir / (count == 9 ? "Holiday/09 i9.mp4" : "Holiday/120 i120.mp4"));
        EXPECT_FALSE(run.request.noMusicCopy);
        EXPECT_EQ(w.app->exporter->settings().frameCount, 2);
    }
}

TEST(IndividualClips, AFileWhereTheFolderGoesIsRefused) {
    ExportWindow w({track("t1", {clipItem("a", 0, 10, "/m/a.mov")})});
    std::ofstream(w.dir / "Holiday") << "x";
    apptest::LogTap errors("error");
    EXPECT_FALSE(w.app->exportMovie(w.dir / "Holiday.mov", clipsRequest(), -1, -1, "test", ExportMode::ask));
    EXPECT_EQ(w.app->status.text, "Export Movie: Holiday is a file: choose another name");
    EXPECT_EQ(errors.lines(),
              std::vector<std::string>{"Export Movie (test): Individual clips: " + (w.dir / "Holiday") +
                                       " is a file, not a folder"});
    EXPECT_FALSE(w.app->exporter);
    EXPECT_EQ(w.app->exportCommands.clipsRun.total, 0u);
}

// Five clips of sound-only files, so that the run goes on without a GPU.
std::vector<ds::Track> fiveClips() {
    std::vector<ds::Item> items;
    for (int i = 0; i < 5; ++i) items.push_back(clipItem(std::string(1, char('a' + i)), i * 5, 5, "/m/x.mov"));
    return {track("t1", items)};
}

TEST(IndividualClips, TheRunRevealsItsMoviesOnceAtTheEnd) {
    std::vector<std::vector<std::string>> revealed;
    dravkit::ui::platform::FileServices services;
    services.reveal = [&revealed](const std::vector<std::string>& paths) { revealed.push_back(paths); };
    dravkit::ui::platform::setFileServices(services);
    ExportWindow w(fiveClips());
    ASSERT_TRUE(w.app->exportMovie(w.dir / "Cuts.wav", clipsRequest(), -1, -1, "test", ExportMode::ask));
    w.app->exportCommands.reveal = true;
    ASSERT_TRUE(w.runOut());
    dravkit::ui::platform::setFileServices({});
    EXPECT_EQ(fileNames(w.dir / "Cuts"),
              (std::vector<std::string>{"01 a.wav", "02 b.wav", "03 c.wav", "04 d.wav", "05 e.wav"}));
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0].size(), 5u);
    EXPECT_EQ(w.app->status.text, "exported 5 clips into Cuts");
}

TEST(IndividualClips, AClipThatFailsEndsTheRunAndKeepsWhatWasMade) {
    ExportWindow w(fiveClips());
    fs::create_directories(w.dir / "Cuts/03 c.wav");  // its writer cannot open a folder
    apptest::LogTap log("export");
    ASSERT_TRUE(w.app->exportMovie(w.dir / "Cuts.wav", clipsRequest(), -1, -1, "test", ExportMode::ask));
    ASSERT_TRUE(w.runOut());
    EXPECT_EQ(fileNames(w.dir / "Cuts"), (std::vector<std::string>{"01 a.wav", "02 b.wav", "03 c.wav"}));
    EXPECT_TRUE(fs::is_directory(w.dir / "Cuts/03 c.wav"));
    EXPECT_EQ(log.lines().back(), "Individual clips: clip 3 of 5 failed: the 2 after it not made (2 made in " +
                                      (w.dir / "Cuts") + ")");
}

}  // namespace
}  // namespace quor
