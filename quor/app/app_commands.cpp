#include "quor/app/app_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dravkit/log.h"
#include "dravkit/ui/key_event.h"
#include "quor/edit/commands/families.h"
#include "quor/app/panel_commands.h"
#include "quor/app/quor_app.h"
#include "quor/app/window_commands.h"
#include "quor/beats/analyse_beats.h"
#include "quor/beats/beat_edits.h"

namespace quor {

namespace {

// Add a family here, with its handler in a file of its own.
std::vector<CommandFamily> listedFamilies() {
    return {
        {CommandStep::Timelines, "timelines", &timelineCommand},
        {CommandStep::ExportTemplate, "template", &templateCommand},
        {CommandStep::Tools, "tools", &toolCommand},
        {CommandStep::Tracks, "tracks", &trackCommand},
        {CommandStep::Retime, "retime", &retimeFamily},
        {CommandStep::Scopes, "scopes", &scopeCommand},
        {CommandStep::TrimPreview, "trim preview", &trimPreviewCommand},
        {CommandStep::Keys, "key chords", &keyChordCommand},
        {CommandStep::EditsAndPoints, "source edits and marks", &sourceEditCommand},
        {CommandStep::Modes, "modes", &modeCommand},
        {CommandStep::MarksTagsGroups, "marks and tags", &markTagCommand},
        {CommandStep::Zoom, "zoom", &zoomCommand},
        {CommandStep::Viewer, "viewer and playback", &viewerCommand},
        {CommandStep::ClipAdds, "clip adds", &clipAddCommand},
        {CommandStep::ClipActions, "clip actions", &clipActionCommand},
        {CommandStep::MarksTagsGroups, "groups", &groupCommand},
        {CommandStep::ClipAdds, "compound clips", &compoundCommand},
        {CommandStep::Timelines, "duplicate timeline", &duplicateTimelineCommands},
        {CommandStep::Tracks, "gaps and marks", &gapsAndMarksCommands},
        {CommandStep::Retime, "change duration", &changeDurationCommand},
        {CommandStep::ClipAdds, "new clips", &newClipCommands},
        {CommandStep::ClipActions, "clip actions", &clipActionCommands},
        {CommandStep::CadrellCutTo, "cut to", &cadrellCutToCommand},
        {CommandStep::ExportTemplate, "export movie", &exportMovieCommand},
        {CommandStep::Music, "beat edits", &beatEditCommand},
        {CommandStep::Music, "beat analysis", &beatAnalysisCommand},
        {CommandStep::BeatGrid, "beat grid", &beatGridCommand},
        {CommandStep::MovieCadrell, "cadrell settings", &inspectorCommands},
        {CommandStep::Panels, "panels and files", &panelCommand},
    };
}

}  // namespace

const std::vector<CommandFamily>& commandFamilies() {
    static const std::vector<CommandFamily> families = [] {
        auto list = listedFamilies();
        std::stable_sort(list.begin(), list.end(),
                         [](const CommandFamily& a, const CommandFamily& b) { return a.step < b.step; });
        return list;
    }();
    return families;
}

bool startsWith(const std::string& name, const char* head) {
    return name.compare(0, std::strlen(head), head) == 0;
}

std::string QuorApp::command(const std::string& name, const std::string& via, double value, float x, float y) {
    const CommandCall call{name, via, value, x, y};
    for (const CommandFamily& family : commandFamilies())
        if (std::optional<std::string> answer = family.run(*this, call)) return *answer;
    return {};
}

std::string QuorApp::filePanel(int number, const std::string& option) {
    if (options.scripted()) {
        std::string text = "a file panel: not in a scripted run";
        if (!option.empty()) text += " (" + option + ")";
        return text;
    }
    deferredPanel = number;
    return {};
}

std::optional<std::string> keyChordCommand(QuorApp& app, const CommandCall& call) {
    if (!startsWith(call.name, "key:")) return std::nullopt;
    const std::string chord = call.name.substr(4);
    dravkit::ui::KeyEvent key;
    if (!parseKeyChord(chord, key)) return "no such key: " + chord;
    return app.runKeyChord(key, chord);
}

std::string QuorApp::runKeyChord(const dravkit::ui::KeyEvent& key, const std::string& chord) {
    if (keyDispatch) return keyDispatch(key, chord);
    const std::string text = keyDown(key);
    dravkit::logMessage("keys", "%s (%s): %s", keyChordText(key).c_str(), chord.c_str(), text.c_str());
    return text;
}

bool parseKeyChord(const std::string& chord, dravkit::ui::KeyEvent& out) {
    using namespace dravkit::ui;
    KeyEvent key;
    std::string rest = chord;
    for (;;) {
        const std::size_t plus = rest.find('+');
        if (rest.size() <= 1 || plus == std::string::npos || plus == 0) break;
        const std::string word = rest.substr(0, plus);
        if (word == "cmd" || word == "command" || word == "super") key.modifiers |= kModCmd;
        else if (word == "shift") key.modifiers |= kModShift;
        else if (word == "alt" || word == "option" || word == "opt") key.modifiers |= kModOption;
        else if (word == "ctrl" || word == "control") key.modifiers |= kModControl;
        else return false;
        rest = rest.substr(plus + 1);
    }
    if (rest.size() == 1) {
        const char c = rest[0];
        if (c >= 'a' && c <= 'z') {
            key.key = c - 'a' + 'A';
        } else if ((c >= '0' && c <= '9') || (c != 0 && std::strchr("=-/;',.[]\\`", c))) {
            key.key = c;
        } else {
            return false;
        }
        key.character = c;
        out = key;
        return true;
    }
    struct Named {
        const char* name;
        int code;
        char character;
    };
    static const Named named[] = {
        {"left", 263, 0},      {"right", 262, 0},      {"up", 265, 0},         {"down", 264, 0},
        {"home", 268, 0},      {"end", 269, 0},        {"space", 32, ' '},     {"esc", 256, 0},
        {"escape", 256, 0},    {"enter", 257, 0},      {"return", 257, 0},     {"tab", 258, 0},
        {"delete", 261, 0},    {"backspace", 259, 0},  {"pageup", 266, 0},     {"pagedown", 267, 0},
        {"comma", 44, ','},    {"period", 46, '.'},    {"semicolon", 59, ';'}, {"apostrophe", 39, '\''},
        {"slash", 47, '/'},    {"backslash", 92, '\\'}, {"lbracket", 91, '['}, {"rbracket", 93, ']'},
    };
    for (const Named& n : named) {
        if (rest == n.name) {
            key.key = n.code;
            key.character = n.character;
            out = key;
            return true;
        }
    }
    if (rest.size() >= 2 && rest.size() <= 3 && rest[0] == 'f' && rest[1] != '0' &&
        std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int n = std::atoi(rest.c_str() + 1);
        if (n >= 1 && n <= 12) {
            key.key = 289 + n;
            out = key;
            return true;
        }
    }
    return false;
}

std::string byteSizeText(double bytes) {
    constexpr double kMb = 1048576.0, kGb = 1073741824.0;
    if (bytes >= kGb) return dravkit::formatString("%.2f GB", bytes / kGb);
    if (bytes >= kMb) return dravkit::formatString("%.1f MB", bytes / kMb);
    return dravkit::formatString("%.0f KB", bytes / 1024.0);
}

long long leadingInteger(const std::string& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        if (n > (9223372036854775807LL - 9) / 10) break;  // stays in range rather than wrapping
        n = n * 10 + (value[i] - '0');
    }
    return negative ? -n : n;
}

double leadingReal(const std::string& value) {
    // strtod reads the leading number; hexadecimal and infinities are not numbers here.
    std::size_t i = 0;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    std::size_t digits = i;
    while (digits < value.size() && (std::isdigit(static_cast<unsigned char>(value[digits])) || value[digits] == '.'))
        ++digits;
    std::string number = value.substr(0, digits);
    if (digits < value.size() && (value[digits] == 'e' || value[digits] == 'E')) {
        std::size_t e = digits + 1;
        if (e < value.size() && (value[e] == '+' || value[e] == '-')) ++e;
        std::size_t end = e;
        while (end < value.size() && std::isdigit(static_cast<unsigned char>(value[end]))) ++end;
        if (end > e) number = value.substr(0, end);
    }
    const double v = std::strtod(number.c_str(), nullptr);
    return std::isfinite(v) ? v : 0;
}

}  // namespace quor
