#include <gtest/gtest.h>

#include "app_test_support.h"
#include "dravkit/host.h"

namespace {

using quor::Rect;
using quor::StatusBarSources;
using quor::WindowRegions;

class WindowFrame : public ::testing::Test {
protected:
    void SetUp() override {
        quor::libraryWidthPref = quor::inspectorWidthPref = 300;
        quor::rememberedTileSize = {};
        quor::libraryWholeHeight = quor::inspectorPrefs().tall = false;
        app = apptest::makeApp(clock);
    }
    void TearDown() override { quor::libraryWholeHeight = quor::inspectorPrefs().tall = false; }
    WindowRegions lay() { return app->layoutWindow(1000, 700, 20, {}, {}, {}); }

    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;
};

TEST_F(WindowFrame, RegionsWithBothSideColumns) {
    const WindowRegions r = lay();
    EXPECT_EQ(r.topBar, (Rect{0, 0, 1000, 34}));
    EXPECT_EQ(r.bottom, (Rect{0, 678, 1000, 22}));
    EXPECT_EQ(r.timeline, (Rect{0, 416, 1000, 262}));  // 46 % of 644, less the toolbar
    EXPECT_EQ(r.inspector, (Rect{700, 34, 300, 382}));
    EXPECT_EQ(r.toolbar, (Rect{0, 382, 700, 34}));
    EXPECT_EQ(r.library, (Rect{0, 34, 300, 348}));
    EXPECT_EQ(r.viewer, (Rect{300, 34, 400, 348}));
    EXPECT_EQ(app->layout.state.timeline.zone.w, 700);  // the line stops at the inspector
    EXPECT_EQ(app->layout.state.library.zone, (Rect{296, 34, 8, 348}));
}

TEST_F(WindowFrame, LibraryHiddenAndInspectorAtTheWholeHeight) {
    app->layout.state.libraryShown = false;
    WindowRegions r = lay();
    EXPECT_EQ(r.library, Rect{});
    EXPECT_EQ(r.toolbar, (Rect{0, 382, 700, 34}));
    EXPECT_EQ(r.timeline.w, 1000);
    EXPECT_EQ(app->layout.state.timeline.zone.w, 700);
    EXPECT_EQ(app->layout.state.library.zone, Rect{});

    app->layout.state.libraryShown = true;
    quor::inspectorPrefs().tall = true;
    r = lay();
    EXPECT_EQ(r.inspector, (Rect{700, 34, 300, 644}));
    EXPECT_EQ(r.timeline, (Rect{0, 416, 700, 262}));
    EXPECT_EQ(r.toolbar, (Rect{0, 382, 700, 34}));
    EXPECT_EQ(app->layout.state.timeline.zone.w, 700);
}

TEST_F(WindowFrame, StatusBarLeftTextByPriority) {
    StatusBarSources s;
    EXPECT_EQ(app->statusBarLeft(s).text, "untitled");
    app->showMessage("saved", 0);
    EXPECT_EQ(app->statusBarLeft(s).text, "saved");
    s.hoverHint = "a hint";
    EXPECT_EQ(app->statusBarLeft(s).text, "a hint");
    s.statusLineHint = "Held by playback";
    EXPECT_TRUE(app->statusBarLeft(s).elideAtEnd);
    s.dropHint = true;
    s.dropRefusalText = "it would contain itself";
    EXPECT_EQ(app->statusBarLeft(s).text, "it would contain itself");
    s.dropAccepted = true;
    s.dropAcceptText = "insert";
    EXPECT_EQ(app->statusBarLeft(s).text, "insert");
}

TEST_F(WindowFrame, PlainMessagesFadeAfterFourSecondsFailuresStay) {
    const StatusBarSources none;
    app->showMessage("exported a.mp4", 0);
    clock.t += 4.1;
    EXPECT_EQ(app->statusBarLeft(none).text, "untitled");
    app->showMessage("Export Movie failed: disk full", 1);
    clock.t += 100;
    const quor::StatusBarLeft left = app->statusBarLeft(none);
    EXPECT_EQ(left.text, "Export Movie failed: disk full");
    EXPECT_TRUE(left.failure);
}

TEST_F(WindowFrame, DocumentTextWhenNothingElseIsShown) {
    const StatusBarSources none;
    app->document.sourcePath = "/in/cut.fcpxml";
    app->document.importReport = quor::ImportReport{};
    EXPECT_EQ(app->statusBarLeft(none).text, "untitled: imported from /in/cut.fcpxml");
    app->document.importReport.reset();
    EXPECT_EQ(app->statusBarLeft(none).text, "untitled: migrated from /in/cut.fcpxml");
    app->document.filePath = "/p/Film.cquor";
    EXPECT_EQ(app->statusBarLeft(none).text, "/p/Film.cquor");
    app->setDormant(true);
    EXPECT_EQ(app->statusBarLeft(none).text, "Not loaded yet: its media load when the window is in front");

    quor::QuorOptions snap;
    snap.snapshot.dir = "/tmp/snaps";
    auto run = apptest::makeApp(clock, snap);
    run->document.filePath = "/p/Film.cquor";
    EXPECT_EQ(run->statusBarLeft(none).text, "Film.cquor");
}

TEST_F(WindowFrame, StatusBarRightEnd) {
    const Rect bar{0, 678, 1000, 22};
    EXPECT_EQ(app->statusBarRight(bar), 988);
    app->frame.feedbackBubble = Rect{950, 680, 40, 18};
    EXPECT_EQ(app->statusBarRight(bar), 940);
}

TEST_F(WindowFrame, KeyboardOwnerFollowsPresses) {
    apptest::LogTap tap("library");
    const Rect library{0, 34, 300, 348};
    app->noteKeyboardOwner(true, false, true, library, 10, 100);
    app->noteKeyboardOwner(true, false, true, library, 20, 100);
    app->noteKeyboardOwner(true, true, true, library, 500, 100);  // a popup is open
    app->noteKeyboardOwner(true, false, true, library, 500, 100);
    app->noteKeyboardOwner(true, false, true, library, 600, 100);
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{
                               "the library has the keys (a press in it): Select All selects its sources",
                               "the timeline has the keys again (a press outside the library)"}));
}

