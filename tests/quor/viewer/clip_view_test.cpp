#include <gtest/gtest.h>

#include <map>

#include "cadrell/source_audio.h"
#include "dravkit/log.h"
#include "quor/document/timecode.h"
#include "quor/library/media_kind.h"
#include "quor/app/quor_app.h"
#include "quor/viewer/clip_view.h"
#include "tests/quor/app/app_test_support.h"

namespace {

namespace ds = dravkit::sequence;

std::vector<std::string> linesSince(std::uint64_t since, const std::string& tag) {
    std::vector<std::string> out;
    if (dravkit::logCount() == since) return out;
    for (const auto& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - since)))
        if (e.tag == tag) out.push_back(e.text);
    return out;
}

std::string tc(std::int64_t frame) { return quor::formatTimecode(frame, ds::Rate{25, 1}); }

// A window's worth of fakes: probes by path, library ranges, a player whose
// clock runs from the last seek at the asked speed, and a steady clock.
struct Fixture {
    quor::ClipViewState state;
    ds::Sequence sequence;
    std::map<std::string, quor::ClipViewProbe> probes;
    std::map<std::string, quor::ClipViewRange> ranges;
    std::vector<std::string> messages;
    std::map<std::string, quor::SourceSound> sounds;  // decoded
    std::int64_t playhead = 0, seqIn = -1, seqOut = -1;
    double now = 100;
    bool picturesReady = true;
    int rebuilds = 0;
    // The player.
    bool playing = false;
    double speed = 0, seekedTo = 0, seekedAt = 0;
    std::shared_ptr<const quor::Mixer::Program> program;
    int programs = 0, seeks = 0;
    std::unique_ptr<quor::ClipView> view;

    Fixture() {
        for (const char* id : {"a", "b", "c"}) {
            ds::Track t;
            t.id = id;
            sequence.tracks.push_back(t);
        }
        probes["/m/movie.mov"] = {true, "movie.mov", "", quor::kVideoMedia, 4.0, true, 1280, 720};
        probes["/m/other.mov"] = {true, "other.mov", "", quor::kVideoMedia, 2.0, false, 0, 0};
        probes["/m/still.png"] = {true, "still.png", "", quor::kStillMedia, 0, false, 64, 64};
        probes["/m/song.wav"] = {true, "song.wav", "", quor::kAudioMedia, 2.0, true, 0, 0};
        quor::ClipViewHooks h;
        h.probe = [this](const std::string& p) {
            auto it = probes.find(p);
            return it == probes.end() ? quor::ClipViewProbe{} : it->second;
        };
        h.rangeOf = [this](const std::string& p) -> std::optional<quor::ClipViewRange> {
            auto it = ranges.find(p);
            return it == ranges.end() ? std::nullopt : std::optional(it->second);
        };
        h.setRange = [this](const std::string& p, std::int64_t in, std::int64_t out, const std::string&,
                            std::int64_t length) {
            if (length < 0) ranges.erase(p);
            else ranges[p] = {in, out};
        };
        h.showMessage = [this](const std::string& text, int) { messages.push_back(text); };
        h.sound = [this](const std::string& p, bool) {
            auto it = sounds.find(p);
            return it == sounds.end() ? nullptr : it->second;
        };
        h.picturesReady = [this](std::int64_t) { return picturesReady; };
        h.now = [this] { return now; };
        h.refreshRate = [] { return 1e9; };  // predicts 1/30 s ahead
        h.rebuildSequenceProgram = [this] { ++rebuilds; };
        h.playhead = [this] { return playhead; };
        h.setPlayhead = [this](std::int64_t f) { playhead = f; };
        h.sequenceMark = [this](bool in) -> std::int64_t& { return in ? seqIn : seqOut; };
        quor::ClipViewPlayer p;
        p.playing = [this] { return playing; };
        p.speed = [this] { return speed; };
        p.positionAt = [this](double t) { return seekedTo + (playing ? (t - seekedAt) * speed : 0); };
        p.setProgram = [this](std::shared_ptr<const quor::Mixer::Program> prog) {
            program = std::move(prog);
            ++programs;
        };
        p.seek = [this](double s) {
            seekedTo = s;
            seekedAt = now;
            ++seeks;
        };
        p.setLoop = [](bool) {};
        p.requestStart = [this](double v) {
            seekedTo = seekedTo + (playing ? (now - seekedAt) * speed : 0);
            seekedAt = now;
            playing = true;
            speed = v;
        };
        p.clearRequest = [this] { playing = false; };
        view = std::make_unique<quor::ClipView>(state, sequence, std::move(h), std::move(p));
    }
    // The 4 s movie with its sound there, played from its marks and position.
    void playMovie(std::int64_t in, std::int64_t out, std::int64_t position, double playSpeed) {
        sounds["/m/movie.mov"] = decoded(4);
        ASSERT_TRUE(view->openInClipView("/m/movie.mov", "test", false));
        state.markIn = in;
        state.markOut = out;
        state.playhead = position;
        view->playClipView(playSpeed, "space");
        view->stepClipViewPlay();
    }
    quor::SourceSound decoded(double seconds) {
        auto s = std::make_shared<cadrell::SourceAudio>();
        s->buffer = dravkit::AudioBuffer(48000, 2, std::int64_t(seconds * 48000));
        return s;
    }
};

