// What the program hears of a window's export: its progress texts, the hold
// logged once each way, the export's slice of a frame while a hand works in
// another window, and the held window's frame.

#include <gtest/gtest.h>

#include "dravkit/ui/ui.h"
#include "quor/export/export_sheet.h"
#include "tests/quor/export/export_window.h"
#include "tests/quor/export/fake_render_queue.h"
#include "tests/quor/export/running_export.h"

namespace quor {
namespace {

using testing::clipItem;
using testing::ExportWindow;
using testing::track;

std::vector<ds::Track> oneClip() { return {track("t1", {clipItem("c1", 0, 250, "/m/a.mov")})}; }

TEST(ExportProgressTexts, TheWaitCountsTheRenderShownAndTheMade) {
    ExportWindow w(oneClip());
    ExportWait& wait = w.app->exportWait;
    wait.state = ExportWait::waiting;
    wait.renders.resize(4);
    wait.made = {"a"};
    wait.currentProgress = 0.5;
    EXPECT_EQ(w.app->exportProgressText(), "Rendering 2 of 4\xE2\x80\xA6 50%");
    EXPECT_EQ(w.app->exportProgressShort(), "1/4");
    wait.currentProgress = -1;
    wait.made = {"a", "b", "c", "d"};
    EXPECT_EQ(w.app->exportProgressText(), "Rendering 4 of 4\xE2\x80\xA6") << "never past the count";
    wait = ExportWait{};
    EXPECT_EQ(w.app->exportProgressText(), "");
    EXPECT_EQ(w.app->exportProgressShort(), "");
}

TEST(ExportProgressTexts, AMovieCountsItsFramesAndAStillHoldsNothing) {
    ExportWindow w(oneClip());
    w.app->exporter = testing::runningExport();  // 25 frames
    EXPECT_TRUE(w.app->exportRunning());
    EXPECT_EQ(w.app->exportProgressShort(), "0%");
    EXPECT_EQ(w.app->exportProgressText().rfind("Exporting 0/25 \xC2\xB7 ", 0), 0u) << w.app->exportProgressText();

    Exporter::Settings still;
    still.path = w.dir / "still.png";
    still.stillFormat = 1;
    still.width = still.height = 16;
    still.frameCount = 1;
    w.app->exporter = std::make_unique<Exporter>(nullptr, still, std::vector<std::vector<Layer>>(1), nullptr);
    ASSERT_TRUE(w.app->exporter->isStill());
    EXPECT_FALSE(w.app->exportRunning());
    EXPECT_EQ(w.app->exportProgressText(), "");
    EXPECT_EQ(w.app->exportProgressShort(), "");
    EXPECT_EQ(w.app->exportFrameBudget(), 30);
}

TEST(ExportHold, EachChangeIsLoggedOnceAndEditsAreRefused) {
    ExportWindow w(oneClip());
    apptest::LogTap log("export");
    w.app->updateExportHold();
    EXPECT_TRUE(log.lines().empty());
    w.app->exportWait.state = ExportWait::asked;
    w.app->exportWait.renders.resize(1);
    for (int i = 0; i < 3; ++i) w.app->updateExportHold();
    EXPECT_FALSE(w.app->commandEnabled("undo"));
    EXPECT_FALSE(w.app->commandEnabled("redo"));
    EXPECT_FALSE(w.app->commandEnabled("close"));
    w.app->exportWait = ExportWait{};
    for (int i = 0; i < 3; ++i) w.app->updateExportHold();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "the window held by its export: its sheet up, no edits there (its panels get no hand; "
                               "its commands, Undo, Redo, Close and an MCP call's edits refused); the other documents' "
                               "windows, File > New and Open go on",
                               "the window free again: its sheet down"}));
}

