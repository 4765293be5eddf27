// The graph frame, the knob control and the dynamics graph of the
// compressor and the limiter.
#include "quor/audio/audio_fx_graph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dravkit/log.h"
#include "quor/anim/audio_fx.h"
#include "quor/audio/app_playback.h"
#include "quor/audio/audio_fx_graph_parts.h"
#include "quor/audio/fx_runtime.h"

namespace quor {

namespace afx = dravkit::audiofx;
namespace ds = dravkit::sequence;
using dravkit::ui::Rect;
using dravkit::ui::widgetId;
using namespace fxgraph;

double AudioFxGraphContext::value(const std::string& key) const {
    const int i = desc ? desc->paramIndex(key) : -1;
    return i >= 0 && std::size_t(i) < values.size() ? values[std::size_t(i)] : 0;
}

bool AudioFxGraphContext::put(const std::string& key, double v, bool merge, const std::string& via) {
    if (!app->audioFxPut(target, entryId, key, v, merge, via)) return false;
    // This frame draws what the chain now holds (quantized, or keyed).
    const ds::Json* chain = audioFxTargetItem(*app, target);
    const ds::Json* now = chain ? audioFxById(*chain, entryId) : nullptr;
    const int i = desc ? desc->paramIndex(key) : -1;
    if (now && i >= 0 && std::size_t(i) < values.size()) {
        entry = *now;
        values[std::size_t(i)] = audioFxParamAt(entry, key, double(frame));
    }
    return true;
}

void AudioFxGraphContext::name(const std::string& suffix, const Rect& r) const {
    if (palette->namedRects) (*palette->namedRects)[palette->automationName + suffix] = {r, 1};
}

std::shared_ptr<afx::Processor> runningAudioFx(const QuorApp& app, const std::string& key) {
    if (key.empty() || !app.playback || !app.playback->program) return nullptr;
    const std::shared_ptr<FxRuntime> runtime = app.playback->program->runtime;
    if (!runtime) return nullptr;
    for (const FxRuntime::ChainInstance& chain : runtime->chains)
        for (std::size_t i = 0; i < chain.entryKeys.size() && i < chain.processors.size(); ++i)
            if (chain.entryKeys[i] == key) return chain.processors[i];
    return nullptr;
}

namespace fxgraph {

void plotBackground(NVGcontext* vg, const Rect& r) {
    nvgBeginPath(vg);
    nvgRoundedRect(vg, r.x, r.y, r.w, r.h, 5);
    nvgFillPaint(vg, nvgLinearGradient(vg, r.x, r.y, r.x, r.bottom(), colour(kPanel), colour(kPanel, 0.75f)));
    nvgFill(vg);
}

void segment(NVGcontext* vg, float ax, float ay, float bx, float by, NVGcolor c) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, ax, ay);
    nvgLineTo(vg, bx, by);
    nvgStrokeColor(vg, c);
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
}

void hLine(NVGcontext* vg, float left, float right, float y, NVGcolor c) {
    segment(vg, left, std::round(y) + 0.5f, right, std::round(y) + 0.5f, c);
}

void vLine(NVGcontext* vg, float x, float top, float bottom, NVGcolor c) {
    segment(vg, std::round(x) + 0.5f, top, std::round(x) + 0.5f, bottom, c);
}

void label(const AudioFxGraphContext& context, float x, float y, const std::string& text, NVGcolor c, float size,
           int align) {
    context.palette->ui->literalText(x, y, text, c, size, align);
}

bool alt(const AudioFxGraphContext& context) {
    const dravkit::ui::Input* in = context.palette->ui->input;
    return in && (in->modifiers & dravkit::ui::kAlt);
}

bool shift(const AudioFxGraphContext& context) {
    const dravkit::ui::Input* in = context.palette->ui->input;
    return in && (in->modifiers & dravkit::ui::kShift);
}

}  // namespace fxgraph

