// A palette of a real GTK document window, driven with xdotool inside a
// virtual X server: dragged by its caption, resized from its corner,
// following its document and closed with its close box.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "cq/app/video_window.h"
#include "dravkit/log.h"
#include "cq/gpu/gpu.h"
#include "tests/cq/app/gtk_document_fixture.h"
#include "tests/cq/app/screen_shot.h"

using namespace cq::app;
using cq::app::testing::pump;
using cq::app::testing::pumpUntil;
using cq::app::testing::screenPixel;

namespace {

void xdotool(const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()), 0) << args;
}

using cq::app::testing::documentArea;

class GtkToolWindows : public cq::app::testing::GtkDocumentTest {
protected:
    void TearDown() override {
        if (texture > 0) cq::gpu::releaseTexture(texture);
        GtkDocumentTest::TearDown();
    }

    // A 16 x 16 green picture for the owners to hand over.
    void makeGreenTexture() {
        const std::uint8_t green[] = {0, 255, 0, 255};
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 16 * 16; ++i) pixels.insert(pixels.end(), green, green + 4);
        texture = cq::gpu::createTexture(16, 16, cq::gpu::RGBA8, pixels.data(), 0, false);
    }

    std::int32_t texture = 0;
};

TEST_F(GtkToolWindows, PaletteDragsResizesFollowsAndCloses) {
    makeGreenTexture();
    ASSERT_GT(texture, 0);

    bool open = true;
    std::vector<std::string> heard;
    quor::ToolBodySize lastSize;
    owners.effectPalettes.list = [&] {
        std::vector<quor::EffectPalettes::Listed> list;
        if (open) list.push_back({"p", "Blur", "", "", "", "blur"});
        return list;
    };
    owners.effectPalettes.close = [&](const std::string& name, const std::string& why) {
        heard.push_back(name + ": " + why);
        open = false;
    };
    owners.effectPalettes.bodySize = [&](const std::string&, const quor::ToolBodySize& s) { lastSize = s; };
    owners.effectPalettes.picture = [&](const std::string&, quor::ToolPicture& p) {
        p = {texture, 16, 16};
        return true;
    };

    auto palette = [&] { return findToolWindow(doc, ToolWindowKind::EffectPalette, "p"); };
    auto drawn = [&] {
        doc->dirty = true;
        return false;
    };
    ASSERT_TRUE(pumpUntil(10, [&] { return drawn() || (palette() && lastSize.shown); }));
    pump(0.6);
    gint ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(documentArea(static_cast<GtkWidget*>(gtk->nativeWindow(*doc)))), &ox,
                          &oy);
    ToolRect r = palette()->rectInDocument();
    EXPECT_EQ(r.x, 16);
    EXPECT_EQ(r.y, 96);
    // The frame's caption and the owner's picture, on screen.
    const auto caption = screenPixel(ox + r.x + 200, oy + r.y + 2);
    EXPECT_EQ(caption.r, 37);
    EXPECT_EQ(caption.b, 41);
    const auto body = screenPixel(ox + r.x + r.width / 2, oy + r.y + r.height / 2);
    EXPECT_EQ(body.g, 255);
    EXPECT_LT(body.r, 20);

    // A drag of the caption moves it; the place is remembered once it settles.
    const int cx = ox + r.x + 150, cy = oy + r.y + 12;
    xdotool("mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " mousedown 1 mousemove " +
            std::to_string(cx + 60) + " " + std::to_string(cy + 40) + " sleep 0.2 mousemove " +
            std::to_string(cx + 100) + " " + std::to_string(cy + 50) + " mouseup 1");
    EXPECT_TRUE(pumpUntil(5, [&] { return drawn() || paletteLayout().placeX == 116; }));
    EXPECT_EQ(paletteLayout().placeY, 146);

    // A drag of the bottom-right corner makes the body larger.
    r = palette()->rectInDocument();
    const int rx = ox + r.x + r.width - 2, ry = oy + r.y + r.height - 2;
    xdotool("mousemove " + std::to_string(rx) + " " + std::to_string(ry) + " mousedown 1 mousemove " +
            std::to_string(rx + 30) + " " + std::to_string(ry + 20) + " sleep 0.2 mousemove " +
            std::to_string(rx + 60) + " " + std::to_string(ry + 40) + " mouseup 1");
    EXPECT_TRUE(pumpUntil(5, [&] { return drawn() || lastSize.width >= 450; })) << lastSize.width;
    // Remembered once the resize has settled.
    EXPECT_TRUE(pumpUntil(5, [&] { return drawn() || paletteLayout().sizes["effect:blur"].first == lastSize.width; }))
        << paletteLayout().sizes["effect:blur"].first;

    // The document moves: its palette moves with it.
    int before = 0, beforeY = 0;
    pump(0.4);
    gtk_window_get_position(GTK_WINDOW(gtk->nativeWindow(*doc)), &before, &beforeY);
    const ToolRect inDoc = palette()->rectInDocument();
    gtk_window_move(GTK_WINDOW(gtk->nativeWindow(*doc)), before + 40, beforeY + 30);
    pump(0.6);
    gdk_window_get_origin(gtk_widget_get_window(documentArea(static_cast<GtkWidget*>(gtk->nativeWindow(*doc)))), &ox,
                          &oy);
    const ToolRect moved = palette()->rectInDocument();
    EXPECT_EQ(moved.x, inDoc.x);
    EXPECT_EQ(moved.y, inDoc.y);
    const auto followed = screenPixel(ox + moved.x + 200, oy + moved.y + 2);
    EXPECT_EQ(followed.r, 37);

    // The close box: the owner hears at once, the next sync destroys it.
    xdotool("mousemove " + std::to_string(ox + moved.x + 14) + " " + std::to_string(oy + moved.y + 13) + " click 1");
    EXPECT_TRUE(pumpUntil(5, [&] { return drawn() || !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"p: its close box"});
    EXPECT_TRUE(pumpUntil(5, [&] { return drawn() || !palette(); }));

}

