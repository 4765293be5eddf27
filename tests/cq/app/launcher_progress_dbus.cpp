// The export's progress as another program on the session bus sees it.
#include "cq/app/export_hold.h"

#include <gio/gio.h>

#include <chrono>

#include "tests/cq/app/headless_windows.h"

namespace {

using namespace cq::app;

struct Heard {
    std::string uri;
    double progress = -1;
    bool visible = false;
};

class LauncherProgress : public cq::app::testing::HeadlessWindows {};

TEST_F(LauncherProgress, AListenerOnTheSessionBusSeesEachChange) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(address, nullptr) << (error ? error->message : "");
    GDBusConnection* listener = g_dbus_connection_new_for_address_sync(
        address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    ASSERT_NE(listener, nullptr) << (error ? error->message : "");
    std::vector<Heard> heard;
    const guint subscription = g_dbus_connection_signal_subscribe(
        listener, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            Heard h;
            const gchar* uri = nullptr;
            GVariantIter* properties = nullptr;
            g_variant_get(parameters, "(&sa{sv})", &uri, &properties);
            h.uri = uri;
            const gchar* key = nullptr;
            GVariant* value = nullptr;
            while (g_variant_iter_loop(properties, "{&sv}", &key, &value)) {
                if (std::string(key) == "progress") h.progress = g_variant_get_double(value);
                if (std::string(key) == "progress-visible") h.visible = g_variant_get_boolean(value);
            }
            g_variant_iter_free(properties);
            static_cast<std::vector<Heard>*>(data)->push_back(h);
        },
        &heard, nullptr);

    DocWindow* doc = openWindow("", true);
    ASSERT_NE(doc, nullptr);
    updateExportHold(*doc, true, "40%");
    updateExportHold(*doc, true, "3/10");
    updateExportHold(*doc, false, "");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (heard.size() < 3 && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    g_dbus_connection_signal_unsubscribe(listener, subscription);
    g_object_unref(listener);

    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].uri, "application://cadrellquor.desktop");
    EXPECT_DOUBLE_EQ(heard[0].progress, 0.4);
    EXPECT_TRUE(heard[0].visible);
    EXPECT_DOUBLE_EQ(heard[1].progress, 0.3);
    EXPECT_FALSE(heard[2].visible);
}

}  // namespace