namespace {

constexpr double kSweep = 0.75 * std::numbers::pi;  // each side of straight up

double positionOf(const AudioFxParamSpec& p, double v) {
    double n = p.logScale && p.min > 0 ? std::log(v / p.min) / std::log(p.max / p.min) : (v - p.min) / (p.max - p.min);
    return std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
}

double valueAt(const AudioFxParamSpec& p, double n) {
    return p.logScale && p.min > 0 ? p.min * std::pow(p.max / p.min, n) : p.min + (p.max - p.min) * n;
}

double roundedTo(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;  // halves away from zero
}

// Angle 0 is straight up, growing clockwise; nanovg's 0 is to the right.
float screenAngle(double knobAngle) { return float(knobAngle - std::numbers::pi / 2); }

void arc(NVGcontext* vg, float cx, float cy, float r, double from, double to, NVGcolor c) {
    nvgBeginPath(vg);
    nvgArc(vg, cx, cy, r, screenAngle(from), screenAngle(to), NVG_CW);
    nvgStrokeColor(vg, c);
    nvgStrokeWidth(vg, 3);
    nvgLineCap(vg, NVG_ROUND);
    nvgStroke(vg);
}

}  // namespace

bool drawAudioFxKnob(AudioFxGraphState& state, AudioFxGraphContext& context, const std::string& key,
                     const Rect& rect, NVGcolor tint, const char* caption) {
    const AudioFxParamSpec* p = context.desc ? context.desc->param(key) : nullptr;
    if (!p || !(p->max > p->min)) return false;
    dravkit::ui::Ui& ui = *context.palette->ui;
    NVGcontext* vg = context.vg;
    const dravkit::ui::Input* in = ui.input;
    const float x = rect.x, y = rect.y, w = rect.w;
    const std::string hitText = context.palette->idPrefix + "." + key;
    bool changed = false;

    const float u = std::clamp((w - 14) / 2, 10.f, 15.f);
    const float cx = x + w / 2, cy = y + 16 + u;
    const Rect hit{cx - u - 3, cy - u - 3, 2 * u + 6, 2 * u + 6};
    context.name("." + key, hit);
    double v = context.value(key);
    const auto it = ui.interactRect(widgetId(hitText), hit, true);
    if (it.pressed && in) {
        state.dragId = hitText;
        state.dragChanged = false;
        state.startPosition = positionOf(*p, v);
        state.pressX = in->pointerX, state.pressY = in->pointerY;
        if (it.doubleClick && std::fabs(p->defaultValue - v) > 1e-9 &&
            context.put(key, p->defaultValue, false, "the palette's knob (its default)")) {
            state.dragChanged = changed = true;
            v = context.value(key);
        }
    }
    const bool dragged = state.dragId == hitText;
    // Only a moved pointer changes the value: a press alone must not round it.
    if (dragged && in && in->leftDown && (in->pointerX != state.pressX || in->pointerY != state.pressY)) {
        const double travel = (in->pointerX - state.pressX) - (in->pointerY - state.pressY);
        const double n = std::clamp(state.startPosition + travel / (shift(context) ? 1500.0 : 150.0), 0.0, 1.0);
        const double target = std::clamp(roundedTo(valueAt(*p, n), p->decimals), p->min, p->max);
        if (std::fabs(target - v) > 1e-9 && context.put(key, target, state.dragChanged, "the palette's knob")) {
            state.dragChanged = changed = true;
            v = context.value(key);
        }
    }
    const bool hot = it.hovered || dragged;

    ui.text(x + w / 2, y + 6, caption ? caption : p->label, colour(kMid), 10, kCentreMiddle);

    const double angle = (2 * positionOf(*p, v) - 1) * kSweep;
    const double zero = (p->min < 0 && p->max > 0 && !p->logScale ? 2 * positionOf(*p, 0) - 1 : -1) * kSweep;
    arc(vg, cx, cy, u, -kSweep, kSweep, colour(kKnobTrack));
    if (std::fabs(angle - zero) > 0.01)
        arc(vg, cx, cy, u, std::min(zero, angle), std::max(zero, angle), dravkit::ui::withAlpha(tint, hot ? 1 : 0.85f));
    const float face = u - 4.5f;
    nvgBeginPath(vg);
    nvgCircle(vg, cx, cy, face);
    nvgFillPaint(vg, nvgLinearGradient(vg, cx, cy - face, cx, cy + face, colour(hot ? kKnobFace : kKnobTrack),
                                       colour(kRaised)));
    nvgFill(vg);
    nvgStrokeColor(vg, colour(kKnobRim));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
    const float sx = float(std::sin(angle)), sy = float(-std::cos(angle));
    nvgBeginPath(vg);
    nvgMoveTo(vg, cx + sx * u / 4, cy + sy * u / 4);
    nvgLineTo(vg, cx + sx * (u - 6.5f), cy + sy * (u - 6.5f));
    nvgStrokeColor(vg, colour(kLight));
    nvgStrokeWidth(vg, 1.8f);
    nvgLineCap(vg, NVG_ROUND);
    nvgStroke(vg);

    // The number field under the knob.
    const float fw = std::min(w - 18, 46.f);
    const Rect field{cx - fw / 2 - 6, cy + u + 4, fw, 16};
    context.name("." + key + ".field", field);
    const std::string fieldText = hitText + ".field";
    double typed = v;
    const double step = p->logScale ? std::max(v * 0.01, std::pow(10.0, -p->decimals)) : (p->max - p->min) / 200;
    if (ui.scrubField(fieldText, field, &typed, p->min, p->max, p->decimals, true, step)) {
        // A scrub's changes join its first step; each typed value is one.
        if (state.dragId != fieldText) state.dragId = fieldText, state.dragChanged = false;
        if (context.put(key, typed, state.dragChanged, "the palette's field")) {
            state.dragChanged = changed = true;
            v = context.value(key);
        }
    }
    if (!p->unit.empty()) ui.text(field.right() + 2, field.y + 8, p->unit, colour(kDim), 9.5f, kLeftMiddle);

    if (hot) {
        dravkit::ui::fillRoundedRect(vg, x, y - 1, w, 13, 0, colour(kRaised));
        label(context, x + w / 2, y + 5.5f, audioFxValueText(*p, v), colour(kLight), 10, kCentreMiddle);
    }

    if (p->keyable) {
        const Rect box{x + w - 11, cy - u - 2, 11, 11};
        context.name("." + key + ".key", box);
        const bool animated = audioFxParamAnimated(context.entry, key);
        const bool enabled = animated || context.inside;
        const auto d = ui.interactRect(widgetId(hitText + ".key"), box, enabled);
        const NVGcolor c = animated ? colour(kOrange)
                           : enabled ? colour(d.hovered ? kLight : kMid)
                                     : colour(kDim);
        const bool keyHere = context.inside && audioFxHasKeyAt(context.entry, key, context.frame);
        drawKeyDiamond(vg, box.x + box.w / 2, box.y + box.h / 2, d.hovered ? 4.5f : 4.f, c, keyHere);
        if (d.clicked && enabled)
            context.app->audioFxDiamond(context.target, context.entryId, key, alt(context), "the palette's diamond");
    }
    return changed;
}

