#include "cq/app/dark_look.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>

#include "dravkit/log.h"

namespace cq::app {

bool isHighContrastTheme(const std::string& themeName) {
    std::string lower = themeName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("highcontrast") != std::string::npos || lower.find("contrasthigh") != std::string::npos ||
           lower.find("high-contrast") != std::string::npos;
}

const char* darkMenuStyle() {
    return "menubar, menu, .menu { background-color: rgb(30,30,30); background-image: none; }\n"
           "menubar > menuitem, menu menuitem { color: rgb(230,230,230); }\n"
           "menubar > menuitem:hover, menubar > menuitem:selected, menu menuitem:hover, menu menuitem:selected "
           "{ background-color: rgb(58,58,60); background-image: none; color: rgb(230,230,230); }\n"
           "menubar > menuitem:disabled, menu menuitem:disabled, menubar > menuitem:disabled label, "
           "menu menuitem:disabled label { color: rgb(128,128,128); }\n";
}

bool applyDarkMode() {
    GdkScreen* screen = gdk_screen_get_default();
    GtkSettings* settings = screen ? gtk_settings_get_for_screen(screen) : nullptr;
    if (!settings) return false;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    const std::string name = theme ? theme : "";
    g_free(theme);
    if (isHighContrastTheme(name)) {
        dravkit::logMessage("app", "dark look: off, the theme \"%s\" is a high-contrast one (the system's look kept)",
                            name.c_str());
        return false;
    }
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    static GtkCssProvider* menus = nullptr;  // one for the process
    if (!menus) {
        menus = gtk_css_provider_new();
        gtk_css_provider_load_from_data(menus, darkMenuStyle(), -1, nullptr);
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(menus),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    dravkit::logMessage("app", "dark look: the theme \"%s\" in its dark variant, menus dark", name.c_str());
    return true;
}

}  // namespace cq::app
