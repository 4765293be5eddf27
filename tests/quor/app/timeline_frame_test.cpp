#include <gtest/gtest.h>

#include "app_test_support.h"
#include "dravkit/sequence/records.h"

namespace {

namespace ds = dravkit::sequence;
using quor::RenderSpan;

struct TimelineFrameTest : ::testing::Test {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app = apptest::makeApp(clock);

    // The one span of a single composite job of the master.
    RenderSpan masterSpan(int state, double progress, bool beingRendered = false) {
        app->compositeJobs.clear();
        quor::QuorApp::CompositeJob job;
        job.key = "k1";
        job.owner = "master";
        job.start = 10;
        job.end = 60;
        job.state = state;
        job.progress = progress;
        job.reason = "the stabilization of i4";
        job.effectNames = "Glow, Grain";
        job.partialFile = "k1.partial.mov";
        job.finishedFile = "k1.mov";
        job.jobId = 7;
        app->compositeJobs["k1"] = job;
        app->renderingCompositeKey = beingRendered ? "k1" : "";
        const quor::TimelineFrame f = app->timelineFrame();
        EXPECT_EQ(f.renderSpans.size(), 1u);
        return f.renderSpans.empty() ? RenderSpan{} : f.renderSpans[0];
    }
};

TEST_F(TimelineFrameTest, CompositeJobsBecomeRenderSpans) {
    RenderSpan s = masterSpan(1, 0);  // waiting, not the one being rendered
    EXPECT_EQ(s.state, RenderSpan::kPending);
    EXPECT_EQ(s.progress, -1);
    EXPECT_EQ(s.label, "Glow, Grain on the timeline (after the stabilization of i4)");
    EXPECT_EQ(s.waitingFor, "the stabilization of i4");
    EXPECT_EQ(s.ownerId, "master");
    EXPECT_EQ(s.kind, "timeline composite");
    EXPECT_EQ(s.file, "k1.partial.mov");
    EXPECT_EQ(s.jobId, 7);

    s = masterSpan(3, 0.4);
    EXPECT_EQ(s.state, RenderSpan::kPending);
    EXPECT_EQ(s.progress, -1);
    s = masterSpan(3, 0.5);
    EXPECT_EQ(s.state, RenderSpan::kRunning);
    EXPECT_EQ(s.progress, 0.5);
    s = masterSpan(3, 0.1, true);  // the composite rendered now runs at any progress
    EXPECT_EQ(s.state, RenderSpan::kRunning);
    s = masterSpan(4, 1);
    EXPECT_EQ(s.state, RenderSpan::kDone);
    EXPECT_EQ(s.file, "k1.mov");
    s = masterSpan(5, 0);
    EXPECT_EQ(s.state, RenderSpan::kFailed);
    EXPECT_EQ(s.error, "the stabilization of i4");
    EXPECT_EQ(s.label, "Glow, Grain on the timeline");
}

TEST_F(TimelineFrameTest, SkippedJobsAndTransitionRenders) {
    EXPECT_TRUE(app->timelineFrame().renderSpans.empty());
    quor::QuorApp::CompositeJob single;
    single.frame = 12;
    single.state = 3;
    app->compositeJobs["single"] = single;
    quor::QuorApp::CompositeJob nested;
    nested.nestedTimeline = "tl2";
    nested.state = 3;  // its span in the open timeline is not known yet
    app->compositeJobs["nested"] = nested;
    quor::QuorApp::CompositeJob none;
    app->compositeJobs["none"] = none;

    quor::QuorApp::TransitionRender failed;
    failed.itemId = "i9";
    failed.start = 5;
    failed.end = 15;
    failed.state = 5;
    failed.reason = "the clip's file is offline";
    app->transitionRenders["t"] = failed;
    const quor::TimelineFrame f = app->timelineFrame();
    ASSERT_EQ(f.renderSpans.size(), 1u);
    const RenderSpan& s = f.renderSpans[0];
    EXPECT_EQ(s.state, RenderSpan::kFailed);
    EXPECT_EQ(s.error, "the clip's file is offline");
    EXPECT_EQ(s.label, "the transition i9");
    EXPECT_EQ(s.itemId, "i9");
    EXPECT_EQ(s.kind, "transition");
}

TEST_F(TimelineFrameTest, MediaLengthOfItems) {
    app->services.mediaDuration = [&](const std::string& path, double& seconds) {
        if (path.find("known") == std::string::npos) return false;
        seconds = 12.5;
        return true;
    };
    ds::Item clip;
    clip.clip.source.path = "/m/known.mov";
    EXPECT_EQ(app->mediaLengthOf(clip), 12.5);
    clip.clip.source.path = "/m/missing.mov";
    EXPECT_EQ(app->mediaLengthOf(clip), -1);
    clip.clip.source.path = "/m/known.png";  // a still has no length
    EXPECT_EQ(app->mediaLengthOf(clip), -1);
    ds::Item title;
    title.kind = ds::ItemKind::title;
    EXPECT_EQ(app->mediaLengthOf(title), -1);

    ds::Item cadrell;
    cadrell.id = "i3";
    cadrell.kind = ds::ItemKind::cadrell;
    EXPECT_EQ(app->mediaLengthOf(cadrell), -1);
    auto result = std::make_shared<quor::CadrellResult>();
    result->songLength = 93.25;
    app->cadrellItems.results["i3"] = result;
    EXPECT_EQ(app->mediaLengthOf(cadrell), 93.25);

    ds::Item nested;
    nested.clip.timeline = "nope";
    EXPECT_EQ(app->mediaLengthOf(nested), -1);
}

TEST_F(TimelineFrameTest, MuteLabelOfTheSelection) {
    app->document.live.tracks.resize(1);
    ds::Item title;
    title.id = "i1";
    title.kind = ds::ItemKind::title;
    title.duration = 10;
    app->document.live.tracks[0].items.push_back(title);
    app->timeline.selection = {"i1"};
    EXPECT_EQ(app->muteLabel(), "");  // nothing whose sound Mute could change
    EXPECT_EQ(app->timelineFrame().muteLabel(), "");
}

quor::QuorOptions scriptedWith(std::vector<std::string> alerts, bool hidden = false) {
    quor::QuorOptions o;
    if (!hidden) o.save = "/tmp/never-written.cquor";
    o.hideWindow = hidden;
    o.alert = std::move(alerts);
    return o;
}

TEST(TimelineQuestions, ScriptedAnswersAreUsedOnceEach) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock, scriptedWith({"remove", "remove"}));
    apptest::LogTap tap("alert");
    EXPECT_TRUE(app->askUser("Remove T7 and its 12 clips?", "", "Remove"));
    EXPECT_FALSE(app->askUser("Replace the clip?", "", "Replace"));  // uses the second answer up
    EXPECT_FALSE(app->askUser("Remove T2?", "", "Remove"));
    EXPECT_EQ(app->alertsUsed, 2);
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{
                               "\"Remove T7 and its 12 clips?\" Remove or Cancel (the default): Remove "
                               "(--alert remove; a scripted run shows no alert)",
                               "\"Replace the clip?\" Replace or Cancel (the default): Cancel (--alert remove; a "
                               "scripted run shows no alert)",
                               "\"Remove T2?\" Remove or Cancel (the default): Cancel (no --alert left: the "
                               "default; a scripted run shows no alert)",
                           }));
}

