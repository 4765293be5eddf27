#include "cq/app/desktop_files.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <filesystem>

#include "cq/app/recovery_copies.h"
#include "cq/app/settings_file.h"
#include "dravkit/folders.h"
#include "dravkit/log.h"

namespace cq::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppName = "Cadrell Quor";
constexpr const char* kDesktopName = "cadrellquor.desktop";
constexpr const char* kProjectType = "application/x-cquor";

const char* kMimeXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-cquor\">\n"
    "    <comment>Cadrell Quor Sequence</comment>\n"
    "    <glob pattern=\"*.cquor\"/>\n"
    "  </mime-type>\n"
    "  <mime-type type=\"application/x-cadrell\">\n"
    "    <comment>Project for Cadrell Quor</comment>\n"
    "    <glob pattern=\"*.cadrell\"/>\n"
    "  </mime-type>\n"
    "  <mime-type type=\"application/x-tumbreo\">\n"
    "    <comment>Project for Cadrell Quor</comment>\n"
    "    <glob pattern=\"*.tumbreo\"/>\n"
    "  </mime-type>\n"
    "  <mime-type type=\"application/x-fcpxml\">\n"
    "    <comment>Project for Cadrell Quor</comment>\n"
    "    <glob pattern=\"*.fcpxml\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

std::string desktopFilePath() {
    const std::string& data = dravkit::localAppDataFolder();
    return data.empty() ? std::string() : (fs::path(data) / "applications" / kDesktopName).string();
}

std::string desktopEntry(const std::string& exec) {
    return std::string("[Desktop Entry]\nType=Application\nName=") + kAppName +
           "\nComment=Edit video\nExec=" + exec +
           "\nTerminal=false\nCategories=AudioVideo;Video;AudioVideoEditing;\n"
           "MimeType=application/x-cquor;application/x-cadrell;application/x-tumbreo;application/x-fcpxml;\n";
}

std::string execLineOf(const std::string& entry) {
    const std::size_t at = entry.find("\nExec=");
    if (at == std::string::npos) return {};
    const std::size_t end = entry.find('\n', at + 6);
    return entry.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
}

std::string uriOf(const std::string& path) {
    std::error_code ec;
    const std::string absolute = fs::absolute(path, ec).lexically_normal().string();
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

// Makes .cquor open with this program only where no program opens it yet.
void defaultWhenFree(const std::string& desktopFile) {
    GAppInfo* current = g_app_info_get_default_for_type(kProjectType, FALSE);
    if (current) {
        g_object_unref(current);
        return;
    }
    GDesktopAppInfo* ours = g_desktop_app_info_new_from_filename(desktopFile.c_str());
    if (!ours) return;
    GError* error = nullptr;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(ours), kProjectType, &error)) {
        dravkit::logMessage("app", "file types: .cquor's default not set (%s)", error ? error->message : "");
        g_clear_error(&error);
    }
    g_object_unref(ours);
}

}  // namespace

std::string executablePath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string desktopExecLine(const std::string& executable) {
    // Inside the quotes \ " ` $ take a backslash; the value's own escapes then
    // double every backslash; a percent sign doubles.
    std::string quoted = "\"";
    for (char c : executable) {
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
            quoted += c;
        } else if (c == '\\') {
            quoted += "\\\\\\\\";
        } else if (c == '%') {
            quoted += "%%";
        } else if (c == '\n') {
            quoted += "\\n";
        } else {
            quoted += c;
        }
    }
    return quoted + "\" %f";
}

