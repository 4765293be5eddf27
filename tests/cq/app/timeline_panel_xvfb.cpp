// The editor's window on a display shows its timeline panel in the
// timeline's room, and the window's layout line describes the panel.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cq/app/doc_window.h"
#include "cq/app/settings_file.h"
#include "cq/app/gtk_shell.h"
#include "cq/app/process.h"
#include "cq/app/quor_host.h"
#include "dravkit/log.h"
#include "quor/app/args.h"
#include "quor/app/quor_app.h"
#include "tests/cq/app/screen_shot.h"

using namespace cq::app;
using cq::app::testing::Pixel;

namespace {

struct Watch {
    int waited = 0;
    bool shot = false;
    Pixel header, ground, ruler;
    std::string layoutLine;
};

bool near(const Pixel& p, int r, int g, int b) {
    return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
}

std::string lastLayoutLine() {
    std::string line;
    for (const dravkit::LogEntry& e : dravkit::logLinesSince(0))
        if (e.tag == "layout") line = e.text;
    return line;
}

gboolean watch(gpointer data) {
    auto& d = *static_cast<Watch*>(data);
    DocWindow* w = currentWindow();
    if (++d.waited > 200 || !w) {  // 20 s
        if (Shell* s = shell()) s->quit(99);
        return G_SOURCE_REMOVE;
    }
    auto* top = static_cast<GtkWidget*>(shell()->nativeWindow(*w));
    quor::QuorApp* app = w->app()->quorApp();
    if (!app || app->frameCounter < 2 || !gtk_widget_get_mapped(top)) return G_SOURCE_CONTINUE;
    // An interactive window without scripted steps counts as ready once
    // they are taken as applied; its layout line follows on the next frame.
    app->progress.stepsApplied = true;
    d.layoutLine = lastLayoutLine();
    if (d.layoutLine.empty()) return G_SOURCE_CONTINUE;

    GtkWidget* area = gtk_window_get_focus(GTK_WINDOW(top));
    int x = 0, y = 0;
    if (area && gtk_widget_get_window(area)) gdk_window_get_origin(gtk_widget_get_window(area), &x, &y);
    const quor::Rect r = app->regions.timeline;
    GdkPixbuf* pb = cq::app::testing::grabScreen();
    d.header = cq::app::testing::pixelAt(pb, x + int(r.x + 60), y + int(r.bottom() - 20));
    d.ground = cq::app::testing::pixelAt(pb, x + int(r.x + 400), y + int(r.bottom() - 20));
    d.ruler = cq::app::testing::pixelAt(pb, x + int(r.x + 400), y + int(r.y + 2));
    if (pb) g_object_unref(pb);
    d.shot = pb != nullptr;
    gtk_window_close(GTK_WINDOW(top));
    return G_SOURCE_REMOVE;
}

TEST(TimelinePanelWindow, TheWindowShowsAndDescribesItsTimelinePanel) {
    std::string error;
    std::unique_ptr<Shell> s = makeGtkShell(false, error);
    ASSERT_TRUE(s) << error;
    Watch d;
    setAppFactory(makeQuorHost);
    setLaunchOptions(quor::QuorOptions());
    g_timeout_add(100, watch, &d);
    // Not a first launch: that one opens the sample (an alert where it is missing).
    cq::app::settings().sampleOpened = true;
    EXPECT_EQ(runWithShell(*s), 0);
    ASSERT_TRUE(d.shot);
    // The header column, the panel's ground under the rows, the ruler.
    EXPECT_TRUE(near(d.header, 30, 33, 38)) << d.header.r << "," << d.header.g << "," << d.header.b;
    EXPECT_TRUE(near(d.ground, 15, 17, 20)) << d.ground.r << "," << d.ground.g << "," << d.ground.b;
    EXPECT_TRUE(near(d.ruler, 30, 33, 38)) << d.ruler.r << "," << d.ruler.g << "," << d.ruler.b;
    EXPECT_EQ(d.layoutLine.find("no timeline panel in this build"), std::string::npos) << d.layoutLine;
    EXPECT_NE(d.layoutLine.find("; lanes x 152-"), std::string::npos) << d.layoutLine;
    EXPECT_NE(d.layoutLine.find("every header's row at its middle: label x 10-36"), std::string::npos);
    setAppFactory(nullptr);
}

}  // namespace
