#include "quor/app/app_commands.h"
#include "quor/app/menu_state.h"
#include "quor/app/panel_commands.h"
#include "quor/app/quor_app.h"
#include "quor/app/timeline/retime_rules.h"
#include "quor/beats/analyse_beats.h"
#include "quor/beats/beat_edits.h"
#include "quor/beats/grid_settings.h"
#include "quor/export/export_selected.h"

namespace quor {

namespace {

int browserSegment(const std::string& name) {
    if (name == "browser.effects") return 1;
    if (name == "browser.transitions") return 2;
    if (name == "browser.cadrell") return 3;
    if (name == "browser.titles") return 4;
    return -1;
}

std::optional<bool> panelsChecked(const QuorApp& app, const std::string& name) {
    const MenuWindowState& m = app.menus;
    if (name == "library") return m.libraryShown && m.librarySegment == 0;
    if (const int segment = browserSegment(name); segment > 0) return m.libraryShown && m.librarySegment == segment;
    if (name == "view.inspector") return m.inspectorShown;
    if (name == "view.inspector-tall") return inspectorPrefs().tall;
    if (startsWith(name, "tag.color=")) return name.substr(10) == app.controls.tagColour;
    if (startsWith(name, "beatgrid.division=")) return std::nullopt;
    if (startsWith(name, "beatgrid.")) return name.substr(9) == beatGridMode(app);
    return std::nullopt;
}

std::optional<bool> clipSettingsEnabled(const QuorApp& app, const std::string& name) {
    if (name != "key:alt+cmd+c" && name != "key:alt+cmd+v") return std::nullopt;
    return app.clipSettingsCommandOn(name);
}

// Add a family's rules here, with their bodies in the family's own file.
std::optional<bool> extractStillEnabled(const QuorApp& app, const std::string& name) {
    if (name != "clip.extractStill") return std::nullopt;
    return app.canExtractStill();
}

std::optional<bool> exportSelectedEnabled(const QuorApp& app, const std::string& name) {
    if (name != "export.selected") return std::nullopt;
    return canExportSelected(app);
}

std::vector<MenuStateRule> listedRules() {
    return {
        {"panels and tag colour", nullptr, &panelsChecked},
        {"clip settings", &clipSettingsEnabled, nullptr},
        {"beat edits", &beatEditEnabled, nullptr},
        {"beat analysis", &beatAnalysisEnabled, nullptr},
        {"beat grid division", &beatDivisionEnabled, &beatDivisionChecked},
        {"retime", &retimeEnabled, nullptr},
        {"extract still", &extractStillEnabled, nullptr},
        {"export selected", &exportSelectedEnabled, nullptr},
    };
}

}  // namespace

const std::vector<MenuStateRule>& menuStateRules() {
    static const std::vector<MenuStateRule> rules = listedRules();
    return rules;
}

}  // namespace quor
