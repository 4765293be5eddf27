#include "cq/app/duplicate_document.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cq/app/settings_file.h"
#include "dravkit/log.h"
#include "quor/app/quor_app.h"

namespace cq::app {

namespace fs = std::filesystem;

namespace {

// Free only when the system says there is nothing there.
bool freePath(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

std::string freeCopyPath(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name + " copy.cquor";
    for (int n = 2; !freePath(path); ++n) {
        // A folder that cannot be read has no free name.
        if (n > 9999) return {};
        path = folder + "/" + name + " copy " + std::to_string(n) + ".cquor";
    }
    return path;
}

std::string duplicateDocument(quor::QuorApp& app, std::string& copyPath) {
    const quor::Document& doc = app.document;
    if (doc.filePath.empty()) return "the project has no file yet (save it first)";
    const std::string folder = fs::path(doc.filePath).parent_path().string();
    const std::string name = doc.displayName();
    copyPath = freeCopyPath(folder.empty() ? "." : folder, name);
    if (copyPath.empty()) return "the copy could not be written to " + folder + "/" + name + " copy.cquor";
    std::string error;
    if (!replaceFileContents(copyPath, doc.projectText(copyPath), error))
        return "the copy could not be written to " + copyPath;
    dravkit::logMessage("app", "Duplicate (MCP): \"%s\" copied to %s", name.c_str(), copyPath.c_str());
    return {};
}

bool copySampleFolder(const std::string& source, const std::string& destination, const std::string& baseName,
                      std::string& summary, std::string& error) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    const std::string projectFile = baseName + ".cquor";
    int copied = 0;
    int media = 0;
    fs::directory_iterator it(source, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path from = it->path();
        const fs::path relative = from.lexically_relative(source);
        if (relative.empty()) {
            error = "the sample's paths could not be worked out";
            return false;
        }
        const fs::path to = fs::path(destination) / relative;
        std::error_code kindError;
        if (it->is_directory(kindError)) {
            std::error_code ignored;
            fs::create_directory(to, ignored);
            continue;
        }
        if (relative.filename().string() != projectFile) ++media;
        // What the user already has at the destination stays as it is.
        if (!freePath(to.string())) continue;
        std::error_code copyError;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, copyError);
        if (copyError) {
            error = copyError.message();
            return false;
        }
        ++copied;
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    if (freePath((fs::path(destination) / projectFile).string())) {
        error = "the project was not written";
        return false;
    }
    summary = std::to_string(copied) + " file(s) copied, " + std::to_string(media) + " media file(s) there";
    return true;
}

}  // namespace cq::app
