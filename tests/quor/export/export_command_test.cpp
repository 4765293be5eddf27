// Export Movie as the window runs it: the frames of each range, the size,
// sound and version without music it starts with, refusals, and sound-only
// files written to the end.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <fstream>

#include "quor/audio/app_playback.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/library/media_cache.h"
#include "tests/quor/export/export_window.h"

namespace quor {
namespace {

using testing::clipItem;
using testing::ExportWindow;
using testing::track;

// t1: c1 0-100, c2 150-250; t2: c3 50-130. 250 frames at 25 fps.
std::vector<ds::Track> threeClips() {
    return {track("t1", {clipItem("c1", 0, 100, "/m/a.mov"), clipItem("c2", 150, 100, "/m/b.mov")}),
            track("t2", {clipItem("c3", 50, 80, "/m/c.mov")})};
}

TEST(ExportMovieCommand, EachRangeGivesItsFrames) {
    struct Case {
        const char* name;
        ExportRange range;
        double from, to;
        std::int64_t markIn, markOut;
        std::set<std::string> selection;
        bool started;
        std::int64_t startFrame, frameCount;
        std::size_t spans;
    };
    const Case cases[] = {
        {"whole", ExportRange::whole, -1, -1, -1, -1, {}, true, 0, 250, 0},
        {"--movie-range bounds the whole", ExportRange::whole, 2, 4, -1, -1, {}, true, 50, 50, 0},
        {"only a start", ExportRange::whole, 8, -1, -1, -1, {}, true, 200, 50, 0},
        {"a start past the end", ExportRange::whole, 20, -1, -1, -1, {}, false, 0, 0, 0},
        {"an Out mark alone", ExportRange::inOut, -1, -1, -1, 30, {}, true, 0, 30, 0},
        {"an In mark alone", ExportRange::inOut, -1, -1, 40, -1, {}, true, 40, 210, 0},
        {"an empty selection", ExportRange::selection, -1, -1, -1, -1, {}, false, 0, 0, 0},
        {"two parts", ExportRange::selection, -1, -1, -1, -1, {"c1", "c2"}, true, 0, 200, 2},
        {"overlaps merge", ExportRange::selection, -1, -1, -1, -1, {"c1", "c3", "gone"}, true, 0, 130, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportWindow w(threeClips());
        w.app->markIn = c.markIn;
        w.app->markOut = c.markOut;
        w.app->timeline.selection = c.selection;
        apptest::LogTap errors("error");
        ExportMovieRequest request;
        request.range = c.range;
        request.audio = false;
        ASSERT_EQ(w.app->exportMovie(w.dir / "m.mov", request, c.from, c.to, "test", ExportMode::ask), c.started);
        if (!c.started) {
            EXPECT_FALSE(w.app->exporter);
            EXPECT_FALSE(std::filesystem::exists(w.dir / "m.mov"));
            continue;
        }
        ASSERT_TRUE(w.app->exporter);
        const Exporter::Settings& s = w.app->exporter->settings();
        EXPECT_EQ(s.startFrame, c.startFrame);
        EXPECT_EQ(s.frameCount, c.frameCount);
        EXPECT_EQ(s.spans.size(), c.spans);
        EXPECT_EQ(w.app->docwin.exportMovieName, "m.mov");  // the next panel offers it
    }
}

TEST(ExportMovieCommand, ClipsChosenInACadrellItemGiveTheirParts) {
    ExportWindow w(threeClips());
    ds::Item cadrell = clipItem("i9", 100, 125, "");
    cadrell.kind = ds::ItemKind::cadrell;
    w.app->document.live.tracks[1].items.push_back(cadrell);
    auto result = std::make_shared<CadrellResult>();
    result->songStart = 10;
    result->clipSongStarts = {10, 11, 12, 13, 14};  // five one-second clips
    w.app->cadrellItems.results["i9"] = result;
    w.app->timeline.selection = {"c1"};  // not used while clips are chosen
    w.app->timeline.cadrellClipItem = "i9";
    w.app->timeline.cadrellClips = {1, 2, 4, 7};
    std::string description;
    EXPECT_TRUE(w.app->selectionParts(description).empty()) << "not ready";
    result->state = CadrellResult::kReady;
    const std::vector<ExportPart> parts = w.app->selectionParts(description);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].start, 125);
    EXPECT_EQ(parts[0].length, 50);
    EXPECT_EQ(parts[1].start, 200);
    EXPECT_EQ(parts[1].length, 25);
    EXPECT_EQ(description, "clips 2-3, 5, 8 of i9, 2 part(s)");
    EXPECT_EQ(clipRangesText({0}), "1");
}

TEST(ExportMovieCommand, CompositeRendersStillToDoAreLoggedForTheExportedFramesOnly) {
    struct Case {
        const char* name;
        std::set<std::string> selection;  // empty: the whole sequence
        bool logged;
    };
    const Case cases[] = {{"the whole sequence", {}, true}, {"a part after the composite", {"c2"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportWindow w(threeClips());
        QuorApp::CompositeJob& job = w.app->compositeJobs["master#0"];
        job.owner = "master";
        job.name = "the timeline";
        job.end = 3;
        job.frame = -1;
        job.state = 5;  // failed: its frames go out without their plug-ins
        job.effectNames = "Glow";
        w.app->rebuildCompositeSpans();
        w.app->timeline.selection = c.selection;
        apptest::LogTap log("export");
        ExportMovieRequest request;
        request.audio = false;
        request.range = c.selection.empty() ? ExportRange::whole : ExportRange::selection;
        ASSERT_TRUE(w.app->exportMovie(w.dir / "m.mov", request, -1, -1, "test", ExportMode::now));
        const std::vector<std::string> lines = log.lines();
        const std::string line = "3 frame(s) with plugins on a composite not rendered yet (the timeline): exported "
                                 "without them (--render-wait waits for them)";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), c.logged ? 1 : 0);
    }
}

TEST(ExportMovieCommand, RefusalsSayWhy) {
    ExportWindow w(threeClips());
    apptest::LogTap errors("error");
    ExportMovieRequest request;
    EXPECT_FALSE(w.app->exportMovie(w.dir / "m.mov", request, 20, -1, "test", ExportMode::ask));
    request.range = ExportRange::selection;
    EXPECT_FALSE(w.app->exportMovie(w.dir / "m.mov", request, -1, -1, "test", ExportMode::ask));
    EXPECT_EQ(w.app->status.text, "Export Movie: select what to export first");
    EXPECT_EQ(errors.lines(), (std::vector<std::string>{
                                  "Export Movie: nothing to export (0 frames)",
                                  "Export Movie (test): the selection has no frame to export (nothing selected)"}));

    request.range = ExportRange::whole;
    ASSERT_TRUE(w.app->exportMovie(w.dir / "m.mov", request, -1, -1, "test", ExportMode::ask));
    EXPECT_FALSE(w.app->exportMovie(w.dir / "n.mov", request, -1, -1, "test", ExportMode::ask));
    EXPECT_EQ(w.app->status.text, "a movie is being exported already");
    EXPECT_EQ(w.app->exporter->settings().path, w.dir / "m.mov");
}

TEST(ExportMovieCommand, ScaleSoundAndTheVersionWithoutMusic) {
    ExportWindow w(threeClips());
    apptest::LogTap log("export");
    ExportMovieRequest request;
    request.scale = 0.5;
    request.noMusicCopy = true;
    request.codec = "prores";
    ASSERT_TRUE(w.app->exportMovie(w.dir / "Trip.mov", request, -1, -1, "test", ExportMode::now));
    const Exporter::Settings& s = w.app->exporter->settings();
    EXPECT_EQ(s.width, 960);
    EXPECT_EQ(s.height, 540);
    EXPECT_EQ(s.canvasWidth, 1920);
    EXPECT_EQ(s.sound, 2);
    ASSERT_TRUE(w.app->exportCommands.noMusic);
    EXPECT_EQ(w.app->exportCommands.noMusic->path, w.dir / "Trip (no music).mov");
    EXPECT_TRUE(w.app->exportCommands.noMusic->request.noMusicPass);
    EXPECT_EQ(w.app->exportCommands.noMusic->request.codec, "prores");
    EXPECT_EQ(log.lines().back(), "the whole sequence, prores, audio on, 250 frames, at 50 % of 1920x1080: 960x540 \u2192 " +
                                      (w.dir / "Trip.mov"));
    EXPECT_TRUE(w.app->docwin.exportMovieName.empty());  // remembered only when asked
    w.app->exporter.reset();
    w.app->exportCommands.noMusic.reset();

    request.audio = false;  // no sound: no sound stream and nothing to take the music out of
    ASSERT_TRUE(w.app->exportMovie(w.dir / "Quiet.mov", request, -1, -1, "test", ExportMode::now));
    EXPECT_EQ(w.app->exporter->settings().sound, 0);
    EXPECT_FALSE(w.app->exportCommands.noMusic);
}

TEST(ExportMovieCommand, ContentIdWarningReadsTheLibrarysVerdicts) {
    ExportWindow w({track("t1", {clipItem("v", 0, 50, "/m/a.mov")}),
                    track("t2", {clipItem("s1", 0, 50, "", false), clipItem("s2", 50, 50, "", false),
                                 clipItem("s3", 100, 50, "", false), clipItem("s4", 150, 50, "", false)})});
    ds::Track& sounds = w.app->document.live.tracks[1];
    const std::string names[] = {"a.mp3", "b.wav", "a.mp3", "free.wav"};
    for (int i = 0; i < 4; ++i) {
        sounds.items[std::size_t(i)].clip.source.path = w.dir / names[i];
        std::ofstream(w.dir / names[i]) << "x";
    }
    MediaCache::Services services;
    services.describeSound = [](const std::string&) {
        SoundFacts f;
        f.sampleRate = 48000;
        f.channels = 2;
        f.frames = 48000;
        return f;
    };
    w.app->mediaCache = std::make_shared<MediaCache>(services);
    MusicRights risk, free;
    risk.kind = kRightsRisk;
    free.kind = kRightsRoyaltyFree;
    w.app->mediaCache->setRights(w.dir / "a.mp3", risk);
    w.app->mediaCache->setRights(w.dir / "b.wav", MusicRights{});
    w.app->mediaCache->setRights(w.dir / "free.wav", free);
    EXPECT_EQ(w.app->contentIdWarning(),
              "Music may get a Content ID claim on YouTube/TikTok: 1 commercial (a.mp3); 1 unknown (b.wav)");
    sounds.items[0].enabled = sounds.items[2].enabled = false;
    EXPECT_EQ(w.app->contentIdWarning(), "Music may get a Content ID claim on YouTube/TikTok: 1 unknown (b.wav)");
}

TEST(ExportMovieCommand, SoundOnlyFilesAndTheirVersionWithoutMusicAreWritten) {
    ExportWindow w({track("t1", {clipItem("v", 0, 50, "/m/a.mov")}),
                    track("t2", {clipItem("song", 0, 50, "/m/song.wav", false)})});
    apptest::LogTap audio("audio");
    ExportMovieRequest request;
    request.noMusicCopy = true;
    request.scale = 0.5;
    ASSERT_TRUE(w.app->exportMovie(w.dir / "Trip.wav", request, -1, -1, "test", ExportMode::ask));
    ASSERT_TRUE(w.runOut());
    EXPECT_EQ(testing::soundFormat(w.dir / "Trip.wav"), "48000,2");
    EXPECT_EQ(testing::soundFormat(w.dir / "Trip (no music).wav"), "48000,2");
    EXPECT_NE(testing::commandOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                                     (w.dir / "Trip.wav") + "'")
                  .find("pcm_s24le"),
              std::string::npos);
    int leftOut = 0;
    for (const std::string& line : audio.lines())
        leftOut += line == "program without the music: 1 sound file clip(s) left out (a movie's no-music copy)";
    EXPECT_EQ(leftOut, 1);
    EXPECT_FALSE(w.app->playback->noMusic);  // playback hears the music again
}

