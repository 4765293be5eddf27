// The Export Movie panel as GTK shows it, inside a virtual X server: the
// command only asks for it, it opens once the frame is over, holds the
// window's drawing while it is open, and its codec choice is written.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cq/app/doc_window.h"
#include "cq/platform/file_panels.h"
#include "dravkit/ui/platform/panel_events.h"
#include "quor/export/deferred_panels.h"
#include "quor/export/export_panel_model.h"
#include "tests/cq/platform/panel_script.h"
#include "tests/quor/export/export_window.h"
#include "tests/quor/export/vg_suite.h"

namespace quor {
namespace {

using cq::testing::chooser;
using cq::testing::control;
using cq::testing::keys;
using cq::testing::Script;
using cq::testing::whenShown;
using testing::clipItem;
using testing::ExportWindow;
using testing::track;

class ExportPanelOnScreen : public testing::VgSuite {
protected:
    static void SetUpTestSuite() {
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);  // not this machine's dconf
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        VgSuite::SetUpTestSuite();
    }
    void SetUp() override {
        exportPanelMemory().clear();
        cq::platform::installFilePanels();
    }
    void TearDown() override {
        cq::platform::uninstallFilePanels();
        exportPanelMemory().clear();
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }
};

TEST_F(ExportPanelOnScreen, OpensAfterTheFrameAndWritesTheChosenProRes422Lt) {
    ExportWindow w({track("t1", {clipItem("v", 0, 10, "/m/a.mov")})}, {}, vg_);
    w.app->document.live.width = 160;
    w.app->document.live.height = 90;
    EXPECT_EQ(w.app->command("export.movie", "test"), "Export Movie");
    EXPECT_EQ(chooser(), nullptr) << "nothing opens inside the frame";
    int depthInside = -1;
    std::string title;
    Script script({whenShown(chooser, [&](GtkWidget* d) {
        depthInside = cq::app::modalDepth();
        title = gtk_window_get_title(GTK_WINDOW(d));
        GtkWidget* codecs = control(d, dravkit::ui::platform::kFormatMenu);
        ASSERT_NE(codecs, nullptr);
        gtk_combo_box_set_active(GTK_COMBO_BOX(codecs), 1);  // ProRes 422 LT
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), "LT");
        keys("Return");
    })});
    openDeferredPanel(*w.app);  // what the window runs once its frame is drawn
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(title, "Export Movie");
    EXPECT_EQ(depthInside, 1);  // the window draws no frame while it is open
    EXPECT_EQ(cq::app::modalDepth(), 0);
    ASSERT_TRUE(w.app->exporter);
    ASSERT_TRUE(w.runOut());
    EXPECT_EQ(testing::commandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=codec_tag_string -of "
                                     "csv=p=0 '" + (w.dir / "LT.mov") + "'"),
              "apcs\n");
    EXPECT_EQ(exportPanelOption("codec"), "prores-lt");
}

}  // namespace
}  // namespace quor
