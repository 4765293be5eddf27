// The document window's GTK menu bar, driven with xdotool inside a virtual X
// server: a menu opened with the pointer runs the chosen item's command.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "cq/app/doc_window.h"
#include "cq/app/gtk_shell.h"
#include "cq/app/menu_bar_gtk.h"
#include "tests/cq/app/gtk_pump.h"
#include "tests/cq/app/quor_host.h"

using namespace cq::app;

namespace {

// The menu item whose label reads `text`, below `root` (menus included).
GtkWidget* findItem(GtkWidget* root, const std::string& text) {
    if (GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root))) {
        GtkWidget* item = gtk_widget_get_ancestor(root, GTK_TYPE_MENU_ITEM);
        if (item) return item;
    }
    if (GTK_IS_MENU_ITEM(root))
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(root)))
            if (GtkWidget* found = findItem(sub, text)) return found;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = findItem(GTK_WIDGET(c->data), text);
    g_list_free(children);
    return found;
}

GtkWidget* menuBar() {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* bar = nullptr;
    for (GList* l = all; l && !bar; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (GTK_IS_MENU_BAR(w)) bar = w;
        if (!GTK_IS_CONTAINER(w) || bar) continue;
        GList* stack = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = stack; c && !bar; c = c->next) {
            GtkWidget* child = GTK_WIDGET(c->data);
            if (!GTK_IS_BOX(child)) continue;
            GList* inner = gtk_container_get_children(GTK_CONTAINER(child));
            for (GList* i = inner; i && !bar; i = i->next)
                if (GTK_IS_MENU_BAR(i->data)) bar = GTK_WIDGET(i->data);
            g_list_free(inner);
        }
        g_list_free(stack);
    }
    g_list_free(all);
    return bar;
}

void clickOn(GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    const std::string command = "xdotool mousemove " + std::to_string(x + a.x + a.width / 2) + " " +
                                std::to_string(y + a.y + a.height / 2) + " click 1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

class GtkMenuBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        gtkShell = makeGtkShell(true, error).release();
        if (!gtkShell) GTEST_LOG_(WARNING) << error;
    }
    void SetUp() override {
        ASSERT_NE(gtkShell, nullptr);
        setShell(gtkShell);
        setAppFactory(cq::app::testing::quorHostFactory());
        exitCode() = 0;
        quitting() = false;
        window = openWindow("", false);
        ASSERT_NE(window, nullptr);
        pump(0.3);
    }
    void TearDown() override {
        shutdownWindows();
        pump(0.1);
        setShell(nullptr);
        setAppFactory(nullptr);
    }
    template <class Done>
    bool pumpUntil(double seconds, Done done) {
        return cq::app::testing::pumpUntil(seconds, done);
    }
    void pump(double seconds) { cq::app::testing::pump(seconds); }
    static inline Shell* gtkShell = nullptr;
    DocWindow* window = nullptr;
};

TEST_F(GtkMenuBarTest, ABarHoldsTheMenusWithMnemonics) {
    GtkWidget* bar = menuBar();
    ASSERT_NE(bar, nullptr);
    GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
    std::vector<std::string> labels;
    for (GList* t = tops; t; t = t->next) labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(t->data)));
    g_list_free(tops);
    EXPECT_EQ(labels, (std::vector<std::string>{"_File", "_Edit", "_Timeline", "_Clip", "T_rack", "T_ools", "_View",
                                                "_Window", "_Help"}));
    EXPECT_EQ(mnemonicLabel("Music && Sounds"), "Music & Sounds");
    EXPECT_EQ(mnemonicLabel("a_b &c"), "a__b _c");
}

TEST_F(GtkMenuBarTest, AMenuOpenedWithThePointerRunsItsCommand) {
    quor::QuorApp* app = window->app()->quorApp();
    ASSERT_TRUE(app->menus.inspectorShown);
    GtkWidget* bar = menuBar();
    ASSERT_NE(bar, nullptr);
    GtkWidget* view = findItem(bar, "View");
    ASSERT_NE(view, nullptr);
    clickOn(view);
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(view));
    ASSERT_TRUE(pumpUntil(10, [&] { return gtk_widget_get_mapped(menu); }));
    pump(0.3);
    GtkWidget* inspector = findItem(menu, "Inspector");
    ASSERT_NE(inspector, nullptr);
    // The states were taken as the menu opened.
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(inspector)));
    EXPECT_TRUE(gtk_widget_get_sensitive(inspector));
    clickOn(inspector);
    EXPECT_TRUE(pumpUntil(10, [&] { return !app->menus.inspectorShown; }));

    // The recent list of an empty settings record informs and is greyed.
    GtkWidget* none = findItem(bar, "No Recent Documents");
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(none));
}

}  // namespace