TEST(TimelineQuestions, HiddenRunsMcpCallsAndAlertsThatCannotShow) {
    apptest::FakeClock clock;
    auto hidden = apptest::makeApp(clock, scriptedWith({"REMOVE"}, true));
    apptest::LogTap tap("alert");
    hidden->mcpCallRunning = true;  // an MCP call leaves the command line's answers alone
    EXPECT_FALSE(hidden->askUser("Remove T1?", "", "Remove"));
    EXPECT_EQ(hidden->alertsUsed, 0);
    hidden->mcpCallRunning = false;
    EXPECT_TRUE(hidden->askUser("Remove T1?", "", "Remove"));
    const auto lines = tap.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("(no answer given: the default; an MCP call shows no alert)"), std::string::npos);
    EXPECT_NE(lines[1].find("(--alert REMOVE; a hidden run shows no alert)"), std::string::npos);

    auto person = apptest::makeApp(clock);
    EXPECT_FALSE(person->askUser("Remove T1?", "", "Remove"));  // no alert can be shown: Cancel
    std::vector<std::string> buttons;
    person->docServices.alert = [&](const std::string&, const std::string&, const std::vector<std::string>& b, int,
                                    int warning) {
        buttons = b;
        EXPECT_EQ(warning, 1);
        return 1;
    };
    EXPECT_TRUE(person->askUser("Remove T1?", "", "Remove"));
    EXPECT_EQ(buttons, (std::vector<std::string>{"Cancel", "Remove"}));
}

TEST(TimelineQuestions, ConfirmAsksAfterTheFrameAndActsWithAFreshRecord) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock, scriptedWith({"cancel", "remove"}));
    int ran = 0;
    quor::TimelineFrame f = app->timelineFrame();
    f.confirm("Remove T1?", "", "Remove", [&](quor::TimelineFrame& fresh) {
        ++ran;
        EXPECT_EQ(fresh.document, &app->document);
    });
    f.confirm("Remove T2?", "", "Remove", [&](quor::TimelineFrame&) { ran += 10; });
    EXPECT_EQ(ran, 0);  // nothing is asked inside the call
    ASSERT_EQ(app->deferredActions.size(), 2u);
    for (auto& action : app->deferredActions) action();
    EXPECT_EQ(ran, 10);  // Cancel kept the first action from running
}

}  // namespace
