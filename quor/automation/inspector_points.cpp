// Inspector and palette names of scripted points.
#include "quor/automation/inspector_points.h"

#include <cmath>
#include <cstdlib>

#include "dravkit/log.h"
#include "quor/anim/blend_modes.h"

namespace quor {

namespace {

bool startsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

// A trailing "+N" or "-N" (not at the name's start) is an x offset in points:
// answers it and cuts it off the name; 0 when there is none.
double takeOffset(std::string& name) {
    const std::size_t sign = name.find_last_of("+-");
    if (sign == std::string::npos || sign == 0) return 0;
    const std::string tail = name.substr(sign);
    char* end = nullptr;
    const double v = std::strtod(tail.c_str(), &end);
    if (end != tail.c_str() + tail.size() || !std::isfinite(v)) return 0;
    name.resize(sign);
    return v;
}

void noteOnce(bool& flag, const std::string& line) {
    if (flag) return;
    flag = true;
    dravkit::logMessage("inspector", "%s", line.c_str());
}

const InspectorPointContext::Control* drawn(const InspectorPointContext& c, const std::string& name) {
    return c.control ? c.control(name) : nullptr;
}

// The names of controls that moved, taken to their new places in order.
std::string movedName(InspectorPointContext& c, std::string name) {
    MovedNameNotes& notes = *c.notes;
    if (const auto* page2 = drawn(c, "clip.page2")) {
        const std::string before = name;
        if (name == "clip.page2#1" && page2->cells == 1) name = "clip.page#1";
        else if (name == "clip.page2#2" && page2->cells == 2) name = "clip.page2#1";
        if (name != before)
            noteOnce(notes.stabilization,
                     before + ": the Stabilization page is gone, its block at the bottom of Transform: " +
                         (name == "clip.page#1" ? "Transform" : "Generate, the row's second cell now"));
    }
    if (!drawn(c, "clip.page")) {
        static const std::map<std::string, std::string> kClipPages = {{"clip.page#0", "clipblock#0"},
                                                                      {"clip.page#1", "clip.pages#0"},
                                                                      {"clip.page#2", "clip.pages#1"},
                                                                      {"clip.page2#0", "clip.pages#2"},
                                                                      {"clip.page2#1", "clip.pages2#0"}};
        if (const auto it = kClipPages.find(name); it != kClipPages.end()) name = it->second;
    }
    if (startsWith(name, "track.blend#") || startsWith(name, "track.blend2#") || startsWith(name, "group.blend#")) {
        const std::string mode = name.substr(name.find('#') + 1);
        int index = -1;
        if (mode.empty() || (mode[0] >= '0' && mode[0] <= '9') || !parseBlendMode(mode, index))
            index = int(std::strtol(mode.c_str(), nullptr, 10)) + (startsWith(name, "track.blend2#") ? 3 : 0);
        if (index >= 0 && index <= 5) {
            c.blendChoice = index;
            name = name.substr(0, name.find('.')) + ".blend#" + std::to_string(index);
        }
    }
    if (drawn(c, "clipblock") && (name == "sound.page#0" || name == "sound.page#1")) {
        const bool edit = name == "sound.page#0";
        noteOnce(notes.soundPages, name + ": the Sound section's Edit | Audio pages are gone: " +
                                       (edit ? "the Clip cell (its Edit page)" : "the Sound cell (its Audio page)"));
        name = edit ? "clipblock#0" : "clipblock#2";
    }
    if (drawn(c, "timeline.page") && startsWith(name, "proxies#")) {
        noteOnce(notes.proxies, name +
                                    ": the Proxies row is gone (the proxies at the timeline's frame): the Timeline "
                                    "block's Video page cell, nothing changed");
        name = "timeline.page#0";
    }
    if (drawn(c, "timeline.page") && startsWith(name, "master.page#")) {
        const std::string to = name == "master.page#1" ? "timeline.page#1" : "timeline.page#0";
        noteOnce(notes.masterPages,
                 name + ": the MASTER block's own Video | Audio is gone (it follows the Timeline block's page): " + to);
        name = to;
    }
    const auto* trackPage = drawn(c, "track.page");
    if (trackPage && trackPage->cells == 2 && name == "track.page#2") {
        noteOnce(notes.trackFx, "track.page#2: a track's FX page is gone, its effects its Video page's VIDEO EFFECTS: Video");
        name = "track.page#0";
    }
    return name;
}

}  // namespace

MovedNameNotes& processMovedNameNotes() {
    static MovedNameNotes notes;
    return notes;
}

bool palettePoint(InspectorPointContext& c, const std::string& text, float& x, float& y, std::string& reason) {
    std::string name = text;
    const double offset = takeOffset(name);
    std::string key;
    if (c.palettes && c.palettes->controlPoint(name, x, y, key)) {
        x += float(offset);
        c.window = key;
        return true;
    }
    // The plug-in row whose prefix is the longest that leads the name.
    const std::string* paletteKey = nullptr;
    std::size_t longest = 0;
    for (const auto& [prefix, rowKey] : c.pluginRows)
        if (prefix.size() >= longest && name.size() > prefix.size() && startsWith(name, prefix.c_str()) &&
            name[prefix.size()] == '.') {
            longest = prefix.size();
            paletteKey = &rowKey;
        }
    if (!paletteKey) {
        reason = "no inspector control " + name +
                 " (a plugin's parameter: its palette's, the plugin's row not drawn in the inspector)";
        return false;
    }
    if (!c.palettes) {
        reason = name + ": no effect palettes in this build";
        return false;
    }
    if (!c.palettes->isOpen(*paletteKey)) {
        const std::string refusal = c.palettes->open(*paletteKey, "a scripted point in it");
        if (!refusal.empty()) {
            reason = name + ": " + refusal;
            return false;
        }
    }
    c.waiting = true;
    reason = name + ": waiting for its palette's picture (" + c.palettes->titleOf(*paletteKey) + ")";
    return false;
}

bool inspectorPoint(InspectorPointContext& c, const std::string& text, float& x, float& y, std::string& reason) {
    std::string name = movedName(c, text);
    // A name the inspector recorded in full keeps its sign and number.
    const double offset = drawn(c, name) ? 0 : takeOffset(name);
    const std::size_t hash = name.find('#');
    const long cell = hash == std::string::npos ? 0 : std::strtol(name.c_str() + hash + 1, nullptr, 10);
    const std::string controlName = name.substr(0, hash);
    const InspectorPointContext::Control* control = drawn(c, controlName);
    if (!control && hash == std::string::npos && (startsWith(name, "nfx.") || startsWith(name, "afx."))) {
        const std::string inPalette = offset != 0 ? name + dravkit::formatString("%+g", offset) : name;
        const bool ok = palettePoint(c, inPalette, x, y, reason);
        if (ok)
            noteOnce(c.notes->pluginParameters, "inspector:" + inPalette +
                                                    ": a plugin's parameters are in its palette alone: palette:" +
                                                    inPalette + " there");
        return ok;
    }
    if (!control || cell < 0 || cell >= control->cells) {
        reason = "no inspector control " + name;
        return false;
    }
    const dravkit::ui::Rect& r = control->rect;
    const std::vector<float>* edges = c.edges ? c.edges(controlName) : nullptr;
    if (edges && edges->size() == std::size_t(control->cells) + 1)
        x = ((*edges)[std::size_t(cell)] + (*edges)[std::size_t(cell) + 1]) / 2;
    else
        x = r.x + (float(cell) + 0.5f) * r.w / float(control->cells);
    y = r.y + r.h / 2;
    x += float(offset);
    return true;
}

}  // namespace quor