TEST(ClipViewOpen, LengthAndMarksComeFromTheProbeAndTheLibraryRange) {
    struct Case {
        const char* name;
        const char* path;
        std::optional<quor::ClipViewRange> range;
        std::int64_t frames, in, out, position;
    };
    const Case cases[] = {
        {"a still lasts 5 s and never takes a range", "/m/still.png", quor::ClipViewRange{10, 20}, 125, -1, -1, 0},
        {"a movie without a range", "/m/movie.mov", std::nullopt, 100, -1, -1, 0},
        {"a range is taken, position at its In", "/m/movie.mov", quor::ClipViewRange{10, 20}, 100, 10, 20, 10},
        {"an Out beyond the length is cut to it", "/m/movie.mov", quor::ClipViewRange{90, 400}, 100, 90, 100, 90},
        {"an Out not after its In gives In + 1", "/m/movie.mov", quor::ClipViewRange{30, 30}, 100, 30, 31, 30},
        {"an In beyond the length stops on the last frame", "/m/movie.mov", quor::ClipViewRange{500, 600}, 100, 99,
         100, 99},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.range) f.ranges[c.path] = *c.range;
        ASSERT_TRUE(f.view->openInClipView(c.path, "test", false)) << c.name;
        EXPECT_EQ(f.state.length, c.frames) << c.name;
        EXPECT_EQ(f.state.markIn, c.in) << c.name;
        EXPECT_EQ(f.state.markOut, c.out) << c.name;
        EXPECT_EQ(f.state.playhead, c.position) << c.name;
        EXPECT_TRUE(f.state.shown) << c.name;
    }
}

TEST(ClipViewOpen, ReopeningKeepsMarksAndAZeroDenominatorCountsAt25) {
    Fixture f;
    f.sequence.rate = {30, 0};
    f.ranges["/m/movie.mov"] = {10, 20};
    ASSERT_TRUE(f.view->openInClipView("/m/movie.mov", "test", false));
    EXPECT_EQ(f.state.length, 100);
    f.state.playhead = 42;
    f.state.markIn = 40;
    f.state.markOut = 60;
    f.ranges["/m/movie.mov"] = {1, 2};
    ASSERT_TRUE(f.view->openInClipView("/m/movie.mov", "test", false));
    EXPECT_EQ(f.state.playhead, 42);
    EXPECT_EQ(f.state.markIn, 40);
    EXPECT_EQ(f.state.markOut, 60);
}

TEST(ClipViewOpen, TheClipSequenceHoldsThePictureOnly) {
    Fixture f;
    const std::uint64_t since = dravkit::logCount();
    ASSERT_TRUE(f.view->openInClipView("/m/song.wav", "test", true));
    ASSERT_EQ(f.view->clipSequence().tracks.size(), 1u);
    EXPECT_EQ(f.view->clipSequence().tracks[0].id, "t1");
    EXPECT_TRUE(f.view->clipSequence().tracks[0].items.empty());
    EXPECT_EQ(linesSince(since, "clipview"), std::vector<std::string>{"song.wav in the clip view (test): audio, 50 frames"});

    ASSERT_TRUE(f.view->openInClipView("/m/movie.mov", "test", true));
    const ds::Sequence& s = f.view->clipSequence();
    ASSERT_EQ(s.tracks[0].items.size(), 1u);
    EXPECT_EQ(s.tracks[0].items[0].id, "clipview");
    EXPECT_EQ(s.tracks[0].items[0].duration, 100);
    EXPECT_EQ(s.width, 1280);
    EXPECT_TRUE(f.messages.empty());  // quiet opens show nothing

    // It plays in the timeline's colour settings as they are now, not as they were at the open.
    f.sequence.workingSpace = "linear";
    f.sequence.outputSpace = "hdr";
    f.sequence.toneMap = "sdr";
    const ds::Sequence& played = f.view->clipSequenceInTimelineColour();
    EXPECT_EQ(played.workingSpace, "linear");
    EXPECT_EQ(played.outputSpace, "hdr");
    EXPECT_EQ(played.toneMap, "sdr");
}

