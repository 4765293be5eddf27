// The Edit Mark panel: a dimmed window with the mark's name, notes and
// duration fields, Remove Mark and Done. It edits the panel's own copy; the
// mark changes only when the panel closes.

#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"

namespace quor {

void QuorApp::drawMarkerDialog(const Rect& window) {
    if (!markerDialog.open || !ui || !vg) return;
    using dravkit::ui::widgetId;
    const NVGcolor label = nvgRGBA(146, 151, 160, 255), dim = nvgRGBA(92, 97, 106, 255);
    const float x = std::round(window.x + window.w * 0.5f - 170), y = std::round(window.y + window.h * 0.5f - 90);
    nvgBeginPath(vg);
    nvgRect(vg, window.x, window.y, window.w, window.h);
    nvgFillColor(vg, nvgRGBA(0, 0, 0, 110));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x, y, 340, 180, 8);
    nvgFillColor(vg, nvgRGBA(30, 33, 38, 255));
    nvgFill(vg);
    nvgStrokeColor(vg, nvgRGBA(44, 48, 55, 255));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);

    const int left = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE, right = NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE;
    ui->setFont("sans-bold");
    ui->text(x + 16, y + 22, "MARK", label, 11, left);
    ui->setFont("sans");
    const dravkit::sequence::Sequence& seq = document.live;
    const std::string owner = markerDialog.itemId.empty() ? std::string("sequence") : markerDialog.itemId;
    ui->literalText(x + 340 - 16, y + 22, owner + "  " + formatTimecode(markerDialog.frame + seq.startTimecode, seq.rate),
                    dim, 11, right);
    const char* const rows[] = {"Name", "Notes", "Duration"};
    for (int i = 0; i < 3; ++i) ui->text(x + 16, y + 50 + 30 * float(i), rows[i], label, 13, left);
    ui->textField(widgetId("marker.name"), {x + 100, y + 40, 224, 20}, markerDialog.name, true, 64, false);
    ui->textField(widgetId("marker.note"), {x + 100, y + 70, 224, 20}, markerDialog.note, true, 200, false);
    double duration = double(markerDialog.duration);
    if (ui->scrubField("marker.duration", {x + 100, y + 100, 80, 20}, &duration, 0, 100000, 0, true))
        markerDialog.duration = std::llrint(duration);
    ui->text(x + 188, y + 110, "frames", dim, 11, left);
    if (ui->buttonAt(widgetId("marker.remove"), {x + 16, y + 144, 120, 24}, "Remove Mark"))
        closeMarkerDialog(false, true);
    else if (ui->buttonAt(widgetId("marker.done"), {x + 244, y + 144, 80, 24}, "Done"))
        closeMarkerDialog(true, false);
}

}  // namespace quor
