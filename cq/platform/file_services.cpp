#include "cq/platform/file_services.h"

#include <gio/gio.h>

#include <filesystem>

#include "cq/image/still_writer.h"
#include "dravkit/log.h"
#include "dravkit/ui/platform/file_services.h"

namespace cq::platform {
namespace {

namespace fs = std::filesystem;

std::string absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

std::string fileUri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

bool launchUri(const std::string& uri) {
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (!launched) {
        dravkit::logMessage("platform", "open %s: %s", uri.c_str(), error ? error->message : "no program");
        g_clear_error(&error);
    }
    return launched;
}

// Without a file manager on the bus the folder itself is opened.
void revealed(GObject* source, GAsyncResult* result, gpointer data) {
    gchar* folder = static_cast<gchar*>(data);
    GError* error = nullptr;
    if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
        g_variant_unref(reply);
    } else {
        dravkit::logMessage("platform", "reveal in the file manager: %s", error ? error->message : "no answer");
        g_clear_error(&error);
        launchUri(folder);
    }
    g_free(folder);
}

void reveal(const std::vector<std::string>& paths) {
    std::string folderUri;
    std::vector<std::string> items;
    revealTarget(paths, folderUri, items);
    if (folderUri.empty()) return;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        dravkit::logMessage("platform", "reveal in the file manager: %s", error ? error->message : "no session bus");
        g_clear_error(&error);
        launchUri(folderUri);
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const std::string& uri : items.empty() ? std::vector<std::string>{folderUri} : items)
        g_variant_builder_add(&uris, "s", uri.c_str());
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", items.empty() ? "ShowFolders" : "ShowItems",
                           g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           revealed, g_strdup(folderUri.c_str()));
    g_object_unref(bus);
}

bool open(const std::string& target) {
    gchar* scheme = g_uri_parse_scheme(target.c_str());
    const bool isUri = scheme != nullptr;
    g_free(scheme);
    const std::string uri = isUri ? target : fileUri(absolute(target));
    return !uri.empty() && launchUri(uri);
}

}  // namespace

void revealTarget(const std::vector<std::string>& paths, std::string& folderUri, std::vector<std::string>& itemUris) {
    folderUri.clear();
    itemUris.clear();
    if (paths.empty()) return;
    const std::string& firstPath = paths.front();
    const std::size_t slash = firstPath.find_last_of('/');
    const std::string folder = absolute(slash == std::string::npos ? firstPath
                                        : slash == 0               ? std::string("/")
                                                                   : firstPath.substr(0, slash));
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    folderUri = fileUri(folder);
    // Every path's last element is taken as an item of that one folder.
    for (const std::string& path : paths) {
        const std::string name = fs::path(path).filename().string();
        if (name.empty()) continue;
        const fs::path item = fs::path(folder) / name;
        if (!fs::exists(item, ec)) continue;
        if (std::string uri = fileUri(item.string()); !uri.empty()) itemUris.push_back(uri);
    }
}

void installFileServices() {
    dravkit::ui::platform::FileServices services;
    services.reveal = reveal;
    services.open = open;
    services.writePng = [](const std::string& path, int width, int height, const std::vector<std::uint16_t>& pixels,
                           int bits, int colour, std::string& error) {
        return bits == 8 ? cq::image::writeStill8(path, 0, width, height, pixels, colour, 0, error)
                         : cq::image::writeStill16(path, 1, width, height, pixels, colour, error);
    };
    dravkit::ui::platform::setFileServices(std::move(services));
}

void uninstallFileServices() { dravkit::ui::platform::setFileServices({}); }

}  // namespace cq::platform