// A running movie logs a line at each new tenth of its frames written, at most eleven.
TEST(ExportHold, ARunningMovieLogsEachTenthOnce) {
    ExportWindow w(oneClip());
    w.app->exporter = testing::runningExport();  // 25 frames
    apptest::LogTap log("export");
    for (const std::int64_t written : {0, 1, 2, 3, 13, 13, 25, 25}) {
        w.app->exporter->written = written;
        w.app->updateExportHold();
    }
    std::vector<std::string> starts;
    for (const std::string& line : log.lines()) starts.push_back(line.substr(0, line.find(" written")));
    EXPECT_EQ(starts, (std::vector<std::string>{"the window held by its export: its sheet up, no edits there (its panels "
                                                "get no hand; its commands, Undo, Redo, Close and an MCP call's edits "
                                                "refused); the other documents' windows, File > New and Open go on",
                                                "0 %: frame 0 of 25", "10 %: frame 3 of 25", "50 %: frame 13 of 25",
                                                "100 %: frame 25 of 25"}));
    EXPECT_NE(log.lines()[1].find("the time left not known yet"), std::string::npos) << log.lines()[1];
    w.app->exporter->written = 0;
}

// A key in another window: 12 ms from the exporting window's next frame,
// 30 ms again a second later, one line each; a quiet start says nothing.
TEST(ExportSlice, AHandInAnotherWindowShrinksTheExportsTurn) {
    ExportWindow exporting(oneClip());
    ExportWindow other(oneClip());
    other.app->clock = [&] { return exporting.clock.t; };
    apptest::LogTap log("export");
    EXPECT_EQ(exporting.app->exportFrameBudget(), 30);
    EXPECT_TRUE(log.lines().empty());

    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    ui.input = &input;
    other.app->ui = &ui;
    input.pointerX = 20;  // motion alone is no hand
    other.app->noteInputWindow();
    EXPECT_EQ(exporting.app->exportFrameBudget(), 30);
    input.keyEvents.push_back({});
    other.app->noteInputWindow();
    EXPECT_EQ(exporting.app->exportFrameBudget(), 12);
    exporting.clock.t += 0.5;
    EXPECT_EQ(exporting.app->exportFrameBudget(), 12);
    // Its own keys do not slow it.
    exporting.app->ui = &ui;
    exporting.app->noteInputWindow();
    EXPECT_EQ(exporting.app->exportFrameBudget(), 30);
    other.app->noteInputWindow();
    EXPECT_EQ(exporting.app->exportFrameBudget(), 12);
    exporting.clock.t += 1.01;
    EXPECT_EQ(exporting.app->exportFrameBudget(), 30);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "a hand in another document: the export's turn 12 ms a frame (that window's frames first)",
                               "no hand in another document: the export's turn 30 ms a frame again",
                               "a hand in another document: the export's turn 12 ms a frame (that window's frames first)",
                               "no hand in another document: the export's turn 30 ms a frame again"}));
    exporting.app->ui = nullptr;
    other.app->ui = nullptr;
}

// The held window's frame: no panel gets its keys or typing; Return
// answers the question after the frame.
TEST(ExportHold, TheHeldFrameGivesTheInputToTheSheetAlone) {
    ExportWindow w(oneClip());
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    ui.beginPanel(nullptr, &input, 0);
    w.app->ui = &ui;
    w.app->layout.state.inspectorShown = false;  // its panel paints only through a vector context
    w.app->exportHold.queue = std::make_unique<testing::FakeRenderQueue>();
    w.app->exportWait.state = ExportWait::asked;
    w.app->exportWait.renders.resize(1);
    dravkit::ui::KeyEvent enter;
    enter.key = dravkit::ui::kKeyEnter;
    input.keyEvents.push_back(enter);
    input.typedText = "x";
    w.app->controls.frameKeys.push_back(enter);
    w.app->drawWindow(1000, 700, 1, 0);
    EXPECT_TRUE(w.app->controls.frameKeys.empty()) << "the timeline got no key";
    EXPECT_TRUE(input.keyEvents.empty());
    EXPECT_TRUE(input.typedText.empty());
    EXPECT_EQ(w.app->exportWait.state, ExportWait::asked);
    w.app->runAfterFrame();
    EXPECT_EQ(w.app->exportWait.state, ExportWait::waiting);
    ui.endPanel();
    w.app->ui = nullptr;
}

}  // namespace
}  // namespace quor
