#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "cq/app/doc_window.h"
#include "cq/app/settings_file.h"
#include "cq/app/gtk_shell.h"
#include "cq/app/process.h"
#include "dravkit/host.h"
#include "quor/app/args.h"
#include "tests/cq/app/fake_app.h"
#include "tests/cq/app/screen_shot.h"

using namespace cq::app;

namespace {

using cq::app::testing::Pixel;
using cq::app::testing::screenPixel;

struct Driver {
    cq::app::testing::FakeLog log;
    cq::app::testing::FakeBehaviour behaviour;
    int step = 0;
    int waited = 0;
    Pixel first, resized, outside;
    int resizedWidth = 0;
    std::string keys;
    std::vector<std::string> events;
    double refresh = 0;
    std::string title;
};

gboolean drive(gpointer data) {
    auto& d = *static_cast<Driver*>(data);
    DocWindow* w = currentWindow();
    if (++d.waited > 200 || !w) {  // 20 s
        if (Shell* s = shell()) s->quit(99);
        return G_SOURCE_REMOVE;
    }
    auto* top = static_cast<GtkWidget*>(shell()->nativeWindow(*w));
    switch (d.step) {
    case 0:
        if (d.log.frames < 1 || !gtk_widget_get_mapped(top)) return G_SOURCE_CONTINUE;
        d.first = screenPixel(640, 400);
        d.refresh = dravkit::displayRefreshRate();
        dravkit::setWindowTitle("demo.cquor - Cadrell Quor");  // through the host hooks
        d.title = gtk_window_get_title(GTK_WINDOW(top));
        std::system("xdotool mousemove 600 300 key a click 1 click 5");
        gtk_window_resize(GTK_WINDOW(top), 900, 600);
        d.step = 1;
        return G_SOURCE_CONTINUE;
    case 1:
        if (w->pixelWidth != 900 || d.log.lastPixelWidth != 900) return G_SOURCE_CONTINUE;
        d.resizedWidth = d.log.lastPixelWidth;
        d.resized = screenPixel(880, 500);
        d.outside = screenPixel(1000, 700);
        d.keys = d.log.typed;
        d.events = d.log.events;
        gtk_window_close(GTK_WINDOW(top));  // the close button
        d.step = 2;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_REMOVE;
}

TEST(GtkShell, WindowOpensDrawsResizesAndCloses) {
    std::string error;
    std::unique_ptr<Shell> s = makeGtkShell(false, error);
    ASSERT_TRUE(s) << error;
    Driver d;
    d.behaviour.colour = 0x3366CCFFu;
    setAppFactory(cq::app::testing::fakeFactory(d.log, d.behaviour));
    setLaunchOptions(quor::QuorOptions());
    g_timeout_add(100, drive, &d);
    // Not a first launch: that one opens the sample (an alert where it is missing).
    cq::app::settings().sampleOpened = true;
    EXPECT_EQ(runWithShell(*s), 0);
    EXPECT_EQ(d.step, 2);
    EXPECT_EQ(d.first.r, 0x33);
    EXPECT_EQ(d.first.g, 0x66);
    EXPECT_EQ(d.first.b, 0xCC);
    EXPECT_EQ(d.resizedWidth, 900);
    EXPECT_EQ(d.resized.b, 0xCC);
    EXPECT_NE(d.outside.b, 0xCC);  // the window shrank
    EXPECT_GT(d.refresh, 1.0);
    EXPECT_EQ(d.title, "demo.cquor - Cadrell Quor");
    auto seen = [&](const std::string& start) {
        for (const std::string& e : d.events)
            if (e.rfind(start, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(seen("button 0 down 600 ")) << ::testing::PrintToString(d.events);
    EXPECT_TRUE(seen("button 0 up 600 "));
    EXPECT_TRUE(seen("wheel 0 -1"));  // the wheel turned towards the user
    EXPECT_EQ(d.keys, "a");  // typed through the input method
    ASSERT_FALSE(d.log.keys.empty());
    EXPECT_EQ(d.log.keys.front().key, 'A');
    EXPECT_TRUE(documentWindows().empty());
    setAppFactory(nullptr);
}

}  // namespace
