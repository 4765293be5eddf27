// The editor's window on a display: the frame the app draws reaches the screen.
#include <set>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "cq/app/doc_window.h"
#include "cq/app/settings_file.h"
#include "cq/app/gtk_shell.h"
#include "cq/app/process.h"
#include "cq/app/quor_host.h"
#include "quor/app/args.h"
#include "quor/app/quor_app.h"
#include "quor/viewer/sequence_viewer.h"
#include "tests/cq/app/screen_shot.h"

using namespace cq::app;

namespace {

struct Watch {
    int waited = 0;
    bool shot = false;
    std::size_t statusColours = 0;
    std::size_t middleColours = 0;
    // The viewer's zoom button, its picture and its caption row.
    cq::app::testing::Pixel zoomButton, picture;
    std::size_t captionColours = 0;
};

// The distinct colours of a band of rows of the window's panel.
std::size_t coloursIn(GdkPixbuf* pb, int x0, int y0, int width, int rows) {
    std::set<cq::app::testing::Pixel> seen;
    for (int y = y0; y < y0 + rows; ++y)
        for (int x = x0; x < x0 + width; ++x) seen.insert(cq::app::testing::pixelAt(pb, x, y));
    return seen.size();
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
    GtkWidget* area = gtk_window_get_focus(GTK_WINDOW(top));
    int x = 0, y = 0;
    if (area && gtk_widget_get_window(area)) gdk_window_get_origin(gtk_widget_get_window(area), &x, &y);
    GdkPixbuf* pb = cq::app::testing::grabScreen();
    // The status bar is the bottom strip of the panel.
    d.statusColours = coloursIn(pb, x, y + w->pixelHeight - 20, w->pixelWidth, 16);
    d.middleColours = coloursIn(pb, x, y + w->pixelHeight / 2, w->pixelWidth, 1);
    if (const quor::SequenceViewer* v = app->sequenceViewer.get()) {
        // Points are pixels on this display.
        const auto& z = v->zoomButton;
        d.zoomButton = cq::app::testing::pixelAt(pb, x + int(z.right()) - 20, y + int(z.y + z.h / 2));
        d.picture = cq::app::testing::pixelAt(pb, x + int(v->visible.x) + 4, y + int(v->visible.y) + 4);
        const auto& row = v->captionRow;
        d.captionColours = coloursIn(pb, x + int(row.x), y + int(row.y), int(row.w), int(row.h));
    }
    if (pb) g_object_unref(pb);
    d.shot = pb != nullptr;
    gtk_window_close(GTK_WINDOW(top));  // nothing unsaved: it closes without asking
    return G_SOURCE_REMOVE;
}

TEST(QuorWindow, TheAppsFrameIsOnTheScreen) {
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
    // A flat clear would give one colour: the status bar has its ground,
    // its top line and its text.
    EXPECT_GT(d.statusColours, 2u);
    EXPECT_GT(d.middleColours, 1u);  // the dividers cross the middle row
    // The viewer: its top band's zoom button, the black picture, the caption
    // row's button and timecode over its ground.
    EXPECT_EQ(d.zoomButton.r, 42);
    EXPECT_EQ(d.zoomButton.g, 46);
    EXPECT_EQ(d.zoomButton.b, 53);
    EXPECT_EQ(d.picture.r + d.picture.g + d.picture.b, 0);
    EXPECT_GT(d.captionColours, 2u);
    EXPECT_TRUE(documentWindows().empty());
    setAppFactory(nullptr);
}

}  // namespace
