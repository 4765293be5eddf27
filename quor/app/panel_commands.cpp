#include "quor/app/panel_commands.h"

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/beats/beat_grid.h"
#include "quor/beats/grid_settings.h"
#include "quor/export/deferred_panels.h"
#include "quor/export/export_selected.h"

namespace quor {

namespace {

// A file panel's command: the panel's number, the option a scripted run uses
// instead, and the answer when the panel was deferred.
std::string deferPanel(QuorApp& app, int number, const char* option, const char* title) {
    std::string refusal = app.filePanel(number, option);
    return refusal.empty() ? title : refusal;
}

}  // namespace

std::string beatGridMode(const QuorApp& app) { return beatGridMode(app.document.live); }

std::optional<std::string> exportMovieCommand(QuorApp& app, const CommandCall& call) {
    if (call.name != "export.movie") return std::nullopt;
    return deferPanel(app, 4, "", "Export Movie");
}

std::optional<std::string> beatGridCommand(QuorApp& app, const CommandCall& call) {
    if (std::optional<std::string> answer = beatDivisionCommand(app, call)) return answer;
    if (!startsWith(call.name, "beatgrid.")) return std::nullopt;
    const std::string mode = call.name.substr(9);
    if (mode != "off" && mode != "downbeats" && mode != "beats") return "no Beat Grid " + mode;
    auto& state = app.document.live.state;
    if (state.kind != state.Object) state = dravkit::sequence::Json::makeObject();
    state.set("beatGrid", dravkit::sequence::Json::makeString(mode));
    dravkit::logMessage("view", "Beat Grid: %s (%s)", mode.c_str(), call.via.c_str());
    return "Beat Grid: " + mode;
}

std::optional<std::string> panelCommand(QuorApp& app, const CommandCall& call) {
    const std::string& name = call.name;
    MenuWindowState& m = app.menus;
    if (name == "export.selected") {
        // Only clips of an Auto Cadrell item (or a shown group) are exported.
        std::string itemId;
        if (selectedCadrellClips(app, itemId).empty()) {
            app.showMessage("Export Selected: select clips of a Cadrell item first (or show a group)", 1);
            return std::string("no clip of a Cadrell item selected");
        }
        return deferPanel(app, int(FilePanel::exportSelected), "--export-selected FILE, --movie-per-clip",
                          "Export Selected");
    }
    if (name == "import") return deferPanel(app, 6, "--drop PATH@library adds", "Add to Library");
    if (name == "project.import") return deferPanel(app, 14, "--import-project F.cquor", "Import Project");
    if (name == "timeline.export")
        return deferPanel(app, 15, "--export-fcpxml F.fcpxml|.fcpxmld", "Export FCPXML");
    if (name == "library") {
        if (m.librarySegment != 0) {
            m.librarySegment = 0;
            m.libraryShown = true;
        } else {
            m.libraryShown = !m.libraryShown;
        }
        m.layoutLogged = false;
        return std::string(m.libraryShown ? "the library shown" : "the library hidden");
    }
    if (name == "view.inspector") {
        m.inspectorShown = !m.inspectorShown;
        m.layoutLogged = false;
        return std::string(m.inspectorShown ? "the inspector shown" : "the inspector hidden");
    }
    if (name == "view.inspector-tall") return app.toggleInspectorTall(call.via);
    if (name == "settings")
        return std::string(dravkit::callHook("settings") ? "Settings opened"
                                                         : "Settings: no window from a scripted or hidden run");
    if (name == "sample.open")
        return std::string(dravkit::callHook("sample.open")
                               ? "the sample project asked to open (copied first where it is missing: the log's "
                                 "[sample] line says where)"
                               : "the sample project: not here (no native app)");
    return std::nullopt;
}

}  // namespace quor
