// The Paste Settings panel: one tick row per group of the copied settings,
// where the paste would go, Cancel and Paste; the ticks are remembered per
// pasteboard only after a paste went ahead.
#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/edit/clipboard.h"

namespace quor {

namespace {

constexpr int kEscKey = 256, kReturnKey = 257, kKeypadEnterKey = 335;
const char* const kRowIds[kClipSettingsGroups] = {"paste.transform", "paste.color", "paste.fx", "paste.sound",
                                                  "paste.stabilization"};

bool anyTickHeld(const PasteSettingsPanel& panel) {
    for (int g = 0; g < kClipSettingsGroups; ++g)
        if (panel.ticks[g] && panel.settings.groups[g]) return true;
    return false;
}

bool hasTargets(const PasteTargets& t) { return !t.pictures.empty() || !t.sounds.empty(); }

}  // namespace

std::string QuorApp::openPasteSettings(const std::string& via) {
    const bool automationBoard = usesPrivatePasteboard();
    ClipSettings settings;
    std::string origin;
    if (!readCopiedSettings(automationBoard, settings, origin)) {
        showMessage("Paste Settings: nothing copied (Copy Settings: Ctrl+Alt+C)", 1);
        dravkit::logMessage("settings", "Paste Settings (%s): nothing copied", via.c_str());
        return "nothing copied";
    }
    const PasteTargets targets = pasteTargets(document.live, timeline.selection, controls.keepPairs, clipMedia(), false);
    const std::string targetText = describePasteTargets(targets);
    if (!hasTargets(targets)) {
        showMessage("Paste Settings: " + targetText, 1);
        dravkit::logMessage("settings", "Paste Settings (%s): %s", via.c_str(), targetText.c_str());
        return targetText;
    }
    controls.pasteSettingsOpen = true;
    pastePanel.settings = std::move(settings);
    pastePanel.origin = origin;
    pastePanel.ticks = pasteSettingsTicks(automationBoard);
    std::string rows;
    for (int g = 0; g < kClipSettingsGroups; ++g) {
        rows += (rows.empty() ? "" : ", ") + std::string(clipSettingsGroupName(g)) + " " +
                (pastePanel.settings.groups[g]
                     ? std::string(pastePanel.ticks[g] ? "on" : "off") + " (" + pastePanel.settings.describe(g) + ")"
                     : std::string("(not copied)"));
    }
    dravkit::logMessage("settings", "Paste Settings (%s): the panel, the settings of \"%s\" (%s): %s; %s", via.c_str(),
                        pastePanel.settings.from.c_str(), origin.c_str(), rows.c_str(), targetText.c_str());
    return "the Paste Settings panel";
}

std::string QuorApp::closePasteSettings(bool apply, const std::string& via) {
    if (!controls.pasteSettingsOpen) return {};
    if (!apply) {
        controls.pasteSettingsOpen = false;
        dravkit::logMessage("settings", "Paste Settings cancelled (%s): nothing changes", via.c_str());
        return "Paste Settings cancelled";
    }
    if (!anyTickHeld(pastePanel)) {
        showMessage("Paste Settings: tick a group first", 1);
        return "no group ticked";
    }
    const PasteTargets targets = pasteTargets(document.live, timeline.selection, controls.keepPairs, clipMedia(), false);
    if (!hasTargets(targets)) {
        const std::string text = describePasteTargets(targets);
        showMessage("Paste Settings: " + text, 1);
        return text;
    }
    controls.pasteSettingsOpen = false;
    setPasteSettingsTicks(pastePanel.ticks, usesPrivatePasteboard());
    return pasteSettings(pastePanel.settings, pastePanel.ticks, pastePanel.origin, via);
}

std::string QuorApp::pasteSettingsPanelKey(const dravkit::ui::KeyEvent& key) {
    if (key.key == kEscKey) return closePasteSettings(false, "Esc");
    if (key.key == kReturnKey || key.key == kKeypadEnterKey) return closePasteSettings(true, "Return");
    return "the Paste Settings panel is open (Return: Paste, Esc: Cancel)";
}

void QuorApp::drawPasteSettings(const Rect& r) {
    if (!controls.pasteSettingsOpen) return;
    const PasteTargets targets = pasteTargets(document.live, timeline.selection, controls.keepPairs, clipMedia(), false);
    const bool targetsFound = hasTargets(targets);
    const float w = std::clamp(r.w - 24.0f, 240.0f, 400.0f);
    const float x = std::round(r.x + r.w / 2 - w / 2);
    const float y = std::round(r.y + r.h / 2 - 134);
    const Rect pasteRect{x + w - 104, y + 230, 88, 24};
    const Rect cancelRect{x + w - 200, y + 230, 88, 24};
    for (int g = 0; g < kClipSettingsGroups; ++g) namedRects[kRowIds[g]] = {Rect{x + 10, y + 52 + 28.0f * g - 12, w - 20, 24}, 1};
    namedRects["paste.paste"] = {pasteRect, 1};
    namedRects["paste.cancel"] = {cancelRect, 1};
    if (!ui || !ui->vg) return;
    NVGcontext* vg = ui->vg;

    const dravkit::ui::Theme& theme = dravkit::ui::theme();
    dravkit::ui::fillRoundedRect(vg, r.x, r.y, r.w, r.h, 0, nvgRGBA(0, 0, 0, 110));
    dravkit::ui::fillRoundedRect(vg, x, y, w, 268, 8, theme[0]);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x + 0.5f, y + 0.5f, w - 1, 267, 8);
    nvgStrokeColor(vg, theme[2]);
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);

    ui->setFont("sans-bold");
    nvgTextLetterSpacing(vg, 1);
    ui->text(x + 16, y + 22, "PASTE SETTINGS", theme[6], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    const float titleWidth = ui->textWidth("PASTE SETTINGS", 11);
    nvgTextLetterSpacing(vg, 0);
    ui->setFont("sans");
    const float fromWidth = std::max(0.0f, w - 32 - (titleWidth + 8) - 16);
    ui->text(x + w - 16, y + 22, ui->elide("from " + pastePanel.settings.from, fromWidth, 11), theme[7], 11,
             NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);

    for (int g = 0; g < kClipSettingsGroups; ++g) {
        const float line = y + 52 + 28.0f * g;
        const Rect row{x + 10, line - 12, w - 20, 24};
        const bool held = pastePanel.settings.groups[g];
        const auto hit = ui->interact(dravkit::ui::widgetId(kRowIds[g]), row, held);
        if (hit.clicked && held) {
            pastePanel.ticks[g] = !pastePanel.ticks[g];
            dravkit::logMessage("settings", "the panel: %s %s", clipSettingsGroupName(g),
                                pastePanel.ticks[g] ? "ticked" : "unticked");
        }
        const bool hovered = held && hit.hovered;
        if (hovered) dravkit::ui::fillRoundedRect(vg, row.x, row.y, row.w, row.h, 4, theme[5]);
        const bool ticked = held && pastePanel.ticks[g];
        nvgBeginPath(vg);
        nvgRoundedRect(vg, x + 16.5f, line - 6.5f, 13, 13, 3);
        if (ticked) {
            nvgFillColor(vg, ui->accentColor());
            nvgFill(vg);
            const float ox = x + 16, oy = line - 7;
            nvgBeginPath(vg);
            nvgMoveTo(vg, ox + 3.36f, oy + 7.28f);
            nvgLineTo(vg, ox + 6.02f, oy + 10.08f);
            nvgLineTo(vg, ox + 10.78f, oy + 4.2f);
            nvgLineCap(vg, NVG_ROUND);
            nvgLineJoin(vg, NVG_ROUND);
            nvgStrokeWidth(vg, 1.8f);
            nvgStrokeColor(vg, theme[21]);
            nvgStroke(vg);
        } else {
            nvgFillColor(vg, hovered ? theme[12] : theme[1]);
            nvgFill(vg);
            nvgStrokeWidth(vg, 1);
            nvgStrokeColor(vg, held ? theme[14] : theme[2]);
            nvgStroke(vg);
        }
        ui->text(x + 40, line, clipSettingsGroupName(g), held ? theme[6] : theme[8], 13, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        ui->text(x + 144, line, ui->elide(held ? pastePanel.settings.describe(g) : "not copied", w - 160, 11),
                 held ? theme[7] : theme[8], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    }
    ui->text(x + 16, y + 194, ui->elide(describePasteTargets(targets), w - 32, 11), targetsFound ? theme[7] : theme[24],
             11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    const bool canPaste = anyTickHeld(pastePanel) && targetsFound;
    if (ui->buttonAt(dravkit::ui::widgetId("paste.cancel"), cancelRect, "Cancel", true, false) &&
        controls.pasteSettingsOpen) {
        controls.pasteSettingsOpen = false;
        dravkit::logMessage("settings", "Paste Settings cancelled (%s): nothing changes", "Cancel");
    }
    if (ui->buttonAt(dravkit::ui::widgetId("paste.paste"), pasteRect, "Paste", canPaste, true) &&
        controls.pasteSettingsOpen)
        closePasteSettings(true, "the Paste button");
}

}  // namespace quor
