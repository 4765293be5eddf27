#include <gtest/gtest.h>

#include "quor/app/quor_app.h"
#include "quor/effects/transition_params.h"
#include "quor/viewer/track_placement.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/quor/edit/notation.h"

namespace {

namespace ds = dravkit::sequence;

// A window over a sequence in the notation, with a 100-frame movie open in
// the clip view and t2 as the destination.
struct Window {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app = apptest::makeApp(clock);
    std::string destination = "t2";

    explicit Window(const std::string& sequence) {
        app->document.live = edittest::parse(sequence);
        quor::ClipViewState& cv = app->controls.clipView;
        cv.source = "/media/clip.mov";
        cv.name = "clip.mov";
        cv.length = 100;
        cv.hasPicture = cv.hasSound = true;
        cv.shown = true;
        app->views.destinationTrack = [this] { return destination; };
    }
    quor::ClipViewState& cv() { return app->controls.clipView; }
    void marks(std::int64_t playhead, std::int64_t in, std::int64_t out, std::int64_t cvIn, std::int64_t cvOut) {
        app->playhead = playhead;
        app->markIn = in;
        app->markOut = out;
        cv().markIn = cvIn;
        cv().markOut = cvOut;
    }
    std::string dump() const { return edittest::dump(app->document.live); }
};

TEST(SourceEdits, SevenKindsFollowTheThreePointRules) {
    struct Case {
        const char* name;
        const char* sequence;
        int kind;
        std::int64_t playhead, markIn, markOut, cvIn, cvOut, cvPlayhead;
        const char* expected;
    };
    const Case cases[] = {
        // Insert opens room on the target and the unlocked Follow tracks, not on a locked one.
        {"insert", "a@0+50 | b@0+50 | locked c@0+50", 0, 20, -1, -1, 10, 40, 0,
         "a@0+20 i1@50+30/20 | b@0+20 i3@20+30/10 i2@50+30/20 | locked c@0+50"},
        // Timeline In and Out with only a clip-view Out: the source ends at its Out.
        {"back-timed from the clip view's Out", "| b@0+100", 1, 0, 10, 30, -1, 90, 0, " | b@0+10 i2@10+20/70 i1@30+70/30"},
        // Replace: the clip view's playhead lands under the timeline's.
        {"replace", "| b@0+40 c@40+40", 2, 50, -1, -1, -1, -1, 30, " | b@0+40 i1@40+40/20"},
        {"ripple overwrite pushes", "| b@0+30 c@30+10", 4, 5, -1, -1, 0, 50, 0, " | i1@0+50 c@50+10"},
        {"ripple overwrite pulls", "| b@0+80 c@80+10", 4, 5, -1, -1, 0, 50, 0, " | i1@0+50 c@50+10"},
        {"place on top makes a top track", "a@0+50 | b@0+50", 3, 10, -1, -1, 0, 20, 0, "i1@10+20 | a@0+50 | b@0+50"},
        {"append", "a@0+70 | b@0+50", 6, 0, -1, -1, 0, 10, 0, "a@0+70 | b@0+50 i1@70+10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(c.sequence);
        w.marks(c.playhead, c.markIn, c.markOut, c.cvIn, c.cvOut);
        w.cv().playhead = c.cvPlayhead;
        const std::string answer = w.app->sourceEdit(c.kind, "F9");
        EXPECT_EQ(w.dump(), c.expected) << answer;
    }
}

TEST(SourceEdits, SuccessIsOneStepThatMovesOnAndRefusalsLeaveNoTrace) {
    Window w("a@0+50 | b@0+50");
    w.app->playhead = 50;
    w.app->markOut = -1;
    w.cv().markIn = 10;
    w.cv().markOut = 40;
    EXPECT_EQ(w.app->sourceEdit(0, "F9"), "Insert clip.mov on T1 (the destination)");
    EXPECT_EQ(w.app->document.lastStepLabel(), "Insert clip.mov");
    EXPECT_EQ(w.app->playhead, 80);
    EXPECT_FALSE(w.cv().shown);
    EXPECT_EQ(w.app->timeline.selection, std::set<std::string>{"i1"});
    ASSERT_EQ(w.app->document.live.media.size(), 1u);

    // A refusal inside the edit (a locked target) changes nothing and leaves no redo step.
    w.app->document.live.tracks[1].locked = true;
    const std::string before = w.dump();
    const std::string label = w.app->document.lastStepLabel();
    EXPECT_EQ(w.app->sourceEdit(1, "F10"), "T1 is locked");
    EXPECT_EQ(w.dump(), before);
    EXPECT_EQ(w.app->document.lastStepLabel(), label);
    EXPECT_EQ(w.app->document.lastRedoLabel(), "");

    w.cv().source.clear();
    EXPECT_EQ(w.app->sourceEdit(5, "Shift+F11"), "no clip in the clip view");
}

TEST(SourceEdits, RefusalTexts) {
    Window w("a@0+50 | b@0+50");
    w.app->markIn = 0;
    w.app->markOut = 200;
    EXPECT_EQ(w.app->sourceEdit(0, "F9"), "the clip has 100 frame(s), 200 needed from frame 0");
    w.app->markIn = w.app->markOut = -1;
    w.cv().markIn = 50;
    w.cv().markOut = 50;
    EXPECT_EQ(w.app->sourceEdit(0, "F9"), "no frame");
    w.cv().markIn = w.cv().markOut = -1;
    w.app->playhead = 70;
    EXPECT_EQ(w.app->sourceEdit(2, "F11"), "no clip under the playhead");
    w.cv().useSound = w.cv().usePicture = false;
    EXPECT_EQ(w.app->sourceEdit(1, "F10"), "no destination");
    EXPECT_EQ(w.app->sourceEdit(5, "F10"), "Fit to Fill: no destination track for clip.mov");
}

TEST(SourceEdits, BackTimingPastTheStartTrimsTheSourceHead) {
    Window w("| b@0+100");
    w.app->markOut = 20;  // 30 frames back-timed into frame 20 would start at -10
    w.cv().markIn = 10;
    w.cv().markOut = 40;
    w.app->sourceEdit(1, "F10");
    EXPECT_EQ(w.dump(), " | i1@0+20/20 b@20+80/20");
}

TEST(SourceEdits, TrackRules) {
    // Sound alone over tracks that all show pictures: a new bottom track;
    // a locked track below is skipped.
    Window w("a@0+50 | b@0+50 | locked snd:c@0+50");
    w.cv().hasPicture = false;
    w.destination = "t1";
    const quor::EditTarget bottom = quor::QuorApp::soundTargetTrackOf(w.app->document.live, "t1");
    EXPECT_EQ(bottom.trackId, "");
    EXPECT_EQ(bottom.insertAt, 3u);
    w.app->sourceEdit(1, "F10");
    EXPECT_EQ(w.app->document.live.tracks.size(), 4u);

    // A picture over a track of sounds alone goes to the nearest unlocked
    // track above that is empty or shows something else.
    const ds::Sequence s = edittest::parse("title:t@0+5 | locked c@0+5 | snd:d@0+5");
    const quor::EditTarget above = quor::QuorApp::targetTrackOf(s, "t3");
    EXPECT_EQ(above.trackId, "t1");
    EXPECT_EQ(above.note, " (above T1: it holds sounds alone)");
    EXPECT_EQ(quor::QuorApp::targetTrackOf(ds::Sequence{}, "").note, " (made for it: no track)");

    Window empty("");
    empty.destination.clear();
    empty.app->sourceEdit(0, "F9");
    EXPECT_EQ(empty.dump(), "i1@0+100");
}

TEST(SourceEdits, FitToFill) {
    struct Case {
        const char* sequence;
        std::int64_t playhead, markIn, markOut, cvIn, cvOut;
        const char* answer;
        double speed;
    };
    const Case cases[] = {
        {"| b@0+50", 0, 10, 14, 0, 100,
         "Fit to Fill: 100 frame(s) of clip.mov over 4 (the timeline's In\u2013Out) would play at 2500 %: a speed goes "
         "from 5 % to 2000 %",
         0},
        {"| b@0+50", 0, 100, 2100, 0, 100, "Fit to Fill clip.mov on T1: 100 frame(s) of it over 2000, at 5 %", 0.05},
        {"| b@30+50", 10, -1, -1, 0, 60, "Fit to Fill clip.mov on T1: 60 frame(s) of it over 30, at 200 %", 2},
        {"| b@30+50", 10, 5, -1, 0, 60,
         "Fit to Fill: the timeline has an In but no Out: set its Out (O), or clear its In (Option-I) to fill the clip "
         "under the playhead",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Window w(c.sequence);
        w.marks(c.playhead, c.markIn, c.markOut, c.cvIn, c.cvOut);
        EXPECT_EQ(w.app->sourceEdit(5, "Shift+F11"), c.answer);
        if (c.speed > 0) {
            const ds::Item* made = w.app->document.live.findItem("i1");
            ASSERT_NE(made, nullptr);
            EXPECT_DOUBLE_EQ(made->clip.speed, c.speed);
        }
    }
}

TEST(TrackPlacement, FreeTracksScopesAndTransitionSteps) {
    ds::Sequence s = edittest::parse("a@0+10 | locked | b@20+10 | c@0+10");
    // Touching items leave a track free; locked ones are skipped.
    EXPECT_EQ(quor::freeTrackAtOrAbove(s, "t3", 10, 20), "t3");
    EXPECT_EQ(quor::freeTrackAtOrAbove(s, "t3", 15, 25), "t1");
    EXPECT_EQ(quor::freeTrackAbove(s, "t4", 5, 8), "t3");
    EXPECT_EQ(quor::freeTrackAtOrAbove(s, "t4", 5, 25), "");
    EXPECT_EQ(quor::freeTrackAtOrAbove(s, "nope", 0, 1), "");

    ds::Item title;
    title.kind = ds::ItemKind::title;
    ds::Item silent;
    silent.clip.picture = false;
    EXPECT_FALSE(quor::inTransitionScope("sound", title));
    EXPECT_TRUE(quor::inTransitionScope("picture", title));
    EXPECT_FALSE(quor::inTransitionScope("picture", silent));
    EXPECT_TRUE(quor::inTransitionScope("both", silent));

    std::string track, item;
    quor::makeTransitionItem(s, "", "t3", track, item, 2, 6, "cross", quor::writeTransitionParams({}));
    EXPECT_EQ(s.tracks[2].id, track);
    ASSERT_TRUE(quor::setTransitionValue(s, item, "curve", "ease"));
    const ds::Json& params = s.findItem(item)->fx.transitionParams;
    for (const char* key : {"curve", "color", "scope", "tracks"}) EXPECT_NE(params.find(key), nullptr) << key;
    EXPECT_FALSE(quor::setTransitionValue(s, "i99", "kind", "cross"));
}

}  // namespace
