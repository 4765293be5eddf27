// The window's Copy Settings and Paste Settings commands, their enabled
// state and the scripted "--menu paste-settings".
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/paths.h"
#include "quor/anim/describe.h"
#include "quor/app/quor_app.h"
#include "quor/edit/clipboard.h"
#include "quor/inspector/paste_settings.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

std::string projectFolderOf(const Document& document) {
    return ds::folderOf(document.filePath.empty() ? document.sourcePath : document.filePath);
}

double fpsOf(const ds::Sequence& sequence) {
    const double fps = sequence.rate.den > 0 ? double(sequence.rate.num) / double(sequence.rate.den) : 25.0;
    return fps > 0 ? fps : 25.0;
}

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

std::string heldGroupsText(const ClipSettings& s) {
    std::string out;
    for (int g = 0; g < kClipSettingsGroups; ++g)
        if (s.groups[g]) out += (out.empty() ? "" : "; ") + std::string(clipSettingsGroupName(g)) + " " + s.describe(g);
    return out;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

ClipMedia QuorApp::clipMedia() const {
    ClipMedia media;
    media.path = [this](const ds::Item& item) { return itemMediaPath(item); };
    media.isVideo = [this](const std::string& path) {
        return editServices.mediaKind && !path.empty() && editServices.mediaKind(path) == MediaKind::video;
    };
    return media;
}

bool QuorApp::clipSettingsCommandOn(const std::string& command) const {
    if (selectedClips(document.live, timeline.selection).empty()) return false;
    if (command == "key:alt+cmd+c") return true;
    return hasProcessClipSettings() || hasClipSettings(usesPrivatePasteboard());
}

std::string QuorApp::copySettings(const std::string& via) {
    CopiedFrom copied;
    if (!copyClipSettings(document.live, timeline.selection, clipMedia(), projectFolderOf(document), copied)) {
        showMessage("Copy Settings: select a clip first", 1);
        dravkit::logMessage("settings", "Copy Settings (%s): no clip selected", via.c_str());
        return "no clip selected";
    }
    const ClipSettings& s = copied.settings;
    setProcessClipSettings(s);
    const bool automationBoard = usesPrivatePasteboard();
    const std::string text = s.toText();
    writeClipSettingsText(text, automationBoard);
    const std::string soundNote =
        !copied.pictureId.empty() && !copied.soundId.empty() ? " and its sound " + copied.soundId : std::string();
    dravkit::logMessage("settings",
                        "Copy Settings (%s): from %s \"%s\"%s: %s; on the pasteboard as %s%s, %zu bytes (Clip > Paste "
                        "Settings: %s)",
                        via.c_str(), copied.namedId.c_str(), s.from.c_str(), soundNote.c_str(),
                        heldGroupsText(s).c_str(), clipSettingsFormat().c_str(),
                        automationBoard ? " (the automation's pasteboard)" : "", text.size(),
                        clipSettingsCommandOn("key:alt+cmd+v") ? "on" : "off");
    showMessage("Settings copied from " + s.from + " (Paste Settings: Ctrl+Alt+V)", 0);
    return "settings copied from " + s.from;
}

std::string QuorApp::pasteSettings(const ClipSettings& settings, const std::array<bool, 5>& choices,
                                   const std::string& origin, const std::string& via) {
    std::array<bool, 5> chosen{};
    std::string groupsText;
    for (int g = 0; g < kClipSettingsGroups; ++g) {
        chosen[g] = choices[g] && settings.groups[g];
        if (chosen[g]) groupsText += (groupsText.empty() ? "" : ", ") + std::string(clipSettingsGroupName(g));
    }
    if (groupsText.empty()) {
        dravkit::logMessage("settings", "Paste Settings (%s): no group chosen that was copied", via.c_str());
        return "no group to paste";
    }
    const PasteTargets targets = pasteTargets(document.live, timeline.selection, controls.keepPairs, clipMedia(), true);
    const std::string targetText = describePasteTargets(targets);
    if (targets.pictures.empty() && targets.sounds.empty()) {
        showMessage("Paste Settings: " + targetText, 1);
        dravkit::logMessage("settings", "Paste Settings (%s): %s", via.c_str(), targetText.c_str());
        return targetText;
    }
    const bool anyPicture = chosen[kTransform] || chosen[kColor] || chosen[kFx];
    std::vector<std::string> details;
    if (anyPicture) details.push_back("pictures " + joinOrNone(targets.pictures));
    if (chosen[kSound])
        details.push_back("sounds " + joinOrNone(targets.sounds) +
                          (targets.paired ? dravkit::formatString(" (%zu paired: Keep pairs)", targets.paired) : ""));
    if (chosen[kStabilization])
        details.push_back("the stabilization (" + settings.describe(kStabilization) + ") of " +
                          joinOrNone(targets.sourceNames));
    std::string detail;
    for (const std::string& part : details) detail += (detail.empty() ? "" : "; ") + part;
    const std::string groupsLine =
        groupsText + (chosen[kTransform] ? " (Transform: " + settings.describe(kTransform) + ")" : "");

    const double fps = fpsOf(document.live);
    const std::string folder = projectFolderOf(document);
    ds::Sequence trial = document.live;
    if (!applyClipSettings(targets, anyPicture, chosen, settings, fps, folder, trial)) {
        showMessage("Paste Settings: the clips have these settings already", 0);
        dravkit::logMessage("settings", "Paste Settings (%s): %s of \"%s\" (%s) onto %s: nothing changes, no undo step",
                            via.c_str(), groupsLine.c_str(), settings.from.c_str(), origin.c_str(), detail.c_str());
        return "nothing changes";
    }
    document.commitStep("Paste Settings", [&](ds::Sequence& sequence) {
        applyClipSettings(targets, anyPicture, chosen, settings, fps, folder, sequence);
    });
    const std::string lockedNote =
        targets.locked ? dravkit::formatString("; %d on locked tracks left as they are", targets.locked) : "";
    dravkit::logMessage("settings", "Paste Settings (%s): %s of \"%s\" (%s) onto %s%s: one undo step \"%s\"",
                        via.c_str(), groupsLine.c_str(), settings.from.c_str(), origin.c_str(), detail.c_str(),
                        lockedNote.c_str(), document.lastStepLabel().c_str());
    if (chosen[kTransform] && !settings.opacityKeys.empty())
        for (const std::string& id : targets.pictures)
            if (const ds::Item* item = document.live.findItem(id))
                dravkit::logMessage("settings", "%s (Paste Settings)",
                                    keyframesSummary(document.live, *item, ds::AnimParam::opacity).c_str());
    std::string counts;
    if (anyPicture || chosen[kStabilization])
        counts = dravkit::formatString("%zu picture%s", targets.pictures.size(), plural(targets.pictures.size()).c_str());
    if (chosen[kSound])
        counts += (counts.empty() ? "" : " and ") +
                  dravkit::formatString("%zu sound%s", targets.sounds.size(), plural(targets.sounds.size()).c_str());
    showMessage("Settings pasted (" + groupsText + ") onto " + counts, 0);
    return groupsText + " pasted onto " + counts;
}

bool QuorApp::menuPasteSettings() {
    const std::string via = "--menu paste-settings";
    ClipSettings settings;
    std::string origin;
    const bool read = readCopiedSettings(usesPrivatePasteboard(), settings, origin);
    if (!clipSettingsCommandOn("key:alt+cmd+v"))
        return failStep("--menu paste-settings: Clip > Paste Settings is off: " +
                        std::string(read ? "no clip selected (--select)"
                                         : "nothing copied (Copy Settings first, Ctrl+Alt+C)"));
    if (options.menuChoose.empty()) {
        const std::string text = openPasteSettings(via);
        dravkit::logMessage("menu", "Clip > Paste Settings: %s", text.c_str());
        if (!controls.pasteSettingsOpen) progress.errorFlag = true;
        return controls.pasteSettingsOpen;
    }
    if (!read) return failStep("--menu paste-settings: nothing copied (Copy Settings first, Ctrl+Alt+C)");
    std::array<bool, 5> choices{};
    std::string names;
    for (const std::string& value : options.menuChoose) {
        std::size_t start = 0;
        while (start <= value.size()) {
            const std::size_t comma = std::min(value.find(',', start), value.size());
            const std::string piece = trimmed(value.substr(start, comma - start));
            start = comma + 1;
            if (piece.empty()) continue;
            int group = -1;
            if (!clipSettingsGroupOf(piece, group))
                return failStep("--menu-choose " + piece +
                                ": no such group (Transform, Color, FX, Sound, Stabilization)");
            if (!settings.groups[group])
                return failStep(dravkit::formatString("--menu-choose %s: not in the settings copied (from \"%s\")",
                                                      piece.c_str(), settings.from.c_str()));
            choices[group] = true;
            names += (names.empty() ? "" : ", ") + std::string(clipSettingsGroupName(group));
        }
    }
    dravkit::logMessage("menu", "Clip > Paste Settings: %s chosen (--menu-choose), without the panel", names.c_str());
    pasteSettings(settings, choices, origin, via);
    return true;
}

}  // namespace quor