namespace {

// The In, Out and GR meters beside the history plot.
void drawMeters(const AudioFxGraphState& state, const AudioFxGraphContext& context, const Rect& column) {
    NVGcontext* vg = context.vg;
    const float top = column.y + 12, bottom = column.bottom() - 12, height = bottom - top;
    const float spacing = (column.w - 30) / 2 + 10;
    const NVGcolor accent = context.palette->ui->accentColor();
    const AudioFxMeter* meters[3] = {&state.input, &state.output, &state.reduction};
    const char* names[3] = {"In", "Out", "GR"};
    for (int i = 0; i < 3; ++i) {
        const AudioFxMeter& m = *meters[i];
        const float mx = column.x + float(i) * spacing;
        dravkit::ui::fillRoundedRect(vg, mx, top, 10, height, 2, colour(kPanel));
        std::string held;
        if (i < 2) {
            const auto yOf = [&](float dB) { return bottom - height * std::clamp((dB + 60) / 66, 0.f, 1.f); };
            const float level = yOf(m.display);
            if (level < bottom) {
                nvgBeginPath(vg);
                nvgRect(vg, mx + 1, level, 8, bottom - level);
                nvgFillPaint(vg, nvgLinearGradient(vg, 0, yOf(-6), 0, yOf(0), colour(kTeal),
                                                   colour(m.display > 0 ? kMeterRed : kMeterYellow)));
                nvgFill(vg);
            }
            dravkit::ui::fillRoundedRect(vg, mx, yOf(m.hold) - 0.75f, 10, 1.5f, 0,
                                         colour(m.hold > 0 ? kMeterRed : kLight));
            dravkit::ui::fillRoundedRect(vg, mx - 2, std::round(yOf(0)), 2, 1, 0, colour(kDim));
            held = m.hold <= -60 ? "-" : dravkit::formatString("%.0f", m.hold);
        } else {
            const auto yOf = [&](float dB) { return top + height * std::clamp(dB / 24, 0.f, 1.f); };
            if (m.display > 0.05f) dravkit::ui::fillRoundedRect(vg, mx + 1, top, 8, yOf(m.display) - top, 0, accent);
            dravkit::ui::fillRoundedRect(vg, mx, yOf(m.hold) - 0.75f, 10, 1.5f, 0, colour(kLight));
            held = m.hold <= 0.05f ? "0" : dravkit::formatString("%.1f", m.hold);
        }
        label(context, mx + 5, column.y + 5, held, colour(kMid), 8.5f, kCentreMiddle);
        context.palette->ui->text(mx + 5, column.bottom() - 5, names[i], colour(kDim), 8.5f, kCentreMiddle);
    }
}

void drawTransferBox(const AudioFxGraphState& state, const AudioFxGraphContext& context, const Rect& box) {
    NVGcontext* vg = context.vg;
    dravkit::ui::fillRoundedRect(vg, box.x, box.y, box.w, box.h, 5, colour(kPanel));
    nvgSave(vg);
    nvgIntersectScissor(vg, box.x, box.y, box.w, box.h);
    const auto xOf = [&](double dB) { return box.x + box.w * float((dB + 60) / 60); };
    const auto yOf = [&](double dB) { return box.y + box.h * float(-dB / 60); };
    for (int g = -48; g <= -12; g += 12) {
        vLine(vg, xOf(g), box.y, box.bottom(), colour(kLight, 0.05f));
        hLine(vg, box.x, box.right(), yOf(g), colour(kLight, 0.05f));
    }
    segment(vg, xOf(-60), yOf(-60), xOf(0), yOf(0), colour(kLight, 0.12f));
    const double threshold = context.value("threshold"), ratio = context.value("ratio"), knee = context.value("knee");
    if (knee > 0) {
        const float a = xOf(threshold - knee / 2), b = xOf(threshold + knee / 2);
        dravkit::ui::fillRoundedRect(vg, a, box.y, b - a, box.h, 0, colour(kLight, 0.04f));
    }
    const NVGcolor accent = context.palette->ui->accentColor();
    nvgBeginPath(vg);
    for (int in = -60; in <= 0; ++in) {
        const float px = xOf(in), py = yOf(afx::compressorCurveDb(threshold, ratio, knee, in));
        in == -60 ? nvgMoveTo(vg, px, py) : nvgLineTo(vg, px, py);
    }
    nvgStrokeColor(vg, accent);
    nvgStrokeWidth(vg, 1.8f);
    nvgLineJoin(vg, NVG_ROUND);
    nvgStroke(vg);
    if (state.input.display > -60) {
        const double in = std::min(double(state.input.display), 0.0);
        nvgBeginPath(vg);
        nvgCircle(vg, xOf(in), yOf(afx::compressorCurveDb(threshold, ratio, knee, in)), 3.5f);
        nvgFillColor(vg, colour(kLight));
        nvgFill(vg);
    }
    label(context, box.x + 5, box.y + 8, dravkit::formatString("%.1f:1", ratio), colour(kMid), 9, kLeftMiddle);
    nvgRestore(vg);
}

// The history: input as an area, output as a line, gain reduction hanging
// from the top; newest at the right edge.
void drawHistory(const AudioFxGraphState& state, const AudioFxGraphContext& context, const Rect& plot) {
    NVGcontext* vg = context.vg;
    const float e = plot.y, h = plot.h, bottom = plot.bottom();
    const auto yOf = [&](float dB) { return e + h * std::clamp(-dB / 60, 0.f, 1.f); };
    const auto grOf = [&](float dB) { return e + h * std::clamp(dB / 24, 0.f, 1.f); };
    const int count = state.historyCount;
    const float dx = plot.w / float(AudioFxGraphState::kHistory - 1);
    const auto xOf = [&](int i) { return plot.right() - float(count - 1 - i) * dx; };
    const auto curve = [&](auto yAt, float edge, bool area) {
        nvgBeginPath(vg);
        if (area) nvgMoveTo(vg, xOf(0), edge);
        for (int i = 0; i < count; ++i) {
            const float py = yAt(state.historyAt(i));
            area || i > 0 ? nvgLineTo(vg, xOf(i), py) : nvgMoveTo(vg, xOf(i), py);
        }
        if (area) {
            nvgLineTo(vg, xOf(count - 1), edge);
            nvgClosePath(vg);
        }
    };
    const auto input = [&](const AudioFxHistoryEntry& en) { return yOf(en.input); };
    const auto output = [&](const AudioFxHistoryEntry& en) { return yOf(en.output); };
    const auto reduction = [&](const AudioFxHistoryEntry& en) { return grOf(en.reduction); };
    const NVGcolor accent = context.palette->ui->accentColor();
    curve(input, bottom, true);
    nvgFillColor(vg, colour(kTeal, 0.22f));
    nvgFill(vg);
    curve(output, bottom, false);
    nvgStrokeColor(vg, colour(kTeal, 0.9f));
    nvgStrokeWidth(vg, 1.2f);
    nvgStroke(vg);
    curve(reduction, e, true);
    nvgFillColor(vg, dravkit::ui::withAlpha(accent, 0.25f));
    nvgFill(vg);
    curve(reduction, e, false);
    nvgStrokeColor(vg, accent);
    nvgStrokeWidth(vg, 1.5f);
    nvgStroke(vg);
}

void drawDynamicsGraph(AudioFxGraphState& state, AudioFxGraphContext& context, bool limiter) {
    NVGcontext* vg = context.vg;
    const Rect& r = context.rect;
    const float f = r.x + 10, e = r.y + 6, h = r.h - 92;
    const Rect meters{r.x + r.w - 60, e, 50, h};
    const float boxW = limiter ? 0 : std::min(112.f, h);
    const float boxX = meters.x - 8 - boxW;
    const Rect plot{f, e, (limiter ? meters.x : boxX) - 8 - f, h};
    const auto yOf = [&](double dB) { return e + h * float(std::clamp(-dB / 60, 0.0, 1.0)); };
    context.name(".graph", plot);

    plotBackground(vg, plot);
    nvgSave(vg);
    nvgIntersectScissor(vg, plot.x, plot.y, plot.w, plot.h);
    for (int g = -12; g >= -48; g -= 12) hLine(vg, plot.x, plot.right(), yOf(g), colour(kLight, 0.05f));
    if (state.historyCount < 2)
        context.palette->ui->text(plot.x + plot.w / 2, plot.y + plot.h / 2, "Play to see its gain reduction",
                                  colour(kDim), 10, kCentreMiddle);
    else
        drawHistory(state, context, plot);
    const double line = context.value(limiter ? "ceiling" : "threshold");
    const float ly = std::round(yOf(line)) + 0.5f;
    nvgBeginPath(vg);
    for (float dash = plot.x; dash < plot.right(); dash += 8) {
        nvgMoveTo(vg, dash, ly);
        nvgLineTo(vg, std::min(dash + 4, plot.right()), ly);
    }
    nvgStrokeColor(vg, colour(kLight, 0.45f));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
    context.palette->ui->text(f + 6, ly - e < 14 ? ly + 8 : ly - 7,
                              dravkit::formatString("%s %.1f dB", limiter ? "Ceiling" : "Threshold", line),
                              colour(kMid), 9, kLeftMiddle);
    nvgRestore(vg);

    for (int g = -12; g >= -48; g -= 12)
        label(context, plot.right() - 4, yOf(g), std::to_string(g), colour(kDim), 9, kRightMiddle);
    label(context, plot.right() - 4, e + 8, dravkit::formatString("GR %.1f dB", state.reduction.hold), colour(kMid),
          9, kRightMiddle);

    if (!limiter && boxW > 20) drawTransferBox(state, context, Rect{boxX, e, boxW, h});
    drawMeters(state, context, meters);

    const Rect row{r.x + 10, r.y + r.h - 82, r.w - 20, 78};
    dravkit::ui::fillRoundedRect(vg, row.x, row.y, row.w, row.h, 5, colour(kPanel, 0.45f));
    static const std::vector<std::pair<const char*, const char*>> compressorKnobs = {
        {"threshold", "Threshold"}, {"ratio", "Ratio"}, {"attack", "Attack"},
        {"release", "Release"},     {"knee", "Knee"},   {"makeup", "Makeup"}};
    static const std::vector<std::pair<const char*, const char*>> limiterKnobs = {
        {"ceiling", "Ceiling"}, {"release", "Release"}, {"lookahead", "Lookahead"}};
    const auto& knobs = limiter ? limiterKnobs : compressorKnobs;
    const float cw = std::min(row.w / float(knobs.size()), 72.f);
    const float start = row.x + (row.w - cw * float(knobs.size())) / 2;
    const NVGcolor accent = context.palette->ui->accentColor();
    for (std::size_t i = 0; i < knobs.size(); ++i) {
        const bool main = i == 0;  // the threshold or the ceiling
        drawAudioFxKnob(state, context, knobs[i].first, Rect{start + float(i) * cw, row.y + 4, cw, 72},
                        main ? accent : colour(kMid), knobs[i].second);
    }
}

}  // namespace

