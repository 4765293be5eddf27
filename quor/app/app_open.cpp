// Opening a file into the window and Import Project.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/sequence/project_file.h"
#include "quor/document/project_file.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace ds = dravkit::sequence;
namespace fs = std::filesystem;

namespace {

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

double framesPerSecond(const ds::Rate& rate) {
    return rate.den < 1 ? 25.0 : static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

void logSourceRanges(const Sequence& live) {
    if (live.ranges.empty()) return;
    std::string list;
    for (const ds::SourceRange& r : live.ranges) {
        list += dravkit::formatString("%s%s %lld-%lld (%lld frames)", list.empty() ? "" : ", ",
                                      fileNameOf(r.source.path).c_str(), static_cast<long long>(r.in),
                                      static_cast<long long>(r.out - 1), static_cast<long long>(r.out - r.in));
    }
    dravkit::logMessage("sequence", "%zu source range(s): %s", live.ranges.size(), list.c_str());
}

}  // namespace

std::vector<std::string> accessFoldersOf(const std::vector<std::string>& files) {
    std::vector<std::string> folders;
    for (const std::string& file : files) {
        std::string folder = file;
        const std::size_t cut = folder.find_last_of('/');
        folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    std::vector<std::string> kept;
    for (const std::string& a : folders) {
        bool inside = false;
        for (const std::string& b : folders)
            if (&a != &b && a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/')
                inside = true;
        if (!inside) kept.push_back(a);
    }
    return kept;
}

void QuorApp::logImport(const ImportReport& report, const std::string& source, const std::string& description) {
    dravkit::logMessage("import", "%s %s opened as an untitled sequence (the file left as it is; Save writes a .cquor): %s",
                        report.sourceFormat.c_str(), source.c_str(), description.c_str());
    const ImportDescription told = docServices.describeImport ? docServices.describeImport(report) : ImportDescription{};
    for (const std::string& note : told.notes) dravkit::logMessage("import", "%s", note.c_str());
    for (const std::string& element : told.dropped) dravkit::logMessage("import", "dropped: %s", element.c_str());
    if (!told.offline.empty()) {
        std::string paths;
        for (const std::string& path : told.offline) paths += (paths.empty() ? "" : "; ") + path;
        dravkit::logMessage("import", "%zu media offline (not found where the file says, nor by name beside it): %s",
                            told.offline.size(), paths.c_str());
    }
    const std::string name = fileNameOf(source);
    dravkit::logMessage("import", "%s: %s", name.c_str(), told.summary.c_str());
    showMessage(name + ": " + told.summary, 0);
}

bool QuorApp::waitForSongAccess(const std::string& path) {
    if (!isCadrellProjectPath(path) || docwin.pendingOpenPath == path) return false;
    const std::string song = songPathOfProjectFile(path);
    if (song.empty()) return false;
    const int fd = ::open(song.c_str(), O_RDONLY | O_CLOEXEC);
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    if (error == ENOENT || error == ENOTDIR) return false;
    const char* reason =
        std::getenv("APP_SANDBOX_CONTAINER_ID") ? "the app's sandbox: no access given to it" : "refused by the system";
    dravkit::logMessage("access", "the song %s of %s cannot be read (%s)", song.c_str(), path.c_str(), reason);
    docwin.accessPanelShown = false;
    if (!docServices.offerAccessPanel ||
        !docServices.offerAccessPanel(accessFoldersOf({song}), "the song \"" + fileNameOf(song) + "\""))
        return false;
    docwin.pendingOpenPath = path;
    showMessage("Cadrell Quor needs access to the song's folder to open " + fileNameOf(path), 0);
    return true;
}

bool QuorApp::openSequence(const std::string& path) {
    if (waitForSongAccess(path)) return true;
    docwin.pendingOpenPath.clear();
    Document fresh;
    std::string why;
    if (!fresh.openFile(path, why)) {
        dravkit::logError("%s", why.c_str());
        showMessage(why, 1);
        if (options.scripted()) progress.errorFlag = true;
        documentOpened = true;
        return false;
    }

    docwin.grantsBeforeOpen.clear();
    if (services.audioPlaying && services.audioPlaying() && services.stopPlayback)
        services.stopPlayback("another document");

    document = std::move(fresh);
    document.onStep = [](const std::string& label) { dravkit::noteUndoStep(label); };
    document.scrubKey = [this] { return mergeKey(); };
    watchCompound();
    // The stack names timelines of the document just dropped.
    docwin.compoundStack.clear();
    dravkit::noteDocumentOpened();

    restoreViewState("another document");

    for (const std::string& note : document.migrationNotes) dravkit::logMessage("sequence", "migrate: %s", note.c_str());

    const std::string description = document.describeTimeline();
    if (document.importReport) {
        logImport(*document.importReport, document.sourcePath, description);
    } else if (!document.sourcePath.empty()) {
        dravkit::logMessage("sequence", "cadrell project %s opened as an untitled sequence (the project left as it is): %s",
                            document.sourcePath.c_str(), description.c_str());
        showMessage("cadrell project " + fileNameOf(document.sourcePath) + " opened as a sequence: Save writes a .cquor",
                    0);
    } else {
        dravkit::logMessage("sequence", "opened %s: %s", document.filePath.c_str(), description.c_str());
        showMessage("opened " + fileNameOf(document.filePath), 0);
    }

    logSourceRanges(document.live);
    logStoredBeats();
    progress.accessChecked = false;
    docwin.unreadableKnown.clear();
    docwin.accessPanelShown = false;
    documentOpened = true;
    return true;
}

DocumentSummary QuorApp::documentSummary() const {
    DocumentSummary s;
    s.displayName = document.displayName();
    s.path = document.filePath;
    const auto list = document.timelineList();
    s.timelineCount = list.size();
    s.openId = document.openId;
    for (const Document::TimelineInfo& t : list) {
        if (!t.isOpen) continue;
        s.openId = t.id;
        s.openName = t.name;
        s.openSize = dravkit::formatString("%dx%d at %.3f fps, %lld frames", t.width, t.height, framesPerSecond(t.rate),
                                           static_cast<long long>(t.length));
    }
    return s;
}

std::string QuorApp::importProject(const std::string& path, const std::string& why) {
    const std::string absolute = absolutePathOf(path);
    const std::string name = fileNameOf(absolute);
    std::string text;
    if (!readFileText(absolute, text)) {
        showMessage("Import Project: cannot read " + name, 1);
        dravkit::logMessage("import", "Import Project (%s): %s cannot be read", why.c_str(), absolute.c_str());
        return "cannot be read";
    }
    // Relative media paths are resolved against the file's folder as the
    // timelines are added.
    std::string error;
    ds::Project project;
    if (!ds::readProject(text, project, error)) {
        showMessage("Import Project: " + name + ": " + error, 1);
        dravkit::logMessage("import", "Import Project (%s): %s not imported: %s", why.c_str(), absolute.c_str(),
                            error.c_str());
        return "not imported: " + error;
    }
    std::string report;
    const auto added = document.addTimelinesFrom(std::move(project), absolute, report, "Import Project");
    if (added.empty()) {
        showMessage("Import Project: " + report, 1);
        return report;
    }
    std::string list;
    for (const auto& [id, timelineName] : added)
        list += (list.empty() ? "" : ", ") + timelineName + " (" + id + ")";
    dravkit::logMessage("import", "Import Project (%s): %s: %s; the timelines added: %s; open: \"%s\" as before",
                        why.c_str(), absolute.c_str(), report.c_str(), list.c_str(), document.live.name.c_str());
    showMessage(dravkit::formatString("Imported %zu timeline(s) from %s", added.size(),
                                      fs::path(absolute).stem().string().c_str()),
                0);
    progress.accessChecked = false;
    return report;
}

}  // namespace quor
