#include "cq/app/export_hold.h"

#include "cq/app/video_window.h"
#include "tests/cq/app/tool_window_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace cq::app;
using cq::app::testing::linesSince;

TEST(TaskbarProgress, TextsGiveBarsWithinTheirTotals) {
    struct Case {
        const char* text;
        TaskbarProgress::State state;
        int value, total;
    };
    using P = TaskbarProgress;
    for (const Case& c : {Case{"", P::None, 0, 0}, Case{"40%", P::Normal, 40, 100}, Case{"150%", P::Normal, 100, 100},
                          Case{"-5%", P::Normal, 0, 100}, Case{"3/10", P::Paused, 3, 10},
                          Case{"12/10", P::Paused, 10, 10}, Case{"0/0", P::Paused, 1, 1}, Case{"?", P::Paused, 1, 1},
                          Case{"40%x", P::Paused, 1, 1}}) {
        const TaskbarProgress p = taskbarProgressOf(c.text);
        EXPECT_EQ(p.state, c.state) << c.text;
        EXPECT_EQ(p.value, c.value) << c.text;
        EXPECT_EQ(p.total, c.total) << c.text;
    }
}

class ExportHold : public cq::app::testing::ToolWindows {
protected:
    void SetUp() override {
        ToolWindows::SetUp();
        launcherSignal() = [this](double progress, bool visible, std::string&) {
            sent.push_back(visible ? std::to_string(int(progress * 100 + 0.5)) : "hidden");
            return true;
        };
        test.palette("a");
        syncToolWindows(*doc);
        ASSERT_TRUE(setVideoWindow(doc, "window", "test"));
    }
    void TearDown() override {
        updateExportHold(*doc, false, "");
        launcherSignal() = nullptr;
        ToolWindows::TearDown();
    }
    bool enabled(ToolWindow* w) { return HeadlessToolWindows::frameOf(*w)->enabled; }
    std::vector<std::string> sent;
};

TEST_F(ExportHold, TheHoldAndTheProgressChangeOncePerChange) {
    ToolWindow* video = findToolWindow(doc, ToolWindowKind::Viewer, "video");
    auto since = dravkit::logCount();
    updateExportHold(*doc, true, "10%");
    updateExportHold(*doc, true, "10%");  // nothing changed: nothing more
    EXPECT_FALSE(enabled(palette("a")));
    EXPECT_TRUE(enabled(video));  // the picture stays usable
    EXPECT_FALSE(platform().documentClosable);
    auto lines = linesSince(since, "app");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "the window held by its export: its close button, Undo, Redo and Close off, 1 panel(s) deaf to "
                        "the mouse; the other documents' windows, File > New and Open go on");
    EXPECT_EQ(sent, std::vector<std::string>{"10"});

    for (const char* text : {"150%", "3/10", "?"}) updateExportHold(*doc, true, text);
    EXPECT_EQ(sent, (std::vector<std::string>{"10", "100", "30", "100"}));

    since = dravkit::logCount();
    updateExportHold(*doc, false, "");
    EXPECT_TRUE(enabled(palette("a")));
    EXPECT_TRUE(platform().documentClosable);
    EXPECT_EQ(sent.back(), "hidden");
    lines = linesSince(since, "app");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "the window free again: its close button, Undo, Redo and Close back, 1 panel(s) hear the mouse "
                        "again");
    EXPECT_EQ(lines[1].rfind("taskbar progress: the export ended after 0 s: the progress sent 4 time(s), the last \"?\"", 0),
              0u)
        << lines[1];
}

}  // namespace
