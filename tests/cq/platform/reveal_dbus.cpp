// Revealing files through the file manager's D-Bus interface, answered by a
// stand-in that owns its name on a private session bus (dbus-run-session).
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <filesystem>
#include <fstream>

#include "cq/platform/file_services.h"
#include "dravkit/ui/platform/file_services.h"

namespace {

namespace fs = std::filesystem;

// Owns org.freedesktop.FileManager1 on a connection of its own and records
// every call it gets.
class FileManagerStandIn {
public:
    FileManagerStandIn() {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!address) {
            ADD_FAILURE() << (error ? error->message : "no session bus");
            g_clear_error(&error);
            return;
        }
        bus_ = g_dbus_connection_new_for_address_sync(
            address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!bus_) {
            ADD_FAILURE() << (error ? error->message : "no connection");
            g_clear_error(&error);
            return;
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'>"
            "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
            "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
            "</interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<FileManagerStandIn*>(data);
                GVariantIter* uris = nullptr;
                const gchar* startup = nullptr;
                g_variant_get(parameters, "(as&s)", &uris, &startup);
                std::string call = method;
                const gchar* uri = nullptr;
                while (g_variant_iter_next(uris, "&s", &uri)) call += std::string(" ") + uri;
                g_variant_iter_free(uris);
                self->calls.push_back(call);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                    &vtable, this, nullptr, &error);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, &error);
        if (!reply) ADD_FAILURE() << (error ? error->message : "no name");
        else g_variant_unref(reply);
        g_clear_error(&error);
    }
    ~FileManagerStandIn() {
        if (!bus_) return;
        g_dbus_connection_unregister_object(bus_, object_);
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    // Runs the main context until `count` calls came or the time is up.
    bool waitFor(std::size_t count, int seconds = 5) {
        const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
        while (calls.size() < count && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE), g_usleep(2000);
        return calls.size() >= count;
    }

    std::vector<std::string> calls;

private:
    GDBusConnection* bus_ = nullptr;
    guint object_ = 0;
};

TEST(Reveal, SendsTheFilesUriToTheFileManager) {
    const fs::path dir = fs::temp_directory_path() / ("cq-reveal-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream((dir / "take 1.mov").string()) << "x";
    cq::platform::installFileServices();
    FileManagerStandIn manager;
    const std::string base = "file://" + dir.string();

    dravkit::ui::platform::revealFile({(dir / "take 1.mov").string()});
    ASSERT_TRUE(manager.waitFor(1));
    EXPECT_EQ(manager.calls[0], "ShowItems " + base + "/take%201.mov");

    // A file that is gone: its folder, with nothing selected.
    dravkit::ui::platform::revealFile({(dir / "gone.mov").string()});
    ASSERT_TRUE(manager.waitFor(2));
    EXPECT_EQ(manager.calls[1], "ShowFolders " + base);

    // A folder that is gone: nothing is asked.
    dravkit::ui::platform::revealFile({(dir / "no/such.mov").string()});
    dravkit::ui::platform::revealFile({});
    EXPECT_FALSE(manager.waitFor(3, 1));

    cq::platform::uninstallFileServices();
    fs::remove_all(dir);
}

}  // namespace