// The first widget of `type` below `root`.
GtkWidget* findWidget(GtkWidget* root, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = findWidget(GTK_WIDGET(c->data), type);
    g_list_free(children);
    return found;
}

GtkWidget* toplevelTitled(const std::string& title) {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = all; l && !found; l = l->next)
        if (const char* t = gtk_window_get_title(GTK_WINDOW(l->data)); t && title == t) found = GTK_WIDGET(l->data);
    g_list_free(all);
    return found;
}

TEST_F(GtkToolWindows, VideoWindowFullScreenAndBackAndTheLayerMenuBar) {
    makeGreenTexture();
    ASSERT_GT(texture, 0);
    owners.videoWindow.picture = [&](quor::ToolPicture& p) {
        p = {texture, 16, 16};
        return true;
    };
    auto drawn = [&] {
        doc->dirty = true;
        return false;
    };
    ASSERT_TRUE(setVideoWindow(doc, "screen:1", "test"));
    ToolWindow* video = findToolWindow(doc, ToolWindowKind::Viewer, "video");
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(pumpUntil(5, [&] { return drawn() || video->bodyWidth == 1920; })) << video->bodyWidth;
    pump(0.5);
    // The whole display is the picture (16:9 on 16:9), the document under it.
    EXPECT_EQ(screenPixel(960, 700).g, 255);
    EXPECT_EQ(screenPixel(5, 1075).g, 255);

    ASSERT_TRUE(setVideoWindow(doc, "window", "test"));
    EXPECT_TRUE(pumpUntil(5, [&] { return drawn() || video->bodyWidth == 960; })) << video->bodyWidth;
    pump(0.5);
    EXPECT_EQ(video->bodyHeight, 540);
    EXPECT_FALSE(video->fullScreen);

    // A Motion Editor's Layer menu: opening takes the states, an item runs.
    bool wanted = true;
    owners.motionEditors.list = [&] {
        std::vector<quor::MotionEditors::Listed> list;
        if (wanted) list.push_back({"m", "Motion Editor \u2013 Title", ""});
        return list;
    };
    owners.motionEditors.layerCommandEnabled = [](const std::string& c) { return c != "motion.layer.delete"; };
    ASSERT_TRUE(pumpUntil(5, [&] { return drawn() || toplevelTitled("Motion Editor \u2013 Title"); }));
    GtkWidget* bar = findWidget(toplevelTitled("Motion Editor \u2013 Title"), GTK_TYPE_MENU_BAR);
    ASSERT_NE(bar, nullptr);
    GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
    ASSERT_EQ(g_list_length(tops), 1u);
    GtkWidget* layer = GTK_WIDGET(tops->data);
    g_list_free(tops);
    const auto since = dravkit::logCount();
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(layer));
    ASSERT_NE(menu, nullptr);
    gtk_widget_show(menu);
    std::vector<std::string> lines;
    for (const auto& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - since)))
        if (e.tag == "motion-editor") lines.push_back(e.text);
    EXPECT_EQ(lines, std::vector<std::string>{"m: its Layer menu opened, 8 of 9 item(s) on (the editor the key "
                                              "window); grey: motion.layer.delete"});
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* first = GTK_WIDGET(items->data);
    g_list_free(items);
    gtk_widget_hide(menu);
    gtk_menu_item_activate(GTK_MENU_ITEM(first));
    EXPECT_EQ(log.events.back(), "command motion.layer.text");
    wanted = false;
}

}  // namespace
