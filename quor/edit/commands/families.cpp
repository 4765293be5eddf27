// Command names of the edit commands.

#include "quor/edit/commands/families.h"

#include <cstdlib>

#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"

namespace quor {

using dravkit::sequence::ItemKind;

std::optional<std::string> changeDurationCommand(QuorApp& app, const CommandCall& call) {
    if (call.name != "clip.duration") return std::nullopt;
    return app.openDurationDialog(call.via) ? "the Change Duration panel"
                                            : "Change Duration: no clip selected nor under the playhead";
}

namespace {

// "W" "x" "H", both whole numbers.
bool readFormat(const std::string& text, int& w, int& h) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    auto number = [](const std::string& s, int& out) {
        if (s.size() > 9) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        out = std::atoi(s.c_str());
        return true;
    };
    return number(text.substr(0, x), w) && number(text.substr(x + 1), h);
}

}  // namespace

std::optional<std::string> duplicateTimelineCommands(QuorApp& app, const CommandCall& call) {
    if (call.name == "timeline.duplicate") return app.duplicateTimelineCommand({}, {}, 0, 0, call.via);
    if (!startsWith(call.name, "timeline.duplicate=")) return std::nullopt;
    int w = 0, h = 0;
    if (!readFormat(call.name.substr(19), w, h)) return "timeline.duplicate=WxH: a format, 1080x1920";
    return app.duplicateTimelineCommand({}, {}, w, h, call.via);
}

std::optional<std::string> gapsAndMarksCommands(QuorApp& app, const CommandCall& call) {
    if (call.name == "timeline.closeGaps") return app.closeGaps(call.via, {});
    if (call.name == "clip.splitAtMarks") return app.splitAtMarks(call.via);
    if (call.name != "track.closeGaps") return std::nullopt;
    // The track of track commands: the current track, else that of the first selected item.
    std::string track = app.timeline.currentTrack;
    for (auto it = app.timeline.selection.begin(); track.empty() && it != app.timeline.selection.end(); ++it)
        if (const auto* t = app.document.live.trackOfItem(*it)) track = t->id;
    return app.closeGaps(call.via, track);
}

std::optional<std::string> newClipCommands(QuorApp& app, const CommandCall& call) {
    if (call.name == "clip.add.text") return app.addClipOf(ItemKind::title, {}, call.via, false);
    if (call.name == "clip.add.prompt") return app.addClipOf(ItemKind::generate, {}, call.via, false);
    if (call.name == "clip.new.motion") return app.addClipOf(ItemKind::lottie, {}, call.via, true);
    return std::nullopt;
}

std::optional<std::string> clipActionCommands(QuorApp& app, const CommandCall& call) {
    if (call.name == "clip.detachAudio") return app.attachDetachCommand(call.via);
    if (call.name == "clip.mute") return app.toggleClipMute(call.via);
    if (call.name == "clip.toggle") return app.toggleClipsOn(call.via);
    if (call.name == "mark.or.toggle") return app.markOrToggle(call.via);
    if (call.name == "clip.explode") return app.explodeCadrell(call.via);
    if (call.name == "clip.add.motion") {
        const std::string refusal = app.filePanel(kAnimationFilePanel, "--add-clip motion:PATH");
        return refusal.empty() ? "Add Motion Graphics Clip" : refusal;
    }
    return std::nullopt;
}

std::optional<std::string> cadrellCutToCommand(QuorApp& app, const CommandCall& call) {
    if (!startsWith(call.name, "cadrell.cutto=")) return std::nullopt;
    return app.cutCadrellTo(call.name.substr(14), call.via);
}

}  // namespace quor