void registerFileTypes() {
    const std::string exe = executablePath();
    const std::string file = desktopFilePath();
    if (exe.empty() || file.empty()) {
        dravkit::logMessage("app", "%s", "file types: the user's data folder could not be found");
        return;
    }
    const std::string exec = desktopExecLine(exe);
    std::string existing;
    if (readWholeFile(file, existing) && execLineOf(existing) == exec) {
        dravkit::logMessage("app", "%s", "file types: registered to this copy already");
        return;
    }
    const std::string& data = dravkit::localAppDataFolder();
    const std::string mimeFolder = (fs::path(data) / "mime").string();
    const bool written = writeFileQuietly(file, desktopEntry(exec)) &&
                         writeFileQuietly((fs::path(mimeFolder) / "packages" / "cadrellquor.xml").string(), kMimeXml);
    if (!written) {
        dravkit::logMessage("app", "%s", "file types: the user's data folder could not be written (some files missing)");
        return;
    }
    gchar* argv[] = {const_cast<gchar*>("update-mime-database"), const_cast<gchar*>(mimeFolder.c_str()), nullptr};
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                      &error) ||
        !g_spawn_check_wait_status(status, nullptr)) {
        dravkit::logMessage("app", "file types: update-mime-database did not run (%s)",
                            error ? error->message : "it failed");
        g_clear_error(&error);
    }
    defaultWhenFree(file);
    dravkit::logMessage("app", "file types: .cquor (default if free), .cadrell, .tumbreo, .fcpxml (Open With) "
                               "registered to %s",
                        exe.c_str());
}

std::string recentFilesPath() {
    const std::string& data = dravkit::localAppDataFolder();
    return data.empty() ? std::string() : (fs::path(data) / "recently-used.xbel").string();
}

namespace {

// The desktop's recent files live in one bookmark file that every program
// (and GtkRecentManager) reads and rewrites whole; it needs no display.
template <typename Change>
void changeRecentFiles(Change change) {
    const std::string file = recentFilesPath();
    if (file.empty()) return;
    GBookmarkFile* bookmarks = g_bookmark_file_new();
    GError* error = nullptr;
    if (!g_bookmark_file_load_from_file(bookmarks, file.c_str(), &error) &&
        !g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
        // An unreadable list is not replaced by ours.
        dravkit::logMessage("app", "recent files: %s cannot be read (%s)", file.c_str(), error->message);
        g_clear_error(&error);
        g_bookmark_file_free(bookmarks);
        return;
    }
    g_clear_error(&error);
    if (change(bookmarks)) {
        std::error_code ignored;
        fs::create_directories(fs::path(file).parent_path(), ignored);
        if (!g_bookmark_file_to_file(bookmarks, file.c_str(), &error)) {
            dravkit::logMessage("app", "recent files: %s not written (%s)", file.c_str(), error->message);
            g_clear_error(&error);
        }
    }
    g_bookmark_file_free(bookmarks);
}

}  // namespace

void addToShellRecent(const std::string& path) {
    const std::string uri = path.empty() ? std::string() : uriOf(path);
    if (uri.empty()) return;
    gchar* quoted = g_shell_quote(executablePath().c_str());
    const std::string exec = std::string(quoted) + " %u";
    g_free(quoted);
    changeRecentFiles([&](GBookmarkFile* bookmarks) {
        g_bookmark_file_set_mime_type(bookmarks, uri.c_str(), kProjectType);
        g_bookmark_file_add_application(bookmarks, uri.c_str(), kAppName, exec.c_str());
        return true;
    });
}

void jumpListForget(const std::string& path) {
    const std::string uri = path.empty() ? std::string() : uriOf(path);
    if (uri.empty()) return;
    changeRecentFiles([&](GBookmarkFile* bookmarks) {
        if (!g_bookmark_file_remove_item(bookmarks, uri.c_str(), nullptr)) return false;
        dravkit::logMessage("app", "recent files: %s taken off", path.c_str());
        return true;
    });
}

void jumpListClear() {
    changeRecentFiles([](GBookmarkFile* bookmarks) {
        gsize count = 0;
        gchar** uris = g_bookmark_file_get_uris(bookmarks, &count);
        bool changed = false;
        for (gsize i = 0; i < count; ++i) {
            if (!g_bookmark_file_has_application(bookmarks, uris[i], kAppName, nullptr)) continue;
            // Another program's use of the same file keeps the entry for it.
            gsize apps = 0;
            gchar** names = g_bookmark_file_get_applications(bookmarks, uris[i], &apps, nullptr);
            g_strfreev(names);
            if (apps > 1)
                g_bookmark_file_remove_application(bookmarks, uris[i], kAppName, nullptr);
            else
                g_bookmark_file_remove_item(bookmarks, uris[i], nullptr);
            changed = true;
        }
        g_strfreev(uris);
        return changed;
    });
}

}  // namespace cq::app
