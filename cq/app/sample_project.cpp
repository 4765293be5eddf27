#include "cq/app/sample_project.h"

#include <sys/stat.h>

#include <filesystem>

#include "cq/app/app_commands.h"
#include "cq/app/app_host.h"
#include "cq/app/doc_window.h"
#include "cq/app/document_files.h"
#include "cq/app/duplicate_document.h"
#include "cq/platform/alert.h"
#include "dravkit/log.h"
#include "dravkit/ui/platform/file_panels.h"
#include "quor/app/quor_app.h"

namespace cq::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSampleName = "Rediviro RE Vivodi";

std::string projectFileName() { return std::string(kSampleName) + ".cquor"; }

bool entryExists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool copyInto(const std::string& installed, const std::string& destination, std::string& status,
              std::string& error) {
    return copySampleFolder(installed, destination, kSampleName, status, error);
}

std::string& searchFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

void setSampleSearchFolder(const std::string& folder) { searchFolder() = folder; }

std::string installedSampleFolder() {
    const fs::path exe = searchFolder().empty() ? appFolder() : searchFolder();
    if (exe.empty()) return {};
    if (entryExists(exe / "Sample" / projectFileName())) return (exe / "Sample").string();
    for (fs::path folder = exe; folder.has_relative_path(); folder = folder.parent_path()) {
        const fs::path candidate = folder / "resources" / "Sample";
        if (entryExists(candidate / projectFileName())) return candidate.string();
    }
    return {};
}

std::string installedSampleProject() {
    const std::string folder = installedSampleFolder();
    return folder.empty() ? std::string() : (fs::path(folder) / projectFileName()).string();
}

std::string copiedSampleProject() {
    const std::string videos = videosFolder();
    if (videos.empty()) return {};
    const fs::path project = fs::path(videos) / kSampleName / projectFileName();
    return entryExists(project) ? project.string() : std::string();
}

void copySampleProject() {
    const std::string installed = installedSampleFolder();
    if (installed.empty()) {
        cq::platform::AlertRequest alert;
        alert.title = "The sample project is not installed";
        alert.message = std::string(kSampleName) +
                        " comes with the Cadrell Quor packages. In a development tree: the build makes it "
                        "(the target \"sample\").";
        alert.buttons = {"OK"};
        cq::platform::alert(alert);
        return;
    }
    std::string reason = "no Videos folder";
    const std::string videos = videosFolder();
    if (!videos.empty()) {
        const std::string destination = (fs::path(videos) / kSampleName).string();
        std::string status, error;
        if (copyInto(installed, destination, status, error)) {
            dravkit::logMessage("app", "the sample: %s (%s)", destination.c_str(), status.c_str());
            openDocument((fs::path(destination) / projectFileName()).string());
            return;
        }
        reason = error;
        dravkit::logMessage("app", "the sample could not be copied to %s: %s", destination.c_str(), reason.c_str());
    }
    if (automationRun()) {
        reason = "not copied (" + reason + "), a scripted run: no panel";
    } else if (const auto chosen = dravkit::ui::platform::chooseFolder(videos, "Copy the Sample Project")) {
        const std::string destination = (fs::path(*chosen) / kSampleName).string();
        const std::string project = (fs::path(destination) / projectFileName()).string();
        std::string status, error;
        if (copyInto(installed, destination, status, error)) {
            dravkit::logMessage("app", "the sample: %s (the folder chosen; %s)", project.c_str(), status.c_str());
            openDocument(project);
            return;
        }
        reason = "not copied (" + error + ")";
    } else {
        reason = "not copied (no folder chosen)";
    }
    reason = std::string(kSampleName) + ": " + reason +
             ": opened from inside the app; File > Save As... puts a copy where you choose";
    openDocument(installedSampleProject());
    if (DocWindow* w = currentWindow(); w && w->app())
        if (quor::QuorApp* app = w->app()->quorApp()) app->showMessage(reason, 0);
    dravkit::logMessage("app", "the sample: %s", reason.c_str());
}

}  // namespace cq::app