TEST_F(WindowFrame, CursorChoiceIsHandedOverAndLoggedInScriptedRuns) {
    quor::QuorOptions o;
    o.save = "/tmp/x.cquor";
    auto run = apptest::makeApp(clock, o);
    std::vector<int> applied;
    dravkit::PlatformHooks hooks;
    hooks.setCursor = [&](int c) { applied.push_back(c); };
    dravkit::setPlatformHooks(std::move(hooks));
    apptest::LogTap tap("cursor");

    quor::CursorSources s;
    s.buttonHovered = true;
    run->chooseCursor(s);
    run->frame.cursorKind = 0;
    run->frame.cursorText.clear();
    run->chooseCursor(s);
    s = {};
    s.dragging = true;
    s.dropHint = true;
    s.dropRefusalText = "no room";
    run->frame.cursorKind = 0;
    run->chooseCursor(s);
    dravkit::setPlatformHooks({});
    EXPECT_EQ(applied, (std::vector<int>{quor::kCursorPointingHand, quor::kCursorOperationNotAllowed}));
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{"pointingHand (a button)", "operationNotAllowed (no room)"}));
}

}  // namespace

namespace {

TEST(Playback, ThePlayheadShowsTheFrameThatSoundsWhenTheFrameIsOnScreen) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    app->document.commitStep("clip", [](quor::Sequence& s) {
        dravkit::sequence::Item item;
        item.id = "c1";
        item.duration = 100;
        s.tracks[0].items.push_back(item);
    });
    bool playing = true;
    double askedAt = 0;
    std::int64_t revealed = -1;
    app->services.audioPlaying = [&] { return playing; };
    app->services.audioPositionAt = [&](double t) { return askedAt = t, 2.0; };
    app->services.revealFrame = [&](std::int64_t f) { revealed = f; };
    app->followPlayback();
    EXPECT_DOUBLE_EQ(askedAt, clock.t + 1.0 / 60);  // one refresh ahead
    EXPECT_EQ(app->frame.playhead, 50);
    EXPECT_EQ(app->playhead, 50) << "the timeline's playhead follows the play clock too";
    EXPECT_EQ(revealed, 50);
    app->services.audioPositionAt = [](double) { return 10.0; };
    app->followPlayback();
    EXPECT_EQ(app->frame.playhead, 100);  // the sequence's end
    playing = false;
    app->services.audioPositionAt = [](double) { return 1.0; };
    app->followPlayback();
    EXPECT_EQ(app->frame.playhead, 100);
}

