// The system file panels that commands asked for, opened once the frame is
// drawn: each panel's texts, types and start, and what its answer starts.
// Panels whose work this build does not have yet (subtitles, Replace Music,
// interchange, relink, the library's import, access grants) open nothing.

#include "quor/export/deferred_panels.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "cq/image/still_writer.h"
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/platform/file_panels.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"
#include "quor/edit/commands/families.h"
#include "quor/edit/common.h"
#include "quor/export/export_panel_model.h"
#include "quor/export/export_selected.h"

namespace quor {

namespace ds = dravkit::sequence;
namespace dp = dravkit::ui::platform;
namespace fs = std::filesystem;

namespace {

std::optional<std::string> chooseSave(QuorApp& app, const std::string& folder, const std::string& name,
                                      const std::string& title, const std::string& extension) {
    return app.docServices.chooseSaveFile ? app.docServices.chooseSaveFile(folder, name, title, extension)
                                          : dp::chooseSaveFile(folder, name, title, extension);
}

void saveAsPanel(QuorApp& app, const std::string& folder, const char* label) {
    const std::optional<std::string> path =
        chooseSave(app, folder, app.document.displayName() + ".cquor", "Save Sequence", "cquor");
    if (path) app.saveSequence(*path, label);
}

void exportMoviePanel(QuorApp& app, const std::string& startFolder) {
    ExportPanelModel panel;
    std::vector<ExportRange> kinds;
    const bool music = buildExportPanel(app, panel, kinds);
    const ExportPanelPlace place = exportPanelPlace(app);
    const std::optional<std::string> path =
        dp::exportMoviePanel(place.folder.empty() ? startFolder : place.folder, place.name, "Export Movie", panel);
    if (!path) return;
    const ExportMovieRequest request = exportPanelRequest(panel, kinds, music);
    rememberExportPanel(panel, kinds);
    // No sandbox on this system: Individual clips' folder needs no access panel.
    if (app.exportMovie(*path, request, -1, -1, "Export Movie", ExportMode::ask)) app.exportCommands.reveal = true;
}

void exportSelectedPanel(QuorApp& app, const std::string& folder) {
    std::string itemId;
    const std::vector<std::int32_t> clips = sortedClips(selectedCadrellClips(app, itemId));
    if (clips.empty()) return;
    const std::string ranges = clipRangesText({clips.begin(), clips.end()});
    const ds::Sequence& s = app.document.live;
    const ds::Item* item = s.findItem(itemId);
    const std::string itemName = item && !item->name.empty() ? item->name : itemId;
    const std::string title = dravkit::formatString("Export Selected: clips %s of %s (%dx%d, %.3g fps)",
                                                    ranges.c_str(), itemName.c_str(), int(s.width), int(s.height),
                                                    edit::fpsOf(s));
    ExportSelectedState& state = exportSelectedState(app);
    bool perClip = state.perClip;
    const std::optional<std::string> path =
        dp::saveWithOption(folder, app.document.displayName() + "-clips-" + ranges + ".mov", title, "mov",
                           "One file per clip (NAME-clip-21.mov, each with its sound)", &perClip);
    if (!path) return;
    state.perClip = perClip;
    exportSelected(app, *path, perClip, "Export Selected");
}

void exportStillPanel(QuorApp& app, const std::string& folder) {
    static int rememberedFormat = 0;  // for the whole process
    if (app.automation || app.options.hideWindow) {
        dravkit::logMessage("still", "Export Still Frame...: an automation run opens no panel (--export-still "
                                     "F.png|.tiff|.heic)");
        return;
    }
    std::vector<dp::PanelChoice> formats = {{"PNG, 16 bits", "", "png"},
                                            {"TIFF, 16 bits", "", "tiff"},
                                            {"HEIF, 10 bits", "", "heic"}};
    if (const std::string heif = cq::image::heifTenBitStatus(); !heif.empty()) {
        formats[2].available = false;
        formats[2].detail = heif;
        if (rememberedFormat == 2) rememberedFormat = 0;
    }
    int format = std::clamp(rememberedFormat, 0, 2);
    const ds::Sequence& s = app.document.live;
    std::string name = app.document.displayName() + "-" + formatTimecode(app.playhead + s.startTimecode, s.rate) + "." +
                       formats[std::size_t(format)].extension;
    for (char& c : name)
        if (c == ':') c = '.';
    const std::optional<std::string> path = dp::saveWithFormat(folder, name, "Export Still Frame", formats, &format);
    if (!path) return;
    rememberedFormat = std::clamp(format, 0, 2);
    if (app.exportStillFrame(*path, rememberedFormat + 1, "Export Still Frame", -1)) app.exportCommands.reveal = true;
}

}  // namespace

std::string panelStartFolder(const QuorApp& app) {
    const std::string& file = !app.document.filePath.empty() ? app.document.filePath : app.document.sourcePath;
    return file.empty() ? std::string() : fs::path(file).parent_path().string();
}

void endSystemPanel(QuorApp& app) {
    if (app.ui && app.ui->input) app.ui->input->beginFrame();
}

void openDeferredPanel(QuorApp& app) {
    const int number = app.deferredPanel;
    app.deferredPanel = 0;
    if (number == 0) return;
    if (app.inMcpCall()) {
        dravkit::logMessage("mcp", "a file panel (deferred action %d) asked for during an MCP call: not opened",
                            number);
        return;
    }
    const FilePanel panel = number == kAnimationFilePanel ? FilePanel::addMotionGraphicsClip : FilePanel(number);
    const char* hook = panel == FilePanel::open     ? "open"
                       : panel == FilePanel::save   ? "save"
                       : panel == FilePanel::saveAs ? "saveAs"
                                                    : nullptr;
    if (hook && dravkit::callHook(hook)) return;
    const std::string folder = panelStartFolder(app);
    switch (panel) {
    case FilePanel::open: {
        if (!app.askToSave()) break;
        const std::optional<std::string> path =
            dp::chooseFile(folder, "Open a Sequence, a Cadrell Project or a Timeline (FCPXML)",
                           {"cquor", "cadrell", "tumbreo", "fcpxml", "fcpxmld"});
        if (path) app.openSequence(*path);
        break;
    }
    case FilePanel::save:
        if (!app.document.filePath.empty()) {
            app.saveSequence(app.document.filePath, "Save");
            return;  // no panel was shown
        }
        saveAsPanel(app, folder, "Save");
        break;
    case FilePanel::saveAs: saveAsPanel(app, folder, "Save As"); break;
    case FilePanel::exportMovie: exportMoviePanel(app, folder); break;
    case FilePanel::exportSelected: exportSelectedPanel(app, folder); break;
    case FilePanel::addMotionGraphicsClip: {
        const std::optional<std::string> path =
            dp::chooseFile(folder, "Add Motion Graphics Clip: an animation (.json)", {"json"});
        if (path) app.addClipOf(ds::ItemKind::lottie, *path, "Clip > Add Motion Graphics Clip", false);
        break;
    }
    case FilePanel::exportStillFrame: exportStillPanel(app, folder); break;
    case FilePanel::importProject: {
        const std::optional<std::string> path = dp::chooseFile(folder, "Import Project", {"cquor"});
        if (path) app.importProject(*path, "File > Import Project...");
        break;
    }
    default:
        dravkit::logMessage("export", "a file panel (deferred action %d): not in this build", number);
        return;
    }
    endSystemPanel(app);
}

}  // namespace quor
