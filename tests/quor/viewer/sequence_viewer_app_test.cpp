// The window's sequence viewer without a GPU: its geometry, its zoom and
// quality through the commands, the description and the lines it logs once.
#include <gtest/gtest.h>

#include "dravkit/ui/ui.h"
#include "quor/app/cursor_kind.h"
#include "quor/app/quor_app.h"
#include "quor/compositor/compositor.h"
#include "quor/viewer/sequence_viewer_app.h"
#include "tests/quor/app/app_test_support.h"

namespace quor {
namespace {

namespace ds = dravkit::sequence;

struct Window {
    apptest::FakeClock clock;
    std::unique_ptr<QuorApp> app = apptest::makeApp(clock);
    SequenceViewer& viewer() { return *app->sequenceViewer; }

    // A saved document so that the viewer has a picture to zoom.
    void touch() { app->document.filePath = "/tmp/viewer-test/a.cquor"; }
    void draw() {
        app->frame.uiScale = 1;
        app->drawViewer({0, 0, 1000, 600});
    }
    ds::Item offlineClip(const std::string& id, const std::string& path) {
        ds::Item item;
        item.id = id;
        item.start = 0;
        item.duration = 50;
        item.clip.source.path = path;
        app->compositor->offlineMedia.insert(path);
        return item;
    }
};

TEST(SequenceViewerApp, FitsTheSequenceUnderTheTopBandAndOverTheCaptionRow) {
    Window w;
    w.draw();
    const SequenceViewer& v = w.viewer();
    // Inset 16/12, the band 22 + 4, then 22 for the caption row.
    EXPECT_FLOAT_EQ(v.room.y, 12 + 26);
    EXPECT_FLOAT_EQ(v.room.h, 600 - 24 - 26 - 22);
    EXPECT_FLOAT_EQ(v.fitted.h, v.room.h);
    EXPECT_FLOAT_EQ(v.visible.w, v.fitted.w);
    EXPECT_FLOAT_EQ(v.menuButton.right(), 1000 - 16);
    EXPECT_EQ(v.description, "black (no picture at the playhead)");
}

TEST(SequenceViewerApp, ZoomAndQualityCommands) {
    Window w;
    w.draw();
    // An untouched new document has nothing to zoom.
    EXPECT_EQ(w.app->command("viewer.zoom=50", "test"), "no picture to zoom");
    w.touch();
    w.draw();
    struct Case {
        const char* command;
        double zoom;
        const char* answerStart;
    } cases[] = {
        {"viewer.zoom=50", 0.5, "the sequence's viewer: zoom 50 % (test)"},
        {"viewer.zoom=1000", 3, "the sequence's viewer: zoom 300 % (test)"},
        {"viewer.zoom=abc", 3, "viewer.zoom expects fit or a percentage"},
        {"viewer.zoom=0", 3, "viewer.zoom expects fit or a percentage"},
        {"viewer.zoom=fit", 0, "the sequence's viewer: zoom Fit (test)"},
    };
    for (const Case& c : cases) {
        const std::string answer = w.app->command(c.command, "test");
        EXPECT_EQ(answer.rfind(c.answerStart, 0), 0u) << c.command << ": " << answer;
        EXPECT_DOUBLE_EQ(w.viewer().zoom[kSequenceViewer].zoom, c.zoom) << c.command;
    }
    w.app->command("viewer.zoom=300", "test");
    w.draw();
    EXPECT_TRUE(w.viewer().zoomedIn);
    EXPECT_TRUE(w.app->views.viewerZoomedIn());
    EXPECT_LT(w.viewer().visible.w, w.viewer().picture.w);

    EXPECT_EQ(w.app->command("viewer.quality=quarter", "test"),
              "Preview Quality Quarter (test): playback decoded at a quarter of the viewer's size (the stopped picture "
              "and the scrub full)");
    EXPECT_EQ(w.app->command("viewer.quality=eighth", "test"), "viewer.quality expects full, half or quarter");
    w.draw();
    EXPECT_FLOAT_EQ(w.app->compositor->previewQuality, 0.25f);
    EXPECT_FLOAT_EQ(previewScale(w.viewer().quality, false), 1);
}

TEST(SequenceViewerApp, CtrlWheelZoomsByATenthAndTheHandDragsTheZoomedPicture) {
    Window w;
    w.touch();
    w.draw();
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    ui.input = &input;
    w.app->ui = &ui;
    SequenceViewer& v = w.viewer();
    const ViewerGeometry& g = v.geometry[kSequenceViewer];
    const double fitted = effectiveZoom(v.zoom[kSequenceViewer], g, 1);
    input.pointerX = g.area.x + 100;
    input.pointerY = g.area.y + 100;
    input.wheelY = 1;
    input.modifiers = dravkit::ui::kCtrl;
    viewerHand(*w.app, v, kSequenceViewer);
    EXPECT_NEAR(v.zoom[kSequenceViewer].zoom, fitted * 1.1, 1e-9);
    EXPECT_EQ(input.wheelY, 0);  // taken

    w.app->command("viewer.zoom=300", "test");
    input.modifiers = 0;
    const float panX = v.zoom[kSequenceViewer].panX;
    input.leftPressed = input.leftDown = true;
    input.pressX = input.pointerX;
    input.pressY = input.pointerY;
    viewerHand(*w.app, v, kSequenceViewer);
    EXPECT_EQ(w.app->frame.cursorKind, kCursorClosedHand);
    input.leftPressed = false;
    input.pointerX += 30;
    viewerHand(*w.app, v, kSequenceViewer);
    EXPECT_FLOAT_EQ(v.zoom[kSequenceViewer].panX, panX + 30);
    apptest::LogTap tap("viewer");
    input.leftDown = false;
    input.leftReleased = true;
    viewerHand(*w.app, v, kSequenceViewer);
    EXPECT_EQ(v.dragged, -1);
    ASSERT_EQ(tap.lines().size(), 1u);
    EXPECT_EQ(tap.lines()[0].rfind("the sequence's viewer: the picture dragged by +30, +0 pt: its view ", 0), 0u)
        << tap.lines()[0];
    w.app->ui = nullptr;
}

TEST(SequenceViewerApp, MenuIdsOfTheBlockAreTaken) {
    Window w;
    w.touch();
    w.draw();
    EXPECT_TRUE(w.app->viewerMenuChosen(kMenuFit + 5));  // 75 %
    EXPECT_DOUBLE_EQ(w.viewer().zoom[kSequenceViewer].zoom, 0.75);
    EXPECT_TRUE(w.app->viewerMenuChosen(kMenuQualityFull + 1));
    EXPECT_EQ(w.viewer().quality, kQualityHalf);
    EXPECT_TRUE(w.app->viewerMenuChosen(3199));
    EXPECT_FALSE(w.app->viewerMenuChosen(3200));
}

TEST(SequenceViewerApp, AnOfflineClipsPlaceholderIsLoggedOnceAndTheHdrLineOnce) {
    Window w;
    w.touch();
    ds::Track t;
    t.id = "v1";
    t.items.push_back(w.offlineClip("c1", "/nowhere/gone.mov"));
    w.app->document.live.tracks.push_back(t);
    apptest::LogTap tap("viewer");
    for (int i = 0; i < 3; ++i) w.draw();
    int placeholders = 0, hdr = 0;
    for (const std::string& line : tap.lines()) {
        placeholders += line.rfind("gone.mov: offline, its placeholder shown (", 0) == 0;
        hdr += line.rfind("HDR picture off", 0) == 0;
    }
    EXPECT_EQ(placeholders, 1);
    EXPECT_EQ(hdr, 1);
    EXPECT_NE(w.viewer().description.find("gone.mov"), std::string::npos) << w.viewer().description;
    EXPECT_EQ(w.viewer().framesDrawn, 3);
}

TEST(SequenceViewerApp, ScriptedMenuStepsChooseInTheViewersMenus) {
    struct Case {
        const char* menu;
        const char* choice;
        double zoom;
        int quality;
    } cases[] = {{"viewer-zoom", "50 %", 0.5, kQualityFull}, {"viewer-menu", "Preview Quality>Quarter", 0, kQualityQuarter}};
    for (const Case& c : cases) {
        apptest::FakeClock clock;
        QuorOptions options;
        options.menu = c.menu;
        options.menuChoose = {c.choice};
        auto app = apptest::makeApp(clock, options);
        app->frame.windowWidth = 1000;
        app->frame.windowHeight = 600;
        app->scriptedMenuStep();  // not drawn yet: refused
        EXPECT_TRUE(app->progress.errorFlag) << c.menu;
        app->progress.errorFlag = false;
        app->document.filePath = "/tmp/viewer-test/a.cquor";
        app->frame.uiScale = 1;
        app->drawViewer({0, 0, 1000, 600});
        app->scriptedMenuStep();
        EXPECT_FALSE(app->progress.errorFlag) << c.menu;
        EXPECT_DOUBLE_EQ(app->sequenceViewer->zoom[kSequenceViewer].zoom, c.zoom) << c.menu;
        EXPECT_EQ(app->sequenceViewer->quality, c.quality) << c.menu;
    }
}

TEST(SequenceViewerApp, TrimPreviewTakesThePicturesPlaceUnlessShiftIsHeldOrItIsOff) {
    Window w;
    w.touch();
    w.viewer().trimTiles = [] {
        TrimPreview p;
        p.editName = "Ripple";
        p.offset = 4;
        p.tiles = {{"", 10, "OUT", false}, {"", 11, "IN", true}, {"", 12, "IN", false}};
        return p;
    };
    struct Case {
        bool shift, on;
        const char* description;
    } cases[] = {
        {false, true, "trim preview (Ripple, 3-up, +4)"},
        {true, true, "black (no picture at the playhead)"},
        {false, false, "black (no picture at the playhead)"},
    };
    for (const Case& c : cases) {
        w.app->controls.modifiers = c.shift ? dravkit::ui::kModShift : 0;
        w.app->controls.trimPreview = c.on;
        w.draw();
        EXPECT_EQ(w.viewer().description, c.description);
    }
}

// A running trim's edit-point frames reach the viewer as its tiles.
TEST(SequenceViewerApp, ARunningTrimShowsTheTimelinesEditPointFrames) {
    Window w;
    w.touch();
    ds::Track track;
    track.id = "v1";
    for (const char* id : {"a", "b"}) {
        ds::Item item = w.offlineClip(id, std::string("/tmp/viewer-test/") + id + ".mov");
        item.start = id[0] == 'a' ? 0 : 50;
        item.clip.in = 20;  // room for the roll to move b's start back
        track.items.push_back(item);
    }
    w.app->document.live.tracks = {track};
    w.draw();
    EXPECT_EQ(w.viewer().description.find("trim preview"), std::string::npos);
    TimelineFrame frame = w.app->timelineFrame();
    ASSERT_TRUE(w.app->timeline.beginKeyGesture(frame, Timeline::kGestureRoll, "a", true, "b"));
    w.app->timeline.dragByKeys(frame, -5);
    ASSERT_TRUE(w.app->timeline.draft);
    ASSERT_TRUE(w.app->timeline.trimFrames().valid);
    w.draw();
    EXPECT_EQ(w.viewer().description, "trim preview (roll, 2-up, -5)");
    const TrimPreview preview = w.viewer().trimTiles();
    ASSERT_EQ(preview.tiles.size(), 2u);
    EXPECT_EQ(preview.tiles[0].itemId + " " + preview.tiles[0].label + " " + std::to_string(preview.tiles[0].frame),
              "a OUT 44");
    EXPECT_TRUE(preview.tiles[1].highlighted);
    w.app->timeline.finishKeyGesture(frame);
    w.draw();
    EXPECT_EQ(w.viewer().description.find("trim preview"), std::string::npos);
}

// Scripted runs log each layer's note and the output opacity of a keyed
// track once per change; a still frame logs nothing more.
TEST(SequenceViewerApp, ScriptedRunsLogTheAutomationLineWhenItChanges) {
    apptest::FakeClock clock;
    QuorOptions options;
    options.exitAfterSeconds = 60;
    Window w;
    w.app = apptest::makeApp(clock, options);
    w.touch();
    ds::Track track;
    track.id = "v1";
    track.keyframes["opacity"] = {{0, 0.25}, {100, 0.75}};
    track.items.push_back(w.offlineClip("a", "/tmp/viewer-test/a.mov"));
    ds::Track plain;
    plain.id = "v2";
    plain.items.push_back(w.offlineClip("b", "/tmp/viewer-test/b.mov"));
    w.app->document.live.tracks = {plain, track};
    apptest::LogTap tap("automation");
    w.draw();
    w.draw();
    w.app->playhead = 25;
    w.draw();
    const std::vector<std::string> lines = tap.lines();
    ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ(lines[0], "viewer at 00:00:00:00: T1's output opacity 0.250");
    EXPECT_EQ(lines[1], "viewer at 00:00:01:00: T1's output opacity 0.375");

    // Without a script nothing is logged.
    Window quiet;
    quiet.touch();
    quiet.app->document.live.tracks = {track};
    quiet.draw();
    EXPECT_EQ(tap.lines().size(), 2u);
}

}  // namespace
}  // namespace quor