TEST(ExportMovieCommand, AWriterThatFailsLeavesNothingAndFailsTheScriptedRun) {
    const struct {
        const char* name;
        const char* file;
        rlim_t sizeLimit;  // 0: none
    } cases[] = {
        {"a folder that is a file", "file/Trip.wav", 0},
        {"a full disk", "full.wav", 64 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchFolder out;
        std::ofstream(out / "file") << "x";
        QuorOptions options;
        options.exportMovie = out / c.file;
        ExportWindow w({track("t1", {clipItem("v", 0, 250, "/m/a.mov")})}, options);
        w.app->progress.stepsApplied = true;
        w.app->progress.stepListState = 3;
        w.app->docwin.settled = true;
        // Files may not grow past the limit: a write beyond fails as on a full disk.
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        if (c.sizeLimit > 0) small.rlim_cur = c.sizeLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool ended = w.runOut();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(w.app->progress.exportStarted);
        EXPECT_TRUE(w.app->progress.errorFlag);
        EXPECT_TRUE(w.app->scriptedRunFinished());
        EXPECT_EQ(w.app->status.text.rfind("Export Movie: ", 0), 0u) << w.app->status.text;
        EXPECT_GT(w.app->status.text.size(), std::string("Export Movie: ").size());
        EXPECT_EQ(out.names(), std::vector<std::string>{"file"});
    }
}

}  // namespace
}  // namespace quor
