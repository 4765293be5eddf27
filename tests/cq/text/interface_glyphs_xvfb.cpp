// A window on a display draws the signs and CJK characters from the
// interface faces' fallbacks: the screen shows them, not boxes.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "compat/nanovg/nanovg.h"
#include "cq/app/doc_window.h"
#include "cq/app/settings_file.h"
#include "cq/app/gtk_shell.h"
#include "cq/app/process.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/text/interface_fonts.h"
#include "dravkit/ui/interface_fonts.h"
#include "quor/app/args.h"
#include "tests/cq/app/fake_app.h"
#include "tests/cq/app/screen_shot.h"

using namespace cq::app;

namespace {

constexpr const char* kText = "日本語 ✓ ▾";
constexpr const char* kBoxes = "\U0010FFFD\U0010FFFD\U0010FFFD \U0010FFFD \U0010FFFD";  // no face has these
constexpr float kRowHeight = 60;

// Draws the text in its top row and as many missing characters below it.
class GlyphWindow final : public AppHost {
public:
    explicit GlyphWindow(NVGcontext* vg) : vg_(vg) {}
    ~GlyphWindow() override { cq::gpu::deleteVgContext(vg_); }
    void firstFrame() override {}
    void frame(const FrameSizes& s, bool, const std::function<void()>& present) override {
        cq::gpu::beginFrame(s.pixelWidth, s.pixelHeight, 0, 0, 0);
        nvgBeginFrame(vg_, float(s.pointWidth), float(s.pointHeight), float(s.pixelWidth) / float(s.pointWidth));
        nvgFontFace(vg_, "sans");
        nvgFontSize(vg_, 40);
        nvgFillColor(vg_, nvgRGBA(255, 255, 255, 255));
        nvgTextAlign(vg_, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        nvgText(vg_, 10, kRowHeight / 2, kText, nullptr);
        nvgText(vg_, 10, kRowHeight * 1.5f, kBoxes, nullptr);
        nvgEndFrame(vg_);
        cq::gpu::endFrame();
        ++frames;
        present();
    }
    bool wantsClose() override { return false; }
    bool wantsFrames() const override { return false; }
    double frameInterval() const override { return 0.25; }
    bool scriptedRunFinished() const override { return false; }
    bool stoppedAfterError() const override { return false; }
    bool askToSave() override { return true; }
    void pointerMoved(float, float) override {}
    void mouseButton(int, bool, float, float, int, unsigned) override {}
    void wheel(float, float, unsigned) override {}
    void keyDown(const KeyPress&) override {}
    void keyUp(int) override {}
    void typed(const std::string&) override {}
    void focusChanged(bool) override {}
    void drop(const std::vector<std::string>&, float, float, unsigned) override {}
    std::string command(const std::string&, const std::string&) override { return {}; }

    int frames = 0;

private:
    NVGcontext* vg_;
};

GlyphWindow* window = nullptr;

struct Watch {
    int waited = 0;
    bool shot = false;
    int ink = 0;        // lit pixels of the text's row
    int differing = 0;  // pixels lit in one row and not at the same place in the other
};

gboolean watch(gpointer data) {
    auto& d = *static_cast<Watch*>(data);
    DocWindow* w = currentWindow();
    if (++d.waited > 200 || !w) {  // 20 s
        if (Shell* s = shell()) s->quit(99);
        return G_SOURCE_REMOVE;
    }
    auto* top = static_cast<GtkWidget*>(shell()->nativeWindow(*w));
    if (!window || window->frames < 2 || !gtk_widget_get_mapped(top)) return G_SOURCE_CONTINUE;
    GtkWidget* area = gtk_window_get_focus(GTK_WINDOW(top));
    int x = 0, y = 0;
    if (area && gtk_widget_get_window(area)) gdk_window_get_origin(gtk_widget_get_window(area), &x, &y);
    GdkPixbuf* pb = cq::app::testing::grabScreen();
    const int rows = int(kRowHeight * w->scale);
    for (int yy = 0; yy < rows; ++yy)
        for (int xx = 0; xx < std::min(w->pixelWidth, 600); ++xx) {
            const bool text = cq::app::testing::pixelAt(pb, x + xx, y + yy).r > 128;
            const bool box = cq::app::testing::pixelAt(pb, x + xx, y + rows + yy).r > 128;
            d.ink += text;
            d.differing += text != box;
        }
    if (pb) g_object_unref(pb);
    d.shot = pb != nullptr;
    gtk_window_close(GTK_WINDOW(top));
    return G_SOURCE_REMOVE;
}

TEST(InterfaceGlyphsOnScreen, SignsAndCjkAreNotBoxes) {
    std::string error;
    std::unique_ptr<Shell> s = makeGtkShell(false, error);
    ASSERT_TRUE(s) << error;
    cq::text::installInterfaceFontFiles();
    bool loaded = false;
    setAppFactory([&loaded](const quor::QuorOptions&) -> std::unique_ptr<AppHost> {
        NVGcontext* vg = cq::gpu::createVgContext();
        dravkit::ui::InterfaceFonts fonts;
        loaded = vg && dravkit::ui::loadInterfaceFonts(vg, fonts);
        auto host = std::make_unique<GlyphWindow>(vg);
        window = host.get();
        return host;
    });
    setLaunchOptions(quor::QuorOptions());
    Watch d;
    g_timeout_add(100, watch, &d);
    // Not a first launch: that one opens the sample (an alert where it is missing).
    cq::app::settings().sampleOpened = true;
    EXPECT_EQ(runWithShell(*s), 0);
    window = nullptr;
    setAppFactory(nullptr);
    EXPECT_TRUE(loaded);
    ASSERT_TRUE(d.shot);
    EXPECT_GT(d.ink, 200);
    EXPECT_GT(d.differing, d.ink / 3);
}

}  // namespace