TEST(ClipViewOpen, AFailedOpenChangesNothing) {
    Fixture f;
    ASSERT_TRUE(f.view->openInClipView("/m/movie.mov", "test", false));
    f.state.playhead = 7;
    f.probes["/m/broken.mov"] = {false, "broken.mov", "no decoder", 0, 0, false, 0, 0};
    EXPECT_FALSE(f.view->openInClipView("/m/broken.mov", "test", false));
    EXPECT_FALSE(f.view->openInClipView("/m/unknown.xyz", "test", false));
    EXPECT_EQ(f.state.source, "/m/movie.mov");
    EXPECT_EQ(f.state.playhead, 7);
    EXPECT_EQ(f.messages, (std::vector<std::string>{"Clip view: movie.mov (Q: the sequence view)",
                                                    "broken.mov: no decoder",
                                                    "unknown.xyz cannot be opened in the clip view"}));
}

TEST(ClipViewSkim, TheEarlierSourceComesBackUnlessARangeWasDragged) {
    Fixture f;
    f.ranges["/m/movie.mov"] = {10, 20};
    ASSERT_TRUE(f.view->openInClipView("/m/movie.mov", "test", false));
    f.view->backToSequence("Q");
    // Tile to tile, then off: movie back with its library range, the view hidden again.
    f.view->followLibrarySkim({"/m/other.mov", "other.mov", 30});
    EXPECT_TRUE(f.state.shown);
    EXPECT_EQ(f.state.source, "/m/other.mov");
    EXPECT_EQ(f.state.playhead, 30);
    f.view->followLibrarySkim({"/m/song.wav", "song.wav", 500});
    EXPECT_EQ(f.state.playhead, 49);  // clamped to its length
    f.view->followLibrarySkim({});
    EXPECT_EQ(f.state.source, "/m/movie.mov");
    EXPECT_EQ(f.state.markIn, 10);
    EXPECT_EQ(f.state.markOut, 20);
    EXPECT_FALSE(f.state.shown);
    EXPECT_FALSE(f.view->skimHold());

    // A range drag that ends keeps the dragged source and its range.
    quor::LibrarySkim drag{"/m/other.mov", "other.mov", 12, 5, 25, true, true};
    f.view->followLibrarySkim(drag);
    f.view->followLibrarySkim({});
    EXPECT_EQ(f.state.source, "/m/other.mov");
    EXPECT_EQ(f.state.markIn, 5);
    EXPECT_EQ(f.state.markOut, 25);
    EXPECT_TRUE(f.state.shown);
}

TEST(ClipViewOpen, AnUnreadableDoubleClickIsRefusedAndTheClipViewPutBack) {
    Fixture f;
    ASSERT_TRUE(f.view->openInClipView("/m/movie.mov", "test", false));
    f.state.playhead = 33;
    f.seqIn = 4;
    f.probes["/m/empty.mov"] = {false, "empty.mov", "", 0, 0, false, 0, 0};
    EXPECT_EQ(f.view->insertSourceAtPlayhead("/m/empty.mov", "a double click in the library"),
              "empty.mov: cannot be added (no picture nor sound read)");
    EXPECT_EQ(f.state.source, "/m/movie.mov");
    EXPECT_EQ(f.state.playhead, 33);
    EXPECT_EQ(f.seqIn, 4);
}

