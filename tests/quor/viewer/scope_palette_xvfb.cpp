// The waveform in a scope window of a real GTK document window inside a
// virtual X server: the shell asks for the window, reports its body, and
// shows the palette's surface upright.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <memory>
#include <string>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "quor/viewer/scope_viewer.h"
#include "tests/cq/app/gtk_document_fixture.h"
#include "tests/cq/app/screen_shot.h"
#include "tests/quor/app/app_test_support.h"

using namespace cq::app;
using cq::app::testing::pump;
using cq::app::testing::pumpUntil;

namespace {

class ScopePaletteWindow : public cq::app::testing::GtkDocumentTest {
protected:
    void TearDown() override {
        behaviour.onFrame = nullptr;
        owners.scopes = {};  // the slots share the scopes, which draw with `vg`
        scopes.reset();
        app.reset();
        if (vg) cq::gpu::deleteVgContext(vg);
        GtkDocumentTest::TearDown();
    }

    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;
    std::shared_ptr<quor::ViewerScopes> scopes;
    NVGcontext* vg = nullptr;
};

TEST_F(ScopePaletteWindow, ShowsTheWaveformUpright) {
    vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    ASSERT_GE(nvgCreateFont(vg, "sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0);
    app = apptest::makeApp(clock);
    scopes = quor::installScopes(*app, vg, &owners);
    app->command("view.scope.on", "test");
    // The window's frames feed the scopes as the app's frames would.
    behaviour.onFrame = [this](int) {
        clock.t += 0.05;
        scopes->updateCapture(nullptr, clock.t);
        scopes->drawPalettes();
    };
    auto window = [&] { return findToolWindow(doc, ToolWindowKind::Scope, "scope:0"); };
    auto shown = [&] {
        doc->dirty = true;
        quor::ToolPicture picture;
        return window() && owners.scopes.picture(0, picture);
    };
    ASSERT_TRUE(pumpUntil(10, shown)) << "no scope window with a picture";
    pump(0.6);

    gint ox = 0, oy = 0;
    gdk_window_get_origin(
        gtk_widget_get_window(cq::app::testing::documentArea(static_cast<GtkWidget*>(gtk->nativeWindow(*doc)))), &ox,
        &oy);
    const ToolRect r = window()->rectInDocument();
    // Down the middle of the body: the white 75 % line lies in its upper half.
    const int bodyTop = r.y + r.height - window()->bodyHeight, x = ox + r.x + r.width * 3 / 4;
    GdkPixbuf* screen = cq::app::testing::grabScreen();
    ASSERT_NE(screen, nullptr);
    int whiteRows = 0, whiteSum = 0;
    for (int y = bodyTop; y < r.y + r.height; ++y) {
        const auto p = cq::app::testing::pixelAt(screen, x, oy + y);
        if (p.r > 150 && p.g > 150 && p.b > 150) ++whiteRows, whiteSum += y - bodyTop;
    }
    g_object_unref(screen);
    ASSERT_GT(whiteRows, 0) << "no 75 % line in the body";
    EXPECT_LT(whiteSum / whiteRows, window()->bodyHeight / 2);
}

}  // namespace
