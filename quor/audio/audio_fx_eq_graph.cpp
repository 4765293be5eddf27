// The EQ palette's graph: response curves over a live spectrum, six band
// points to drag, and the band editor with its knobs.
#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/anim/audio_fx.h"
#include "quor/audio/audio_fx_graph_parts.h"

namespace quor::fxgraph {

namespace afx = dravkit::audiofx;
using dravkit::ui::widgetId;

namespace {

struct Band {
    const char* name;
    const char* hzKey;
    const char* gainKey;  // null for the cuts
    const char* qKey;
    const char* switchKey;  // the cuts only
    const char* typeText;
    const char* colourName;
};

const Band kBands[6] = {
    {"Low Cut", "lowCutHz", nullptr, nullptr, "lowCut", "Low Cut, 12 dB/oct", "Yellow"},
    {"Low Shelf", "b1Hz", "b1Gain", "b1Q", nullptr, "Low Shelf", "Red"},
    {"Bell 1", "b2Hz", "b2Gain", "b2Q", nullptr, "Bell", "Pink"},
    {"Bell 2", "b3Hz", "b3Gain", "b3Q", nullptr, "Bell", "Purple"},
    {"High Shelf", "b4Hz", "b4Gain", "b4Q", nullptr, "High Shelf", "Blue"},
    {"High Cut", "highCutHz", nullptr, nullptr, "highCut", "High Cut, 12 dB/oct", "Green"},
};

NVGcolor bandColour(const Band& band) {
    const NVGcolor* c = dravkit::ui::findTagColor(dravkit::ui::theme().clipColors, band.colourName);
    return c ? *c : colour(kOrange);
}

bool bandOn(const AudioFxGraphContext& context, const Band& band) {
    return band.switchKey ? context.value(band.switchKey) >= 0.5 : std::fabs(context.value(band.gainKey)) >= 0.01;
}

double roundedTo(double v, double scale) { return std::round(v * scale) / scale; }

double clampTo(const AudioFxGraphContext& context, const char* key, double v) {
    const AudioFxParamSpec* p = context.desc->param(key);
    return p ? std::clamp(v, p->min, p->max) : v;
}

// The graph's axes: log frequency across, linear gain up, ±18 dB filling
// all but 8 points of each half.
struct Axes {
    Rect area;
    float xOf(double hz) const { return area.x + area.w * float(std::log(hz / 20) / std::log(1000.0)); }
    double hzAt(float x) const { return 20 * std::pow(1000.0, double(x - area.x) / area.w); }
    float perDb() const { return (area.h / 2 - 8) / 18; }
    float yOf(double dB) const { return area.y + area.h / 2 - float(dB) * perDb(); }
};

void drawGrid(const AudioFxGraphContext& context, const Axes& a) {
    NVGcontext* vg = context.vg;
    for (double decade = 10; decade <= 10000; decade *= 10)
        for (int m = 1; m <= 9; ++m) {
            const double hz = decade * m;
            if (hz < 20 || hz > 20000) continue;
            vLine(vg, a.xOf(hz), a.area.y, a.area.bottom(), colour(kLight, m == 1 ? 0.1f : 0.04f));
        }
    for (int g = -12; g <= 12; g += 6)
        hLine(vg, a.area.x, a.area.right(), a.yOf(g), colour(kLight, g == 0 ? 0.16f : 0.05f));
}

void drawSpectrum(AudioFxGraphState& state, const AudioFxGraphContext& context, const Axes& a) {
    const int n = std::max(16, int(a.area.w / 2));
    updateAudioFxSpectrum(state, context.processor.get(), state.playing, n, context.app->now());
    if (std::none_of(state.bins.begin(), state.bins.end(), [](float b) { return b >= -90; })) return;
    NVGcontext* vg = context.vg;
    const float bottom = a.area.bottom();
    nvgBeginPath(vg);
    nvgMoveTo(vg, a.area.x, bottom);
    for (int i = 0; i < n; ++i) {
        const float level = std::clamp((state.bins[std::size_t(i)] + 90) / 90, 0.f, 1.f);
        nvgLineTo(vg, a.area.x + (float(i) + 0.5f) * a.area.w / float(n), bottom - a.area.h * level);
    }
    nvgLineTo(vg, a.area.right(), bottom);
    nvgClosePath(vg);
    nvgFillPaint(vg, nvgLinearGradient(vg, 0, a.area.y, 0, bottom, colour(kTeal, 0.3f), colour(kTeal, 0.06f)));
    nvgFill(vg);
}

void drawResponse(const AudioFxGraphState& state, const AudioFxGraphContext& context, const Axes& a) {
    NVGcontext* vg = context.vg;
    const int n = std::max(32, int(a.area.w / 2));
    std::vector<float> xs(std::size_t(n) + 1), total(std::size_t(n) + 1, float(context.value("output")));
    std::vector<float> band(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) xs[std::size_t(i)] = a.area.x + a.area.w * float(i) / float(n);
    const float zero = a.yOf(0);
    for (int b = 0; b < 6; ++b) {
        float largest = 0;
        for (int i = 0; i <= n; ++i) {
            const double hz = a.hzAt(xs[std::size_t(i)]);
            const float dB = float(afx::eqResponseDb(context.values, 48000, hz, b));
            band[std::size_t(i)] = dB;
            total[std::size_t(i)] += dB;
            largest = std::max(largest, std::fabs(dB));
        }
        if (largest < 0.02f) continue;
        const NVGcolor c = bandColour(kBands[b]);
        nvgBeginPath(vg);
        nvgMoveTo(vg, xs[0], zero);
        for (int i = 0; i <= n; ++i) nvgLineTo(vg, xs[std::size_t(i)], a.yOf(std::max(band[std::size_t(i)], -60.f)));
        nvgLineTo(vg, xs[std::size_t(n)], zero);
        nvgClosePath(vg);
        nvgFillColor(vg, dravkit::ui::withAlpha(c, b == state.selectedBand ? 0.3f : 0.13f));
        nvgFill(vg);
        nvgBeginPath(vg);
        for (int i = 0; i <= n; ++i) {
            const float y = a.yOf(std::max(band[std::size_t(i)], -60.f));
            i == 0 ? nvgMoveTo(vg, xs[0], y) : nvgLineTo(vg, xs[std::size_t(i)], y);
        }
        nvgStrokeColor(vg, dravkit::ui::withAlpha(c, 0.6f));
        nvgStrokeWidth(vg, 1);
        nvgStroke(vg);
    }
    nvgBeginPath(vg);
    for (int i = 0; i <= n; ++i) {
        const float y = a.yOf(total[std::size_t(i)]);
        i == 0 ? nvgMoveTo(vg, xs[0], y) : nvgLineTo(vg, xs[std::size_t(i)], y);
    }
    nvgStrokeColor(vg, context.palette->ui->accentColor());
    nvgStrokeWidth(vg, 2);
    nvgLineJoin(vg, NVG_ROUND);
    nvgStroke(vg);
}

// Press, drag and double click of one band point.
void handlePoint(AudioFxGraphState& state, AudioFxGraphContext& context, const Axes& a, int b) {
    const Band& band = kBands[b];
    dravkit::ui::Ui& ui = *context.palette->ui;
    const dravkit::ui::Input* in = ui.input;
    const double hz = context.value(band.hzKey);
    const double gain = band.gainKey ? context.value(band.gainKey) : 0;
    const float px = a.xOf(hz), py = a.yOf(band.gainKey ? std::clamp(gain, -18.0, 18.0) : 0);
    const Rect hit{px - 9, py - 9, 18, 18};
    context.name(".band" + std::to_string(b + 1) + ".point", hit);
    const std::string hitText = context.palette->idPrefix + ".band" + std::to_string(b + 1);
    const auto it = ui.interactRect(widgetId(hitText), hit, true);
    if (it.hovered || state.dragId == hitText) state.hoveredBand = b;
    if (it.pressed && in) {
        state.selectedBand = b;
        state.dragId = hitText;
        state.dragChanged = false;
        state.startHz = hz;
        state.startGain = gain;
        state.startQ = band.qKey ? context.value(band.qKey) : 0.71;
        state.pressX = in->pointerX, state.pressY = in->pointerY;
        const char* via = "a double click on its band point";
        if (it.doubleClick && band.switchKey)
            state.dragChanged = context.put(band.switchKey, context.value(band.switchKey) < 0.5 ? 1 : 0, false, via);
        else if (it.doubleClick && std::fabs(gain) > 1e-9)
            state.dragChanged = context.put(band.gainKey, 0, false, via);
    }
    if (state.dragId != hitText || !in || !in->leftDown) return;
    const double dx = in->pointerX - state.pressX, dy = in->pointerY - state.pressY;
    const auto send = [&](const char* key, double v, const char* via) {
        if (std::fabs(v - context.value(key)) <= 1e-9) return;
        if (context.put(key, v, state.dragChanged, via)) state.dragChanged = true;
    };
    if (alt(context) && band.qKey) {
        if (dy != 0)
            send(band.qKey, clampTo(context, band.qKey, roundedTo(state.startQ * std::pow(2.0, -dy / 40), 100)),
                 "its band point, Option-dragged");
        return;
    }
    if (std::fabs(dx) + std::fabs(dy) <= 0.5) return;
    const char* via = "its band point, dragged";
    send(band.hzKey, clampTo(context, band.hzKey, std::round(state.startHz * std::pow(1000.0, dx / a.area.w))), via);
    if (band.gainKey)
        send(band.gainKey, clampTo(context, band.gainKey, roundedTo(state.startGain - dy / a.perDb(), 10)), via);
    if (band.switchKey && context.value(band.switchKey) < 0.5) send(band.switchKey, 1, via);
}

void drawPoint(const AudioFxGraphState& state, const AudioFxGraphContext& context, const Axes& a, int b) {
    const Band& band = kBands[b];
    NVGcontext* vg = context.vg;
    const double gain = band.gainKey ? context.value(band.gainKey) : 0;
    const float px = a.xOf(context.value(band.hzKey)), py = a.yOf(std::clamp(gain, -18.0, 18.0));
    const NVGcolor c = bandColour(band);
    if (b == state.selectedBand) {
        nvgBeginPath(vg);
        nvgCircle(vg, px, py, 8.5f);
        nvgStrokeColor(vg, colour(kLight, 0.9f));
        nvgStrokeWidth(vg, 1.5f);
        nvgStroke(vg);
    }
    nvgBeginPath(vg);
    nvgCircle(vg, px, py, b == state.hoveredBand ? 6.5f : 5.5f);
    if (bandOn(context, band)) {
        nvgFillColor(vg, c);
        nvgFill(vg);
    } else if (band.switchKey) {
        nvgFillColor(vg, colour(kPanel));
        nvgFill(vg);
        nvgStrokeColor(vg, dravkit::ui::withAlpha(c, 0.8f));
        nvgStrokeWidth(vg, 1.5f);
        nvgStroke(vg);
    } else {
        nvgFillColor(vg, dravkit::ui::withAlpha(c, 0.55f));
        nvgFill(vg);
    }
    label(context, px, py, std::to_string(b + 1), colour(kPanel), 8, kCentreMiddle);
}

void drawTooltip(const AudioFxGraphContext& context, const Axes& a, int b) {
    const Band& band = kBands[b];
    dravkit::ui::Ui& ui = *context.palette->ui;
    const double hz = context.value(band.hzKey);
    const double gain = band.gainKey ? context.value(band.gainKey) : 0;
    const float px = a.xOf(hz), py = a.yOf(std::clamp(gain, -18.0, 18.0));
    std::string text = std::string(band.name) + "  " + frequencyText(hz);
    if (band.gainKey) text += dravkit::formatString("  %+.1f dB  Q %.2f", gain, context.value(band.qKey));
    else text += bandOn(context, band) ? "  12 dB/oct" : "  off";
    const float w = ui.literalWidth(text, 10) + 12, h = 17;
    const float x = std::max(a.area.x + 2, std::min(px - w / 2, a.area.right() - 2 - w));
    const float y = py - 28 < a.area.y + 2 ? py + 12 : py - 28;
    NVGcontext* vg = context.vg;
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x, y, w, h, 4);
    nvgFillColor(vg, colour(kRaised, 0.94f));
    nvgFill(vg);
    nvgStrokeColor(vg, colour(kBorder));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
    label(context, x + 6, y + 8.5f, text, colour(kLight), 10, kLeftMiddle);
}

void handleWheel(AudioFxGraphState& state, AudioFxGraphContext& context, const Axes& a) {
    dravkit::ui::Input* in = context.palette->ui->input;
    if (!in || !a.area.contains(in->pointerX, in->pointerY)) return;
    const float wheel = in->wheelY;
    // Over the graph the wheel is ours, whether or not the band has a Q.
    in->wheelX = in->wheelY = 0;
    if (wheel == 0) return;
    const int b = state.hoveredBand >= 0 ? state.hoveredBand : state.selectedBand;
    const char* qKey = kBands[b].qKey;
    if (!qKey) return;
    const double now = context.app->now();
    const double q = clampTo(context, qKey, roundedTo(context.value(qKey) * std::pow(1.12, double(wheel)), 100));
    if (std::fabs(q - context.value(qKey)) > 1e-9)
        context.put(qKey, q, now - state.wheelTime < 0.8 && state.wheelBand == b, "the wheel over its band");
    state.wheelTime = now;
    state.wheelBand = b;
    state.selectedBand = b;
}

void drawBandEditor(AudioFxGraphState& state, AudioFxGraphContext& context, const Rect& r) {
    dravkit::ui::Ui& ui = *context.palette->ui;
    NVGcontext* vg = context.vg;
    dravkit::ui::fillRoundedRect(vg, r.x, r.y, r.w, r.h, 5, colour(kPanel, 0.45f));
    const std::string& prefix = context.palette->idPrefix;
    const auto arrow = [&](const char* suffix, float x, const char* glyph, int step) {
        const Rect button{x, r.y + 6, 14, 16};
        const auto it = ui.interactRect(widgetId(prefix + suffix), button, true);
        label(context, button.x + 7, button.y + 8, glyph, colour(kMid), 13, kCentreMiddle);
        if (it.clicked) state.selectedBand = (state.selectedBand + step) % 6;
    };
    arrow(".prevband", r.x + 10, "\u2039", 5);
    arrow(".nextband", r.x + 114, "\u203a", 1);
    const Band& band = kBands[state.selectedBand];
    const NVGcolor c = bandColour(band);
    nvgBeginPath(vg);
    nvgCircle(vg, r.x + 32, r.y + 14, 4);
    nvgFillColor(vg, c);
    nvgFill(vg);
    ui.setFont("sans-bold");
    ui.text(r.x + 40, r.y + 14, band.name, colour(kLight), 11.5f, kLeftMiddle);
    ui.setFont("sans");
    ui.text(r.x + 10, r.y + 32, band.typeText, colour(kMid), 10, kLeftMiddle);
    if (band.switchKey) {
        const bool on = context.value(band.switchKey) >= 0.5;
        const Rect button{r.x + 10, r.y + 44, 84, 20};
        context.name(std::string(".") + band.switchKey, button);
        const NVGcolor keptAccent = ui.accentOverride;
        const bool keptOn = ui.accentOverrideOn;
        ui.accentOverride = c, ui.accentOverrideOn = true;
        const bool clicked = ui.buttonAt(widgetId(prefix + "." + band.switchKey), button,
                                         on ? "\u2713 Enabled" : "Enabled", true, on);
        ui.accentOverride = keptAccent, ui.accentOverrideOn = keptOn;
        if (clicked) context.put(band.switchKey, on ? 0 : 1, false, "the palette's Enabled");
    } else if (std::fabs(context.value(band.gainKey)) < 0.01) {
        ui.text(r.x + 10, r.y + 52, "Off: its gain at 0 dB", colour(kDim), 9.5f, kLeftMiddle);
    }
    const float k = std::min((r.right() - (r.x + 10 + 128) - 8) / 4, 72.f);
    const float first = r.right() - 8 - 4 * k;
    const auto slot = [&](int i) { return Rect{first + float(i) * k, r.y + 4, k, r.h - 6}; };
    drawAudioFxKnob(state, context, band.hzKey, slot(0), c, "Freq");
    if (band.gainKey) {
        drawAudioFxKnob(state, context, band.gainKey, slot(1), c, "Gain");
        drawAudioFxKnob(state, context, band.qKey, slot(2), c, "Q");
    } else {
        ui.text(first + 2 * k, r.y + 30, "12 dB/oct, Q 0.71", colour(kDim), 9.5f, kCentreMiddle);
    }
    drawAudioFxKnob(state, context, "output", slot(3), colour(kMid), "Output");
}

}  // namespace