TEST(ClipViewMarks, MarksFollowTheTargetAndKeepTheLibraryRange) {
    Fixture f;
    ASSERT_TRUE(f.view->openInClipView("/m/movie.mov", "test", false));
    f.state.playhead = 99;
    EXPECT_EQ(f.view->clipViewMark(false, false, "O"), "clip movie.mov: Out at " + tc(99));
    EXPECT_EQ(f.state.markOut, 100);
    EXPECT_EQ(f.ranges["/m/movie.mov"].in, 0);
    EXPECT_EQ(f.ranges["/m/movie.mov"].out, 100);
    f.state.playhead = 10;
    f.view->clipViewMark(true, false, "I");
    EXPECT_EQ(f.ranges["/m/movie.mov"].in, 10);
    // In at or after Out: the marks stay, the library's range does not move.
    f.state.playhead = 5;
    f.view->clipViewMark(false, false, "O");
    EXPECT_EQ(f.state.markOut, 6);
    EXPECT_EQ(f.ranges["/m/movie.mov"].out, 100);
    EXPECT_EQ(f.view->goToMark(false), "to the Out");
    EXPECT_EQ(f.state.playhead, 5);
    // Clearing one keeps a range to the end; clearing both takes it away.
    f.view->clipViewMark(false, true, "Option+O");
    EXPECT_EQ(f.ranges["/m/movie.mov"].out, 100);
    f.view->clipViewMark(true, true, "Option+I");
    EXPECT_EQ(f.ranges.count("/m/movie.mov"), 0u);
    EXPECT_EQ(f.view->goToMark(true), "no In");

    // Not shown: the sequence's marks, with its start timecode.
    f.view->backToSequence("Q");
    f.sequence.startTimecode = 250;
    f.playhead = 20;
    EXPECT_EQ(f.view->clipViewMark(true, false, "I"), "sequence: In at " + tc(270));
    EXPECT_EQ(f.seqIn, 20);
    EXPECT_EQ(f.state.markIn, -1);
}

TEST(ClipViewMarks, AStillNeverWritesARange) {
    Fixture f;
    ASSERT_TRUE(f.view->openInClipView("/m/still.png", "test", false));
    f.view->clipViewMark(true, false, "I");
    EXPECT_TRUE(f.ranges.empty());
}

TEST(ClipViewDestination, NumbersCountFromTheLastTrack) {
    struct Step {
        bool picture;
        int n;
        const char* expected;
        const char* track;
    };
    // Tracks a, b, c: T1 is c.
    const Step steps[] = {
        {true, 1, "destination T1, the source's picture out, its sound in", "c"},  // already the destination
        {true, 2, "destination T2, the source's picture in, its sound in", "b"},
        {false, 2, "destination T2, the source's picture in, its sound out", "b"},
        {true, 3, "destination T3, the source's picture in, its sound out", "a"},
        {true, 4, "no track T4", "a"},
    };
    Fixture f;
    for (const Step& s : steps) {
        EXPECT_EQ(f.view->setDestination(s.picture, s.n, "Option+number"), s.expected);
        ASSERT_NE(f.view->destinationTrack(), nullptr);
        EXPECT_EQ(f.view->destinationTrack()->id, s.track) << s.expected;
    }
    f.sequence.tracks.erase(f.sequence.tracks.begin());  // the destination is deleted: the last track again
    EXPECT_EQ(f.view->destinationTrack()->id, "c");
    EXPECT_EQ(f.view->destinationId, "a");
}