void drawAudioFxGraph(AudioFxGraphState& state, QuorApp& app, const EffectPalettes::Palette& palette,
                      const AudioFxTarget& target, const std::string& entryId, const Rect& rect) {
    if (!palette.ui || !palette.ui->vg) return;
    const ds::Json* chain = audioFxTargetItem(app, target);
    const ds::Json* entry = chain ? audioFxById(*chain, entryId) : nullptr;
    const AudioFxSpec* desc = entry && !isAudioUnitFx(*entry) ? audioFxSpecOf(*entry) : nullptr;
    if (!desc) return;

    AudioFxGraphContext context;
    context.app = &app;
    context.palette = &palette;
    context.vg = palette.ui->vg;
    context.target = target;
    context.entryId = entryId;
    context.entry = *entry;
    context.desc = desc;
    context.inside = audioFxTimeOf(app, target, app.playhead, context.frame);
    if (!context.inside) context.frame = 0;
    for (const AudioFxParamSpec& p : desc->params)
        context.values.push_back(audioFxParamAt(context.entry, p.key, double(context.frame)));
    context.processor = runningAudioFx(app, app.audioFxKeyOf(target, entryId));
    context.rect = rect;

    const dravkit::ui::Input* in = palette.ui->input;
    if (!in || !in->leftDown) state.dragId.clear();
    const double now = app.now();
    const bool playing = app.services.audioPlaying && app.services.audioPlaying();
    updateAudioFxMeters(state, context.processor.get(), playing, now);

    NVGcontext* vg = context.vg;
    nvgSave(vg);
    if (!palette.effectOn) nvgGlobalAlpha(vg, 0.5f);
    if (desc->id == "eq") drawEqGraph(state, context);
    else drawDynamicsGraph(state, context, desc->id == "limiter");
    nvgRestore(vg);
    if (!palette.effectOn) {
        palette.ui->setFont("sans-bold");
        palette.ui->text(rect.x + 16, rect.y + 18, "Bypassed", colour(kMid), 11, kLeftMiddle);
        palette.ui->setFont("sans");
    }
}

}  // namespace quor
