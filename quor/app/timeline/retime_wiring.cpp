// The window's side of clip retime: its slots, the menu check of the Retime
// entries and keys, and the Custom Speed panel drawn over the window.
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/app/timeline/retime_rules.h"

namespace quor {

namespace {

using dravkit::ui::theme;

constexpr int kRetimeFieldFocus = 11;

std::uint32_t durationFieldId() { return dravkit::ui::widgetId("retime.duration"); }

}  // namespace

std::optional<bool> retimeEnabled(const QuorApp& app, const std::string& name) {
    if (name.rfind("retime.", 0) == 0 || name == "key:shift+n" || name == "key:ctrl+alt+r")
        return !app.retime.retimeTargets().empty();
    if (name == "key:shift+h" || name == "key:shift+b") return !app.retime.clipUnderPlayhead().empty();
    return std::nullopt;
}

void QuorApp::connectRetime() {
    retime.document = &document;
    retime.selection = &timeline.selection;
    retime.playhead = &playhead;
    retime.panelOpen = &controls.customSpeedOpen;
    retime.showMessage = [this](const std::string& text, int kind) { showMessage(text, kind); };
    retime.fieldEditing = [this] { return controls.focusedField != 0; };
    views.retimeCommand = [this](const std::string& name, const std::string& via) {
        return retime.retimeCommand(name, via);
    };
    // Panel 1 is Custom Speed; the others stay with whoever answered them.
    views.closePanel = [this, others = views.closePanel](int panel, bool apply, const std::string& how) {
        if (panel == 1) return closeRetimePanel(apply, how);
        return others ? others(panel, apply, how) : std::string();
    };
    scriptedCallees.retime = [this](const std::string& option) { return retime.applyRetimeOption(option); };
}

std::string QuorApp::closeRetimePanel(bool apply, const std::string& how) {
    if (ui && ui->focusedId == durationFieldId()) ui->focusedId = 0;
    if (controls.focusedField == kRetimeFieldFocus) controls.focusedField = 0;
    return retime.closeRetimeDialog(apply, how);
}

void QuorApp::drawRetimeDialog(const Rect& window) {
    RetimeDialog& d = retime.dialog;
    if (!d.open || !ui) return;
    const float x0 = std::round(window.x + window.w / 2 - 170), y0 = std::round(window.y + window.h / 2 - 104);
    NVGcontext* const v = ui->vg;
    const int left = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE, right = NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE;
    if (v) {
        nvgBeginPath(v);
        nvgRect(v, window.x, window.y, window.w, window.h);
        nvgFillColor(v, nvgRGBA(0, 0, 0, 110));
        nvgFill(v);
        nvgBeginPath(v);
        nvgRoundedRect(v, x0, y0, 340, 208, 8);
        nvgFillColor(v, theme()[1]);
        nvgFill(v);
        nvgStrokeWidth(v, 1);
        nvgStrokeColor(v, theme()[2]);
        nvgStroke(v);
    }
    ui->setFont("sans-bold");
    ui->text(x0 + 16, y0 + 22, "CUSTOM SPEED", theme()[7], 11, left);
    ui->setFont("sans");
    const std::string who =
        d.clips.size() == 1 ? d.clips.front() : dravkit::formatString("%zu clips", d.clips.size());
    ui->literalText(x0 + 324, y0 + 22, who, theme()[8], 11, right);
    ui->text(x0 + 16, y0 + 52, "Speed", theme()[7], 13, left);
    ui->literalText(x0 + 198, y0 + 52, "%", theme()[8], 11, left);
    ui->text(x0 + 16, y0 + 82, "Duration", theme()[7], 13, left);
    ui->text(x0 + 16, y0 + 136,
             d.keepPitch ? "The sound time-stretched, its pitch kept" : "The sound resampled: its pitch follows the speed",
             theme()[8], 11, left);

    double percent = d.percent;
    if (ui->scrubFieldById(dravkit::ui::widgetId("retime.speed"), Rect{x0 + 110, y0 + 42, 80, 20}, &percent, 5, 2000,
                           1, true, 1))
        retime.setDialogPercent(percent);
    std::string typed = d.durationText;
    if (ui->textField(durationFieldId(), Rect{x0 + 110, y0 + 72, 110, 20}, typed, true, 32, false) &&
        typed != d.durationText)
        retime.setDialogDuration(typed);
    if (ui->focusedId == durationFieldId()) controls.focusedField = kRetimeFieldFocus;
    else if (controls.focusedField == kRetimeFieldFocus) controls.focusedField = 0;

    if (ui->buttonAt(dravkit::ui::widgetId("retime.reverse"), Rect{x0 + 110, y0 + 101, 100, 22}, "Reverse", true,
                     d.reverse))
        d.reverse = !d.reverse;
    if (ui->buttonAt(dravkit::ui::widgetId("retime.pitch"), Rect{x0 + 218, y0 + 101, 100, 22}, "Keep Pitch", true,
                     d.keepPitch))
        d.keepPitch = !d.keepPitch;
    if (ui->buttonAt(dravkit::ui::widgetId("retime.cancel"), Rect{x0 + 144, y0 + 172, 84, 24}, "Cancel"))
        deferredActions.push_back([this] { closeRetimePanel(false, "Cancel"); });
    if (ui->buttonAt(dravkit::ui::widgetId("retime.done"), Rect{x0 + 240, y0 + 172, 84, 24}, "Retime"))
        deferredActions.push_back([this] { closeRetimePanel(true, "Retime"); });
}

}  // namespace quor