TEST(ClipViewPlayback, APlayStartsInItsRange) {
    struct Case {
        const char* name;
        std::int64_t in, out, position;
        double speed;
        std::int64_t start, rangeStart, rangeEnd;
    };
    const Case cases[] = {
        {"forward from the range's last frame wraps", 10, 20, 19, 1, 10, 10, 20},
        {"backward from outside starts at its last frame", 10, 20, 50, -1, 19, 10, 20},
        {"Out not after In plays the whole source", 30, 30, 99, 1, 0, 0, 100},
        {"inside stays", 10, 20, 15, 1, 15, 10, 20},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.playMovie(c.in, c.out, c.position, c.speed);
        EXPECT_TRUE(f.view->playing()) << c.name;
        EXPECT_EQ(f.state.playhead, c.start) << c.name;
        EXPECT_EQ(f.view->rangeStart(), c.rangeStart) << c.name;
        EXPECT_EQ(f.view->rangeEnd(), c.rangeEnd) << c.name;
        EXPECT_DOUBLE_EQ(f.program->length, c.rangeEnd / 25.0) << c.name;
        ASSERT_EQ(f.program->clips.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(f.program->clips[0].length, 4.0) << c.name;
    }
}

TEST(ClipViewPlayback, ASoundOnlySourceWaitsForItsSoundUpTo3s) {
    Fixture f;
    ASSERT_TRUE(f.view->openInClipView("/m/song.wav", "test", false));
    const std::uint64_t since = dravkit::logCount();
    f.view->playClipView(1, "space");
    f.view->stepClipViewPlay();
    f.now += 2.9;
    f.view->stepClipViewPlay();
    EXPECT_TRUE(f.view->waiting());
    f.now += 0.1;
    f.view->stepClipViewPlay();
    ASSERT_TRUE(f.view->playing());
    EXPECT_TRUE(f.program->clips.empty());
    // The late sound is put in without a seek or restart.
    f.sounds["/m/song.wav"] = f.decoded(2);
    f.now += 0.5;
    f.view->stepClipViewPlay();
    EXPECT_EQ(f.seeks, 1);
    EXPECT_EQ(f.programs, 2);
    EXPECT_EQ(f.program->clips.size(), 1u);
    const std::vector<std::string> lines = linesSince(since, "clipview");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "play song.wav: waiting for its sound (not asked: the decoder held)");
    EXPECT_NE(lines[1].find("after 3000 ms for the first frames; its sound not there"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "play song.wav: its sound in at " + tc(0));  // the position of the frame before
}

TEST(ClipViewPlayback, PicturesHoldThePlayAtMost07s) {
    Fixture f;
    f.picturesReady = false;
    ASSERT_TRUE(f.view->openInClipView("/m/other.mov", "test", false));  // no sound
    f.view->playClipView(1, "space");
    f.view->stepClipViewPlay();
    EXPECT_TRUE(f.view->waiting());
    f.now += 0.7;
    f.view->stepClipViewPlay();
    EXPECT_TRUE(f.view->playing());
    EXPECT_TRUE(f.program->clips.empty());
    EXPECT_DOUBLE_EQ(f.program->length, 2.0);
}

TEST(ClipViewPlayback, StopsAtTheEndOfItsRange) {
    struct Case {
        const char* name;
        std::int64_t in, out, position;
        double speed;
        const char* how;
        std::int64_t played;
    };
    const Case cases[] = {
        {"forward to an Out", 10, 20, 10, 1, "its Out", 9},
        {"forward to the end", -1, -1, 90, 1, "its end", 9},
        {"backward past the In", 10, 20, 19, -1, "its In", 9},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.playMovie(c.in, c.out, c.position, c.speed);
        const std::uint64_t since = dravkit::logCount();
        for (int i = 0; i < 40 && f.view->playing(); ++i) {
            f.now += 0.04;
            // The player stands still at its program's end.
            if (f.speed > 0 && f.seekedTo + (f.now - f.seekedAt) >= f.program->length) {
                f.seekedTo = f.program->length;
                f.playing = false;
            }
            f.view->stepClipViewPlay();
        }
        EXPECT_FALSE(f.view->playing()) << c.name;
        EXPECT_FALSE(f.state.playing) << c.name;
        EXPECT_EQ(f.rebuilds, 1) << c.name;
        const std::vector<std::string> lines = linesSince(since, "clipview");
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find("(" + std::string(c.how) + "): " + std::to_string(c.played) + " frames played"),
                  std::string::npos)
            << lines[0];
    }
}

TEST(ClipViewPlayback, ASecondRequestChangesTheSpeedAndAWaitingStopIsSilent) {
    Fixture f;
    f.sounds["/m/movie.mov"] = f.decoded(4);
    ASSERT_TRUE(f.view->openInClipView("/m/movie.mov", "test", false));
    f.view->playClipView(1, "space");
    std::uint64_t since = dravkit::logCount();
    f.view->stopClipView("space");
    EXPECT_TRUE(linesSince(since, "clipview").empty());
    EXPECT_EQ(f.rebuilds, 0);
    f.view->playClipView(1, "space");
    f.view->stepClipViewPlay();
    f.view->playClipView(2, "L");
    EXPECT_EQ(f.speed, 2);
    EXPECT_EQ(f.seeks, 1);
}

}  // namespace

namespace {

// The window routes plays, stops and the destination keys to its clip view.
TEST(ClipViewWindow, PlaysAndDestinationsReachTheClipView) {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app = apptest::makeApp(clock);
    ASSERT_NE(app->clipViewer, nullptr);
    ASSERT_GE(app->document.live.tracks.size(), 2u);
    quor::ClipViewState& cv = app->controls.clipView;
    cv.source = "/m/movie.mov";
    cv.name = "movie.mov";
    cv.length = 100;
    cv.hasPicture = true;
    cv.shown = true;
    app->views.play(1, "space");
    EXPECT_TRUE(app->clipViewer->waiting());
    EXPECT_TRUE(app->services.clipViewPlaying());
    app->services.stopPlayback("space");
    EXPECT_FALSE(app->clipViewer->busy());
    EXPECT_FALSE(cv.playing);

    const auto& tracks = app->document.live.tracks;
    EXPECT_EQ(app->views.destinationTrack(), tracks.back().id);
    app->views.setDestinationTrack(true, 2, "Option+2");
    EXPECT_EQ(app->views.destinationTrack(), tracks[tracks.size() - 2].id);
    EXPECT_EQ(app->views.setDestinationTrack(true, 9, "Option+9"), "no track T9");
}

}  // namespace