void drawEqGraph(AudioFxGraphState& state, AudioFxGraphContext& context) {
    const Rect& r = context.rect;
    NVGcontext* vg = context.vg;
    const Axes a{Rect{r.x + 10, r.y + 6, r.w - 20, r.h - 92}};
    context.name(".graph", a.area);
    plotBackground(vg, a.area);
    nvgSave(vg);
    nvgIntersectScissor(vg, a.area.x, a.area.y, a.area.w, a.area.h);
    drawGrid(context, a);
    drawSpectrum(state, context, a);
    drawResponse(state, context, a);
    nvgRestore(vg);

    static const double labelled[] = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
    for (double hz : labelled)
        label(context, a.xOf(hz), a.area.bottom() - 7,
              hz < 1000 ? dravkit::formatString("%.0f", hz) : dravkit::formatString("%.0fk", hz / 1000),
              colour(kDim), 9, kCentreMiddle);
    for (int g = -12; g <= 12; g += 6)
        if (g != 0) label(context, a.area.right() - 4, a.yOf(g), dravkit::formatString("%+d", g), colour(kDim), 9,
                          kRightMiddle);

    state.hoveredBand = -1;
    const int selected = state.selectedBand;  // a press may select another
    for (int k = 1; k <= 6; ++k) handlePoint(state, context, a, (selected + k) % 6);
    handleWheel(state, context, a);
    for (int k = 1; k <= 6; ++k) drawPoint(state, context, a, (state.selectedBand + k) % 6);
    if (state.hoveredBand >= 0) drawTooltip(context, a, state.hoveredBand);

    drawBandEditor(state, context, Rect{r.x + 10, r.y + r.h - 80, r.w - 20, 76});
}

}  // namespace quor::fxgraph
