// The last scripted step: "--menu" opens a menu of the window as a hand
// would, or runs what a menu would run, and "--menu-choose" picks its items
// by label path; a ">SUB" ending leaves that submenu shown for a picture.
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "quor/app/quor_app.h"
#include "quor/viewer/sequence_viewer_app.h"

namespace quor {

namespace {

bool startsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

// The forms whose name ends at the first ">", the rest naming a submenu.
bool splitsAtSubmenu(const std::string& value) {
    for (const char* p : {"header:", "item:", "library:", "library-group:", "pattern:", "bar:"})
        if (startsWith(value, p)) return true;
    return false;
}

}  // namespace

dravkit::ui::PopupMenu& QuorApp::popupMenu() {
    if (!menus.window) menus.window = std::make_shared<dravkit::ui::PopupMenu>();
    return *menus.window;
}

void QuorApp::chooseInMenu(const std::function<bool()>& opener, const std::vector<std::string>& choices) {
    dravkit::ui::PopupMenu& popup = popupMenu();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The previous choice closed the menu.
        if (i > 0) opener();
        std::string labels;
        const int id = popup.isOpen
                           ? dravkit::ui::findMenuCommand(dravkit::ui::Menu{popup.title, popup.items}, choices[i], &labels)
                           : 0;
        popup.isOpen = false;
        if (id <= 0) {
            failStep("--menu-choose " + choices[i] + ": no enabled item of the menu");
            continue;
        }
        dravkit::logMessage("menu", "chose %s (--menu-choose)", labels.c_str());
        menuItemChosen(id);
    }
}

void QuorApp::showScriptedSubmenu(const std::string& value, const std::function<bool()>& opener) {
    const std::size_t gt = value.find('>');
    if (gt == std::string::npos) return;
    const std::string sub = value.substr(gt + 1);
    if (!options.menuChoose.empty() && !opener()) {
        failStep("--menu " + value + ": its menu not opened again after --menu-choose");
        return;
    }
    dravkit::ui::PopupMenu& popup = popupMenu();
    if (!popup.isOpen) {
        failStep("--menu " + value + ": no menu open in the window");
        return;
    }
    const int index = dravkit::ui::findMenuItem(popup.items, sub);
    if (index < 0) {
        failStep("--menu " + value + ": no item holds \"" + sub + "\" in " +
                 dravkit::ui::describeMenu({popup.title, popup.items}));
        return;
    }
    const dravkit::ui::MenuItem& item = popup.items[std::size_t(index)];
    if (item.submenu.empty() || !item.enabled) {
        failStep("--menu " + value + ": " + item.label + " " +
                 (item.submenu.empty() ? "has no submenu" : "is off: its submenu does not open"));
        return;
    }
    popup.requestedSubmenu = index;
    dravkit::logMessage("menu", "%s",
                        dravkit::ui::describeMenu({popup.title + " > " + item.label, item.submenu}).c_str());
}

void QuorApp::scriptedMenuStep() {
    const std::string& value = options.menu;
    if (value.empty()) return;
    const std::vector<std::string>& choices = options.menuChoose;
    const std::string first = choices.empty() ? std::string() : choices.front();
    const bool split = splitsAtSubmenu(value);
    if (!split && value.find('>') != std::string::npos) {
        menuBarPathStep(value);
        return;
    }
    const std::string name = split ? value.substr(0, value.find('>')) : value;
    const auto judged = [&](const std::string& line, bool done) {
        dravkit::logMessage("menu", "%s", line.c_str());
        if (!done) progress.errorFlag = true;
    };

    if (name == "tag-colour" || name == "mark-colour") {
        const bool tag = name == "tag-colour";
        const std::string text = command((tag ? "tag.color=" : "mark.color=") + first, "--menu " + name);
        judged(dravkit::formatString("%s > %s (--menu-choose): %s", tag ? "Tag colour" : "Mark colour", first.c_str(),
                                     text.c_str()),
               startsWith(text, tag ? "tag colour " : "marks are blue"));
    } else if (name == "beat-grid" && startsWith(first, "Division>")) {
        const std::string shown = first.substr(9);
        std::string division = shown;
        for (const char* unit : {" Beats", " Beat"}) {
            const std::size_t n = std::char_traits<char>::length(unit);
            if (division.size() >= n && division.compare(division.size() - n, n, unit) == 0) {
                division.resize(division.size() - n);
                break;
            }
        }
        const std::string text = command("beatgrid.division=" + division, "--menu beat-grid");
        judged(dravkit::formatString("View > Beat Grid > Division > %s (--menu-choose): %s", shown.c_str(),
                                     text.c_str()),
               startsWith(text, "the grid of "));
    } else if (name == "beat-grid") {
        std::string mode = first;
        for (char& ch : mode)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        const std::string text = command("beatgrid." + mode, "--menu beat-grid");
        judged(dravkit::formatString("View > Beat Grid > %s (--menu-choose): %s", mode.c_str(), text.c_str()),
               startsWith(text, "Beat Grid: "));
    } else if (name == "paste-settings") {
        menuPasteSettings();
    } else if (name == "split-at-marks") {
        judged("Clip > Split at Marks (--menu split-at-marks): " + splitAtMarks("--menu split-at-marks"), true);
    } else if (name == "cut-at-beats") {
        if (first != "Downbeats" && first != "Beats") {
            failStep("--menu cut-at-beats: --menu-choose Downbeats or Beats");
        } else if (!scriptedCallees.cutAtBeats) {
            missingCallee("--menu", name);
        } else {
            const std::string text = scriptedCallees.cutAtBeats(first == "Downbeats", "--menu cut-at-beats");
            judged(dravkit::formatString("Clip > Cut at Beats > %s (--menu-choose): %s", first.c_str(), text.c_str()),
                   text.find(" pieces") != std::string::npos);
        }
    } else if (name == "cadrell-settings" || name == "movie-settings") {
        const std::string text = command("movie.settings", "--menu cadrell-settings");
        judged(dravkit::formatString("Clip > Cadrell Settings... (--menu %s): %s", name.c_str(), text.c_str()), true);
    } else if (name == "delete-ripples") {
        const std::string text = command("sequence.deleteRipples", "--menu delete-ripples");
        judged("Timeline > Delete Ripples (--menu delete-ripples): " + text,
               text.find(" delete-ripples ") != std::string::npos);
    } else if (name == "analyse-beats") {
        const std::string text = command("beats.analyse", "--menu analyse-beats");
        judged("Timeline > Analyse Beats (--menu analyse-beats): " + text,
               text.find("sound(s) to analyse") != std::string::npos);
    } else if (name == "transcribe") {
        if (!scriptedCallees.transcribe) {
            missingCallee("--menu", name);
        } else {
            const std::string text = scriptedCallees.transcribe(first, "--menu transcribe");
            judged(dravkit::formatString("Timeline > Transcribe Audio (--menu transcribe%s): %s",
                                         first.empty() ? "" : (", " + first).c_str(), text.c_str()),
                   true);
        }
    } else if (name == "viewer-zoom" || name == "viewer-menu") {
        const bool zoomMenu = name == "viewer-zoom";
        const std::function<bool()> opener = [this, zoomMenu] { return openViewerMenuAtItsButton(*this, zoomMenu); };
        if (!opener()) {
            failStep("--menu " + value + ": no viewer drawn");
            return;
        }
        chooseInMenu(opener, choices);
        showScriptedSubmenu(value, opener);
    } else if (startsWith(name, "bar:") || startsWith(name, "library:") || startsWith(name, "library-group:") ||
               startsWith(name, "library-timeline:") || startsWith(name, "lane:") || startsWith(name, "item:") ||
               startsWith(name, "header:")) {
        prefixMenuStep(value, name);
    } else {
        // The panels' own menus (blend, viewer, library header, pattern lane,
        // effects and palettes) come with those panels.
        missingCallee("--menu", value);
    }
}

