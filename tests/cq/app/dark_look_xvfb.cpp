// The dark look of GTK's menus on a virtual X screen.
#include "cq/app/dark_look.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "dravkit/log.h"
#include "tests/cq/app/gtk_pump.h"
#include "tests/cq/app/screen_shot.h"

namespace {

using namespace cq::app;
using cq::app::testing::Pixel;

TEST(DarkLook, HighContrastThemesAreKnownByName) {
    for (const char* name : {"HighContrast", "HighContrastInverse", "highcontrast", "Adwaita-high-contrast",
                             "ContrastHighLargePrint"})
        EXPECT_TRUE(isHighContrastTheme(name)) << name;
    for (const char* name : {"Adwaita", "Adwaita-dark", "Contrast", ""}) EXPECT_FALSE(isHighContrastTheme(name)) << name;
}

TEST(DarkLook, MenusAreDarkUnlessTheThemeIsHighContrast) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkSettings* settings = gtk_settings_get_default();
    gchar* before = nullptr;
    g_object_get(settings, "gtk-theme-name", &before, nullptr);
    g_object_set(settings, "gtk-theme-name", "HighContrast", nullptr);
    EXPECT_FALSE(applyDarkMode());
    g_object_set(settings, "gtk-theme-name", before && *before ? before : "Adwaita", nullptr);
    g_free(before);
    ASSERT_TRUE(applyDarkMode());
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    EXPECT_TRUE(dark);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 120);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* hot = gtk_menu_item_new_with_label("Layer");
    GtkWidget* grey = gtk_menu_item_new_with_label("HHHH");
    gtk_widget_set_sensitive(grey, FALSE);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), hot);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), grey);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_window_move(GTK_WINDOW(window), 100, 100);
    gtk_widget_show_all(window);
    cq::app::testing::pump(0.5);
    gtk_menu_shell_select_item(GTK_MENU_SHELL(bar), hot);
    cq::app::testing::pump(0.5);

    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &ox, &oy);
    GtkAllocation barA, hotA, greyA;
    gtk_widget_get_allocation(bar, &barA);
    gtk_widget_get_allocation(hot, &hotA);
    gtk_widget_get_allocation(grey, &greyA);
    GdkPixbuf* screen = cq::app::testing::grabScreen();
    ASSERT_NE(screen, nullptr);
    const Pixel empty = cq::app::testing::pixelAt(screen, ox + barA.x + barA.width - 10, oy + barA.y + barA.height / 2);
    EXPECT_EQ(std::vector<int>({empty.r, empty.g, empty.b}), (std::vector<int>{30, 30, 30}));
    const Pixel selected = cq::app::testing::pixelAt(screen, ox + hotA.x + 2, oy + hotA.y + 2);
    EXPECT_EQ(std::vector<int>({selected.r, selected.g, selected.b}), (std::vector<int>{58, 58, 60}));
    // The greyed label's brightest pixels are its text colour.
    int brightest = 0;
    for (int y = greyA.y; y < greyA.y + greyA.height; ++y)
        for (int x = greyA.x; x < greyA.x + greyA.width; ++x)
            brightest = std::max(brightest, cq::app::testing::pixelAt(screen, ox + x, oy + y).g);
    EXPECT_EQ(brightest, 128);
    g_object_unref(screen);
    gtk_widget_destroy(window);
}

}  // namespace
