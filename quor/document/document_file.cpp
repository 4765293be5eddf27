// Filling a document from a file and writing it back.
#include <exception>

#include "dravkit/log.h"
#include "dravkit/sequence/cadrell_project.h"
#include "dravkit/sequence/json.h"
#include "dravkit/sequence/project_file.h"
#include "dravkit/sequence/paths.h"
#include "quor/document/document.h"
#include "quor/document/project_file.h"

namespace quor {

namespace ds = dravkit::sequence;

void Document::takeSingleTimeline(Sequence&& sequence) {
    live = std::move(sequence);
    timelines.clear();
    timelines.push_back({"tl1", Sequence()});
    openId = "tl1";
    live.itemNumberFloor = 0;
    filePath.clear();
    cloudId.clear();
    generation = 1;
    savedGeneration = 0;
    resetHistory();
}

bool Document::openFile(const std::string& path, std::string& why) {
    std::string p = absolutePathOf(path);
    // A bundle is a folder, and folder paths often come with a closing slash.
    std::string bare = p;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    std::string ext = lowerExtension(bare);
    if (ext == ".fcpxml" || ext == ".fcpxmld") {
        p = bare;
        const auto& import = openServices().importFcpxml;
        if (!import) {
            why = "cannot open " + p + ": FCPXML import is not part of this build yet";
            return false;
        }
        Sequence imported;
        ImportReport report;
        if (!import(p, imported, report, why)) return false;
        if (!imported.outputSpace.empty() && imported.workingSpace.empty())
            imported.workingSpace = "dwg";
        takeSingleTimeline(std::move(imported));
        sourcePath = p;
        importReport = std::move(report);
        migrationNotes.clear();
        return true;
    }
    std::string text;
    if (!readFileText(p, text)) {
        why = "cannot read " + p;
        return false;
    }
    if (ds::isProjectPath(p)) {
        ds::Project project;
        if (!ds::readProject(text, project, why)) return false;
        load(std::move(project));
        filePath = p;
        sourcePath.clear();
        importReport.reset();
        migrationNotes.clear();
        generation = 0;
        savedGeneration = 0;
        resetHistory();
        return true;
    }
    if (isCadrellProjectPath(p)) {
        const auto& services = openServices();
        if (!services.importCadrellProject) {
            why = "cannot open " + p + ": cadrell projects are not part of this build yet";
            return false;
        }
        // A malformed or newer project is refused before its song is looked for.
        ds::Json engineProject;
        if (!ds::checkCadrellProject(text, engineProject, why)) {
            why = p + ": " + why;
            return false;
        }
        std::string song = ds::audioPathOf(text);
        if (song.empty()) {
            why = p + " names no song";
            return false;
        }
        double seconds = songSeconds(song, why);
        if (seconds <= 0) return false;
        Sequence imported;
        std::vector<std::string> notes;
        if (!services.importCadrellProject(text, p, seconds, imported, why, &notes)) return false;
        takeSingleTimeline(std::move(imported));
        sourcePath = p;
        importReport.reset();
        migrationNotes = std::move(notes);
        return true;
    }
    why = p + " is neither a sequence (.cquor), a cadrell project (.cadrell) nor a timeline "
              "(FCPXML: .fcpxml, .fcpxmld)";
    return false;
}

bool Document::write(const std::string& path, std::string& why) {
    std::string p = absolutePathOf(path);
    std::string text = ds::writeProject(projectView(), p);
    if (!replaceFileWithText(p, text, why)) return false;
    filePath = p;
    savedGeneration = generation;
    return true;
}

void Document::markSaved(const std::string& path) {
    filePath = absolutePathOf(path);
    savedGeneration = generation;
}

std::string Document::projectText(const std::string& path) const {
    return ds::writeProject(projectView(), absolutePathOf(path));
}

void resolveRelativePaths(ds::Json& value, const std::string& folder) {
    if (value.kind == ds::Json::Kind::Array) {
        for (auto& e : value.elements) resolveRelativePaths(e, folder);
        return;
    }
    if (value.kind != ds::Json::Kind::Object) return;
    ds::Json* target = value.find("path");
    if (!target || target->kind != ds::Json::Kind::String) target = value.find("folder");
    if (target && target->kind != ds::Json::Kind::String) target = nullptr;
    const ds::Json* relative = value.find("relative");
    if (target && relative && relative->kind == ds::Json::Kind::String) {
        ds::MediaRef ref;
        ref.path = target->text;
        ref.relative = relative->text;
        std::string found = ds::resolveMediaRef(ref, folder);
        if (!found.empty()) *target = ds::Json::makeString(std::move(found));
    }
    for (auto& m : value.members) resolveRelativePaths(m.second, folder);
}

double songSeconds(const std::string& song, std::string& why) {
    const auto& describe = openServices().describeSong;
    if (!describe) {
        why = "the song " + song + " cannot be read: no media decoding in this build";
        return 0;
    }
    try {
        SongFacts facts = describe(song);
        if (facts.sampleRate > 0 && facts.frames > 0) {
            double seconds = static_cast<double>(facts.frames) / facts.sampleRate;
            dravkit::logMessage("sequence", "song %s: %s, %lld frames at %.0f Hz = %.6f s",
                                song.c_str(), facts.description.c_str(),
                                static_cast<long long>(facts.frames), facts.sampleRate, seconds);
            return seconds;
        }
        why = "the song " + song + " has no duration";
        return 0;
    } catch (const std::exception& e) {
        why = "the song " + song + " cannot be read: " + e.what();
        return 0;
    }
}

std::string songPathOfProjectFile(const std::string& path) {
    std::string text;
    if (!readFileText(absolutePathOf(path), text)) return {};
    return ds::audioPathOf(text);
}

}  // namespace quor
