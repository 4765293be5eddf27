// Saving the document, the prompt before a window with changes closes, and
// the cloud identity settled at every save.
#include <sodium.h>

#include <filesystem>
#include <system_error>

#include "dravkit/log.h"
#include "dravkit/ui/platform/file_panels.h"
#include "dravkit/ui/platform/save_dialogs.h"
#include "quor/document/project_file.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace fs = std::filesystem;

namespace {

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Both made weakly canonical; the texts when either cannot be.
bool samePath(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(a, ea);
    const fs::path cb = fs::weakly_canonical(b, eb);
    if (ea || eb) return a == b;
    return ca == cb;
}

bool entryExists(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && fs::exists(status);
}

}  // namespace

std::string cloudIdOf(const unsigned char bytes[16]) {
    static const char* const digits = "0123456789ABCDEF";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        unsigned char b = bytes[i];
        if (i == 6) b = static_cast<unsigned char>((b & 0x0F) | 0x40);
        if (i == 8) b = static_cast<unsigned char>((b & 0x3F) | 0x80);
        id += digits[b >> 4];
        id += digits[b & 0x0F];
        if (i == 3 || i == 5 || i == 7 || i == 9) id += '-';
    }
    return id;
}

std::string newCloudId() {
    unsigned char bytes[16] = {};
    if (sodium_init() >= 0) randombytes_buf(bytes, sizeof bytes);
    return cloudIdOf(bytes);
}

void QuorApp::settleCloudIdentity(const std::string& target) {
    const std::string absolute = absolutePathOf(target);
    const std::string& current = document.filePath;
    const bool another = !document.cloudId.empty() && !current.empty() && !samePath(current, absolute) &&
                         entryExists(current) && absolute != docwin.cloudIdentityFile;
    if (!document.cloudId.empty() && !another) return;

    const std::string old = document.cloudId;
    document.cloudId = newCloudId();
    docwin.cloudIdentityFile = absolute;
    const std::string reason = old.empty() ? std::string("the document's first save")
                                           : "a new one: another file, " + fileNameOf(current) + " keeps " + old;
    dravkit::logMessage("cloud", "%s: its iCloud identity %s (%s)", fileNameOf(absolute).c_str(),
                        document.cloudId.c_str(), reason.c_str());
}

void QuorApp::makeSourcePreviews(const std::string& why) {
    if (document.filePath.empty() || options.sourcePreviews != 1) return;
    if (!docServices.requestSourcePreviews) return;
    progress.previewsBusy = docServices.requestSourcePreviews(why);
    progress.previewsRequested = true;
}

bool QuorApp::saveSequence(const std::string& given, const std::string& why) {
    std::string path = given;
    if (lowerExtension(path) != ".cquor") path += ".cquor";
    path = absolutePathOf(path);
    storeViewState();
    settleCloudIdentity(path);

    std::string error;
    if (!document.write(path, error)) {
        dravkit::logError("%s", error.c_str());
        showMessage(error, 1);
        return false;
    }
    std::error_code sizeError;
    std::uintmax_t size = fs::file_size(path, sizeError);
    if (sizeError) size = 0;
    dravkit::logMessage("sequence", "saved %s (%s): %llu bytes, %s", path.c_str(), why.c_str(),
                        static_cast<unsigned long long>(size), document.describeTimeline().c_str());
    showMessage("saved " + fileNameOf(path), 0);
    makeSourcePreviews(why);
    return true;
}

bool QuorApp::askToSave() {
    if (!document.unsaved() || options.scripted() || options.hideWindow) return true;
    const std::string title =
        "Do you want to save the changes made to the sequence \"" + document.displayName() + "\"?";
    const char* message = "Your changes will be lost if you don't save them.";
    const int answer = docServices.saveChangesAlert ? docServices.saveChangesAlert(title, message)
                                                    : dravkit::ui::platform::saveChangesAlert(title, message);
    if (answer == 1) return true;
    if (answer != 0) return false;
    if (!document.filePath.empty()) return saveSequence(document.filePath, "closing");

    const std::string folder = document.sourcePath.empty() ? std::string() : fs::path(document.sourcePath).parent_path().string();
    const std::string name = document.displayName() + ".cquor";
    const std::optional<std::string> chosen =
        docServices.chooseSaveFile ? docServices.chooseSaveFile(folder, name, "Save Sequence", "cquor")
                                   : dravkit::ui::platform::chooseSaveFile(folder, name, "Save Sequence", "cquor");
    return chosen && saveSequence(*chosen, "closing");
}

void QuorApp::adoptSavedFile(const std::string& path) {
    if (progress.savedByHost && !progress.saved) progress.saved = true;
    document.markSaved(path);
    dravkit::logMessage("sequence", "saved %s (by the document): %s", document.filePath.c_str(),
                        document.describeTimeline().c_str());
    showMessage("saved " + fileNameOf(document.filePath), 0);
    makeSourcePreviews("a save");
}

}  // namespace quor