void QuorApp::prefixMenuStep(const std::string& value, const std::string& name) {
    const std::size_t colon = name.find(':');
    const std::string prefix = name.substr(0, colon + 1);
    const std::string argument = name.substr(colon + 1);
    const float w = frame.windowWidth, h = frame.windowHeight;
    ScriptedCallees::Opener slot;
    float x = 0.4f * w, y = 0.6f * h;
    if (prefix == "bar:") {
        slot = [this](const std::string& menu, float px, float py) { return openMenuBarMenu(menu, px, py); };
        x = 0.3f * w;
        y = 4;
    } else if (prefix == "library:") {
        slot = scriptedCallees.libraryTileMenu;
        y = 0.4f * h;
    } else if (prefix == "library-group:" || prefix == "library-timeline:") {
        slot = prefix == "library-group:" ? scriptedCallees.libraryGroupMenu : scriptedCallees.libraryTimelineMenu;
        y = 0.3f * h;
    } else if (prefix == "lane:") {
        slot = scriptedCallees.laneMenu;
    } else if (prefix == "item:") {
        slot = scriptedCallees.itemMenu;
    } else {
        slot = scriptedCallees.headerMenu;
    }
    if (!slot) {
        missingCallee("--menu", value);
        return;
    }
    if (prefix == "library:" || prefix == "library-group:" || prefix == "library-timeline:")
        x = regions.library.w > 0 ? regions.library.x + regions.library.w / 2 : 150;
    const std::function<bool()> opener = [slot, argument, x, y] { return slot(argument, x, y); };
    if (!opener()) {
        if (prefix == "bar:")
            failStep("--menu " + value + ": no menu " + argument + " in the menu bar (the native app's)");
        else if (prefix == "header:")
            failStep("--menu " + value + ": no track " + argument);
        else
            failStep("--menu " + value + ": the menu of " + argument + " did not open");
        return;
    }
    chooseInMenu(opener, options.menuChoose);
    showScriptedSubmenu(value, opener);
}

void QuorApp::menuBarPathStep(const std::string& value) {
    std::string label;
    const std::string name = dravkit::findMenuCommand(value, label);
    if (name.empty()) {
        failStep("--menu " + value + ": no such item of the menu bar (the native app's)");
        return;
    }
    if (!commandEnabled(name)) {
        failStep("--menu " + value + ": " + label + " is off now (nothing done)");
        return;
    }
    const std::string source = "--menu " + value;
    const std::string text = name == "clip.add.motion" && !options.menuChoose.empty()
                                 ? addClipOf(dravkit::sequence::ItemKind::lottie, options.menuChoose.front(), source,
                                             false)
                                 : command(name, source);
    dravkit::logMessage("menu", "%s (%s, %s): %s", label.c_str(), source.c_str(), name.c_str(), text.c_str());
    if (startsWith(text, "a file panel") || (startsWith(name, "clip.add.") && startsWith(text, "Add ")) ||
        startsWith(text, "Break Apart Compound Clip:") || startsWith(text, "Extract Still:") ||
        startsWith(text, "Detach Audio:"))
        progress.errorFlag = true;
}

}  // namespace quor
