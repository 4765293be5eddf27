// The sheet over a held window: the question, the wait or the running
// export, drawn last of the window's frame with the frame's input its own.

#include "quor/export/export_sheet.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/export/export_panel_model.h"
#include "quor/export/export_selected.h"

namespace quor {

using dravkit::ui::Rect;
using ll = long long;

namespace {

// The theme's slots the sheet reads.
enum Slot : int {
    kSheet = 1,
    kSheetOutline = 2,
    kBright = 6,
    kSecondary = 7,
    kDim = 8,
    kAccent = 9,
    kInkOnAccent = 10,
    kHoveredBox = 12,
    kBoxOutline = 14,
    kWell = 15,
};
const NVGcolor& colour(int slot) { return dravkit::ui::theme()[slot]; }

constexpr int kLeftMiddle = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;
constexpr int kRightMiddle = NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE;
constexpr int kCentred = NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE;
constexpr int kKeyAnswerNone = -1;

// Halves away from zero, as the sheet's positions round.
float roundPoint(double v) { return float(std::round(v)); }

double rateSeconds(std::int64_t frames, std::int64_t rateNum, std::int64_t rateDen) {
    return double(frames) * double(rateDen) / double(std::max<std::int64_t>(rateNum, 1));
}

void roundedRect(NVGcontext* vg, float x, float y, float w, float h, float r, const NVGcolor& fill) {
    if (!vg) return;
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x, y, w, h, r);
    nvgFillColor(vg, fill);
    nvgFill(vg);
}

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

std::string formatDuration(double seconds) {
    // nearbyint keeps the default rounding: to the nearest, ties to even.
    const double rounded = std::nearbyint(std::max(seconds, 0.0));
    const ll total = std::isfinite(rounded) ? ll(rounded) : 0;
    if (total < 3600) return dravkit::formatString("%lld:%02lld", total / 60, total % 60);
    return dravkit::formatString("%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
}

double exportSpeed(const Exporter::Progress& progress, std::int64_t rateNum, std::int64_t rateDen) {
    if (progress.elapsed <= 0) return 0;
    return rateSeconds(progress.written, rateNum, rateDen) / progress.elapsed;
}

double exportSpeed(const Exporter& exporter, const Exporter::Progress& progress) {
    return exportSpeed(progress, exporter.settings().rateNum, exporter.settings().rateDen);
}

std::string soundProgressText(const Exporter::Progress& progress, std::int64_t rateNum, std::int64_t rateDen) {
    return formatDuration(rateSeconds(progress.written, rateNum, rateDen)) + " of " +
           formatDuration(rateSeconds(progress.total, rateNum, rateDen));
}

std::string soundProgressText(const Exporter& exporter, const Exporter::Progress& progress) {
    return soundProgressText(progress, exporter.settings().rateNum, exporter.settings().rateDen);
}

std::string timeLeftText(const Exporter::Progress& p) {
    if (p.written < 1 || p.elapsed <= 0) return "the time left not known yet";
    const double perSecond = double(p.written) / p.elapsed;
    return "about " + formatDuration(double(p.total - p.written) / perSecond) + " left";
}

std::string exportPercentText(const Exporter::Progress& p) {
    return dravkit::formatString("%d%%", p.total > 0 ? int(p.written * 100 / p.total) : 0);
}

std::string sheetFileText(const QuorApp& app) {
    const bool exporting = app.exportWait.state == ExportWait::none && app.exporter;
    std::string text = fileNameOf(exporting ? app.exporter->settings().path : app.exportWait.pending.path);
    if (const std::size_t after = exportSelectedState(app).queue.size(); after > 0)
        text += dravkit::formatString(" \xC2\xB7 %zu more after it", after);
    const IndividualClipsRun& clips = app.exportCommands.clipsRun;
    if (exporting && clips.total > 0)
        text = dravkit::formatString("clip %zu of %zu: ", clips.total - clips.pending.size(), clips.total) + text;
    if (app.exportCommands.noMusic) text += " \xC2\xB7 then without music";
    return text;
}

SheetLayout sheetLayout(int face, const Rect& r, bool wantsPreview, double aspect) {
    SheetLayout l;
    l.width = std::max(std::min(r.w - 40.0f, 520.0f), 320.0f);
    l.baseHeight = face == SheetLayout::asking ? 150.0f : face == SheetLayout::waiting ? 162.0f : 140.0f;
    if (wantsPreview && face == SheetLayout::exporting) {
        l.boxWidth = std::min(480.0f, l.width - 32);
        l.boxHeight = std::min(r.h - 64 - l.baseHeight - 12, 270.0f);
        float ph = roundPoint(aspect * l.boxWidth), pw = l.boxWidth;
        if (ph > l.boxHeight) {
            ph = std::floor(l.boxHeight);
            pw = roundPoint(ph / std::max(aspect, 0.000001));
        }
        l.previewShown = ph >= 48 && pw >= 16;
        l.previewWidth = pw;
        l.previewHeight = ph;
        l.previewText = l.previewShown ? dravkit::formatString("%.0fx%.0f pt in a %.0fx%.0f box", pw, ph, l.boxWidth,
                                                               l.boxHeight)
                                       : std::string("none");
    }
    l.height = l.baseHeight + (l.previewShown ? l.previewHeight + 12 : 0);
    l.x0 = roundPoint(r.x + r.w / 2 - l.width / 2);
    l.y0 = roundPoint(r.y + std::max((r.h - l.height) * 0.3f, 48.0f));
    if (l.previewShown)
        l.previewRect = {roundPoint(l.x0 + l.width / 2 - l.previewWidth / 2), l.y0 + 42, l.previewWidth,
                         l.previewHeight};
    return l;
}

float sheetButtonWidth(dravkit::ui::Ui& ui, const char* label) { return roundPoint(ui.textWidth(label, 13) + 28); }

void drawProgressBar(dravkit::ui::Ui& ui, const Rect& rect, double fraction) {
    if (!ui.vg) return;
    roundedRect(ui.vg, rect.x, rect.y, rect.w, rect.h, rect.h / 2, colour(kWell));
    if (fraction < 0) return;
    const float w = std::max(float(std::clamp(fraction, 0.0, 1.0)) * rect.w, rect.h);
    roundedRect(ui.vg, rect.x, rect.y, w, rect.h, rect.h / 2, colour(kAccent));
}

void drawCheckBox(dravkit::ui::Ui& ui, const Rect& b, bool checked, bool hovered) {
    NVGcontext* vg = ui.vg;
    if (!vg) return;
    nvgBeginPath(vg);
    nvgRoundedRect(vg, b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1, 3);
    if (checked) {
        nvgFillColor(vg, colour(kAccent));
        nvgFill(vg);
        nvgBeginPath(vg);
        nvgMoveTo(vg, b.x + 0.24f * b.w, b.y + 0.52f * b.h);
        nvgLineTo(vg, b.x + 0.43f * b.w, b.y + 0.72f * b.h);
        nvgLineTo(vg, b.x + 0.77f * b.w, b.y + 0.30f * b.h);
        nvgStrokeWidth(vg, 1.8f);
        nvgLineCap(vg, NVG_ROUND);
        nvgLineJoin(vg, NVG_ROUND);
        nvgStrokeColor(vg, colour(kInkOnAccent));
        nvgStroke(vg);
        return;
    }
    nvgFillColor(vg, colour(hovered ? kHoveredBox : kWell));
    nvgFill(vg);
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, colour(kBoxOutline));
    nvgStroke(vg);
}

bool QuorApp::exportShowsFrames() const {
    // The Export Movie panel's remembered choice: the sheet's check box and the panel share it.
    return exportPanelShowsFrames();
}

void QuorApp::drawExportSheet(const Rect& r) {
    const ExportWait& w = exportWait;
    const bool exporting = w.state == ExportWait::none;
    if (exporting && (!exporter || exporter->isStill())) return;
    if (!ui) return;  // without a context the sheet still takes its keys and clicks
    dravkit::ui::Ui& u = *ui;
    NVGcontext* vg = u.vg;
    const bool soundOnly = exporting && exporter->isSoundOnly();
    const int face = exporting ? SheetLayout::exporting : w.state;

    roundedRect(vg, r.x, r.y, r.w, r.h, 0, nvgRGBA(0, 0, 0, 120));

    int previewImage = 0, previewW = 0, previewH = 0;
    std::int64_t previewFrame = -1;
    const bool wantsPreview = exporting && !soundOnly && exportShowsFrames();
    double aspect = 0;
    if (wantsPreview) {
        previewImage = exporter->preview(previewW, previewH, previewFrame);
        const Exporter::Settings& s = exporter->settings();
        aspect = previewW >= 1 && previewH >= 1 ? double(previewH) / previewW : double(s.height) / std::max(s.width, 1);
    }
    const SheetLayout l = sheetLayout(face, r, wantsPreview, aspect);
    if (wantsPreview && l.previewText != exportHold.sheetFrameText) {
        exportHold.sheetFrameText = l.previewText;
        dravkit::logMessage("export", "the sheet's frame: %s (the movie %dx%d, the window %.0fx%.0f pt%s)",
                            l.previewText.c_str(), exporter->settings().width, exporter->settings().height, r.w, r.h,
                            l.previewShown ? "" : ": too short for it");
    }

    const float x0 = l.x0, y0 = l.y0, W = l.width, H = l.height;
    roundedRect(vg, x0, y0, W, H, 10, colour(kSheet));
    if (vg) {
        nvgBeginPath(vg);
        nvgRoundedRect(vg, x0 + 0.5f, y0 + 0.5f, W - 1, H - 1, 10);
        nvgStrokeWidth(vg, 1);
        nvgStrokeColor(vg, colour(kSheetOutline));
        nvgStroke(vg);
    }

    const float L = x0 + 16, R = x0 + W - 16, Y = y0 + H - 40;
    if (vg) u.setFont("sans-bold");
    u.text(L, y0 + 20, soundOnly ? "EXPORT SOUND" : "EXPORT MOVIE", colour(kSecondary), 11, kLeftMiddle);
    if (vg) u.setFont("sans");

    u.text(R, y0 + 20, u.elideMiddle(sheetFileText(*this), W - 140, 11), colour(kDim), 11, kRightMiddle);

    int keyAnswer = kKeyAnswerNone;
    if (u.input)
        for (const dravkit::ui::KeyEvent& key : u.input->keyEvents) {
            if (key.key == dravkit::ui::kKeyEscape) keyAnswer = 0;
            else if (key.key == dravkit::ui::kKeyEnter || key.key == dravkit::ui::kKeyPadEnter) keyAnswer = 2;
        }

    // Buttons from the right edge leftwards, 8 pt apart.
    float right = R;
    const auto button = [&](const char* label, const char* command, bool selected) {
        const float bw = sheetButtonWidth(u, label);
        right -= bw;
        const bool clicked = u.buttonAt(dravkit::ui::widgetId(command), {right, Y, bw, 24}, label, true, selected);
        right -= 8;
        return clicked;
    };
    const auto answerLater = [this](int answer, std::string source) {
        deferredActions.push_back([this, answer, source = std::move(source)] { answerExportQuestion(answer, source); });
    };

    if (w.state == ExportWait::asked) {
        const std::size_t n = w.renders.size();
        u.text(L, y0 + 50, dravkit::formatString("%zu render%s still to do for this range", n, n == 1 ? "" : "s"),
               colour(kBright), 15, kLeftMiddle);
        u.text(L, y0 + 74,
               dravkit::formatString("%lld frame%s would export without their effects.", ll(w.framesWithoutEffects),
                                     w.framesWithoutEffects == 1 ? "" : "s"),
               colour(kSecondary), 13, kLeftMiddle);
        u.text(L, y0 + 94, u.elide(firstRenderLabels(w.renders), W - 32, 11), colour(kDim), 11, kLeftMiddle);
        const bool wait = button("Wait and Export When Done", "export.sheet.wait", true);
        const bool now = button("Export Now", "export.sheet.now", false);
        const bool cancel = button("Cancel", "export.sheet.cancel", false);
        const int answer = wait ? 2 : now ? 1 : cancel ? 0 : keyAnswer;
        if (answer >= 0)
            answerLater(answer, keyAnswer == 2 ? "Return" : keyAnswer == 0 ? "Escape" : "the sheet's button");
        return;
    }

    if (w.state == ExportWait::waiting) {
        const std::size_t n = w.renders.size();
        u.text(L, y0 + 50, dravkit::formatString("Rendering %zu of %zu\xE2\x80\xA6", std::min(w.made.size() + 1, n), n),
               colour(kBright), 15, kLeftMiddle);
        const std::string current =
            w.currentLabel.empty() ? std::string("the renders queued")
            : w.currentProgress >= 0
                ? w.currentLabel + dravkit::formatString(" \xE2\x80\x94 %.0f%%", w.currentProgress * 100)
                : w.currentLabel + " (queued)";
        u.text(L, y0 + 72, u.elide(current, W - 32, 13), colour(kSecondary), 13, kLeftMiddle);
        drawProgressBar(u, {L, y0 + 87, W - 32, 6},
                        (std::max(w.currentProgress, 0.0) + double(w.made.size())) / double(std::max<std::size_t>(n, 1)));
        u.text(L, y0 + 108,
               formatDuration(now() - w.startedAt) + " \xC2\xB7 the export starts by itself once they are made",
               colour(kDim), 11, kLeftMiddle);
        if (button("Export Now", "export.sheet.wait.now", false)) answerLater(1, "the sheet's button");
        if (button("Cancel", "export.sheet.wait.cancel", false)) answerLater(0, "the sheet's button");
        return;
    }

    float row = y0 + 50;
    if (l.previewShown) {
        const Rect& box = l.previewRect;
        roundedRect(vg, box.x, box.y, box.w, box.h, 4, nvgRGBA(0, 0, 0, 255));
        if (previewImage != 0 && vg) {
            nvgBeginPath(vg);
            nvgRoundedRect(vg, box.x, box.y, box.w, box.h, 4);
            nvgFillPaint(vg, nvgImagePattern(vg, box.x, box.y, box.w, box.h, 0, previewImage, 1));
            nvgFill(vg);
            u.text(box.right() - 6, box.bottom() - 9, dravkit::formatString("frame %lld", ll(previewFrame + 1)),
                   nvgRGBA(255, 255, 255, 170), 11, kRightMiddle);
        } else {
            u.text(box.x + box.w / 2, box.y + box.h / 2, "the first frame\xE2\x80\xA6", colour(kDim), 11, kCentred);
        }
        row += l.previewHeight + 12;
    }
    const Exporter::Progress p = exporter->stage();
    const double fraction = p.total < 1 ? 0 : double(p.written) / double(p.total);
    drawProgressBar(u, {L, row - 3, W - 32, 6}, fraction);
    row += 20;
    const std::string line = soundOnly ? dravkit::formatString("Sound %s \xC2\xB7 %.0f%%",
                                                               soundProgressText(*exporter, p).c_str(), fraction * 100)
                                       : dravkit::formatString("Frame %lld of %lld \xC2\xB7 %.0f%%",
                                                               ll(std::min(p.written + 1, p.total)), ll(p.total),
                                                               fraction * 100);
    u.text(L, row, line, colour(kBright), 13, kLeftMiddle);
    row += 20;
    const std::string speed =
        soundOnly ? dravkit::formatString("%.1fx real time", exportSpeed(*exporter, p))
                  : dravkit::formatString("%.1f frames/s", p.elapsed > 0 ? double(p.written) / p.elapsed : 0.0);
    u.text(L, row,
           formatDuration(p.elapsed) + " elapsed \xC2\xB7 " + timeLeftText(p) + " \xC2\xB7 " + p.stage + " \xC2\xB7 " +
               speed,
           colour(kSecondary), 11, kLeftMiddle);

    if (!soundOnly) {
        const bool shown = exportShowsFrames();
        const Rect hit{L, Y, u.textWidth("Show frames", 13) + 20, 24};
        const dravkit::ui::Ui::Interaction in = u.interactRect(dravkit::ui::widgetId("export.sheet.frames"), hit, true);
        drawCheckBox(u, {L, Y + 5, 14, 14}, shown, in.hovered);
        u.text(L + 20, Y + 12, "Show frames", colour(kBright), 13, kLeftMiddle);
        if (in.clicked) {
            const bool on = !shown;
            setExportPanelFrames(on);
            exporter->setPreview(on, 480, 270);
            dravkit::logMessage("export", "Show frames %s (the sheet's check box): %s", on ? "on" : "off",
                                on ? "the frame just made shown again" : "no frame scaled from now on");
        }
    }
    if (button("Cancel", "export.sheet.cancel.export", false)) {
        dravkit::logMessage("export", "Cancel (the sheet's button): the export stops at frame %lld of %lld, its file not kept",
                            ll(p.written), ll(p.total));
        exporter->cancel();
    }
}

}  // namespace quor