TEST(DrawStats, FirstFrameApartFromTheRest) {
    quor::DrawStats s;
    EXPECT_EQ(s.meanMs(), 0);
    s.add(40, false);
    s.add(4, true);
    s.add(8, true);
    EXPECT_EQ(s.firstMs, 40);
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.meanMs(), 6);
    EXPECT_EQ(s.maxMs, 8);
}

}  // namespace

namespace {

TEST(LayoutLine, LoggedOnceReadyAndAgainAfterAChange) {
    quor::libraryWidthPref = quor::inspectorWidthPref = 300;
    quor::rememberedTileSize = {};
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    app->services.toolbarDescription = [] { return std::string("tools"); };
    app->services.timelineLayoutDescription = [] { return std::string("panel"); };
    app->services.topBarDescription = [] { return std::string("bar"); };
    apptest::LogTap tap("layout");
    app->beginFrame(1000, 700, 2, 1.0);
    quor::WindowRegions r = app->layoutWindow(1000, 700, 20, {}, {}, {});
    app->logLayout(r, false);
    app->logLayout(r, true);
    app->logLayout(r, true);
    app->layout.state.inspectorShown = false;
    app->layout.state.layoutLogged = false;
    r = app->layoutWindow(1000, 700, 20, {}, {}, {});
    app->logLayout(r, true);
    const auto lines = tap.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "window 1000x700 pt; library x 0-300; toolbar x 0-700 y 382-416 (tools); inspector x 700-1000 y 34-416; "
              "panel; top bar: bar; the splits (a line, a grip): library x 300 y 34-382, inspector x 700 y 34-416, timeline "
              "y 416 x 0-700");
    EXPECT_EQ(lines[1].rfind("window 1000x700 pt; library x 0-300; toolbar x 0-1000 y 382-416 (tools); inspector hidden", 0), 0u);
}

TEST(DrawWindow, LaysOutTheFrameAndNamesWhatIsNotThere) {
    quor::libraryWidthPref = quor::inspectorWidthPref = 300;
    quor::rememberedTileSize = {};
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    apptest::LogTap tap("layout");
    app->drawWindow(1000, 700, 1, 0);
    EXPECT_TRUE(tap.lines().empty());  // not ready yet
    app->readyLastFrame = true;
    app->drawWindow(1000, 700, 1, 0.1);
    EXPECT_EQ(app->regions.viewer, (quor::Rect{300, 34, 400, 348}));
    ASSERT_EQ(tap.lines().size(), 1u);
    EXPECT_EQ(tap.lines()[0].find("no toolbar in this build"), std::string::npos);
    // The timeline's region x 0-1000 holds the panel: its time area starts
    // right of the 152-point headers and keeps 10 points free at the right.
    EXPECT_NE(tap.lines()[0].find("; lanes x 152-990, ruler y 416-442; "), std::string::npos) << tap.lines()[0];
    EXPECT_EQ(tap.lines()[0].find("no timeline panel"), std::string::npos);
    EXPECT_EQ(app->lastTitle, "Untitled");
    EXPECT_GE(app->drawStats.firstMs, 0);
}

}  // namespace
