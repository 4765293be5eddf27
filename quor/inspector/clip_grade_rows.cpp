// The Color tab's rows: exposure, the four wheels with their channels,
// contrast, saturation, vibrance, temperature, tint and the Density group,
// each change one "Change Color" step for the page's clips.
#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/colour/grade_params.h"
#include "quor/inspector/grade_json.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::ColorDensity;
using dravkit::ui::ColorGrade;
using dravkit::ui::theme;

namespace {

constexpr const char* kDensityKey = "clip.color.density";

ColorGrade firstGrade(const QuorApp& app) {
    if (app.clipPage.ids.empty()) return {};
    const ds::Item* item = app.document.live.findItem(app.clipPage.ids.front());
    return item ? gradeFromJson(item->clip.color) : ColorGrade{};
}

double ColorDensity::*densityField(const std::string& word) {
    for (const DensityValue& d : kDensityValues)
        if (word == d.key) return d.field;
    return nullptr;
}

// A disclosure triangle 5 points left of a row, at its middle.
void rowTriangle(QuorApp& app, const Rect& row, bool expanded, bool changed, bool hovered) {
    drawDisclosure(app.ui->vg, row.x - 5, row.y + row.h / 2, expanded,
                   changed ? theme()[9] : hovered ? theme()[6] : theme()[7]);
}

void drawDensityGroup(QuorApp& app, Rect& area, const ColorGrade& grade) {
    dravkit::ui::Ui& ui = *app.ui;
    const ColorDensity& d = grade.density;
    Rect row = area.takeTop(kClipRowHeight);
    const Rect hit{row.x - 10, row.y, row.w + 10, row.h};
    app.namedRects[kDensityKey] = {hit, 1};
    const dravkit::ui::Ui::Interaction it = ui.interactRect(inspectorId(kDensityKey), hit, true);
    bool expanded = app.isExpanded(kDensityKey);
    if (it.clicked) {
        expanded = !expanded;
        app.setExpanded(kDensityKey, expanded, "Density");
    }
    const bool neutral = sameDensity(d, ColorDensity{});
    const bool effect = !d.isNeutral();
    rowTriangle(app, row, expanded, effect, it.hovered);
    drawRowText(ui, row.takeLeft(clipLabelWidth()), "Density", neutral);
    const std::string summary = neutral ? "as shot" : densitySummary(d).substr(8);
    ui.text(row.x, row.y + row.h / 2, ui.elide(summary, row.w, 11), effect ? theme()[7] : theme()[8], 11,
            NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    app.hovered(hit, "Density: a film-like density of our own, in linear light: Global thickens every colour and "
                     "darkens the greys, each vector its colour against its complement; Mix, Gamut limit");
    area.takeTop(kClipRowGap);
    if (!expanded) return;

    static const char* const kLabels[] = {"Global", "   Red", "   Cyan", "   Green", "   Magenta", "   Blue", "   Yellow"};
    for (int i = 0; i < 7; ++i) app.drawDensityRow(area, kLabels[i], kDensityValues[i].key, d.*kDensityValues[i].field);
    app.drawGradeRow(area, "Mix", "clip.color.density.mix", d.mix * 100, 0, 100, 1, 100, "%", 0,
                     [](ColorGrade& g, double v) { g.density.mix = v / 100; });

    Rect limitRow = area.takeTop(kClipRowHeight);
    area.takeTop(kClipRowGap);
    drawRowText(ui, limitRow.takeLeft(clipLabelWidth()), "Gamut limit", d.limit == 0);
    static const char* const kLimits[] = {"Rec.709", "Rec.2020", "Off"};
    app.namedRects["clip.color.density.limit"] = {limitRow, 3};
    int limit = d.limit;
    if (ui.segmented(inspectorId("clip.color.density.limit"), limitRow, kLimits, 3, &limit, true) &&
        limit != d.limit)
        app.changeClipColor([limit](ColorGrade& g) { g.density.limit = limit; }, false);
    app.hovered(limitRow, "Gamut limit: a negative channel desaturated toward the luminance until 0, one above 1 "
                          "clipped, on Rec.709's or Rec.2020's primaries (the matrix on them too); Off: neither, the "
                          "matrix on Rec.709's");

    Rect rowsRow = area.takeTop(kClipRowHeight);
    area.takeTop(kClipRowGap);
    drawRowText(ui, rowsRow.takeLeft(clipLabelWidth()), "Rows", !d.templateOn);
    const Rect toggle = rowsRow.takeLeft(150);
    app.namedRects["clip.color.density.template"] = {toggle, 1};
    if (ui.buttonAt(inspectorId("clip.color.density.template"), toggle,
                    d.templateOn ? "\xE2\x9C\x93 As the template" : "As the template", true, d.templateOn)) {
        const bool on = !d.templateOn;
        app.changeClipColor([on](ColorGrade& g) { g.density.templateOn = on; }, false);
    }
    app.hovered(toggle, "As the template: Cyan, Magenta and Yellow's rows as the template's, which tint the greys too "
                        "(off: the greys kept)");
}

}  // namespace

bool applyGradeChange(ds::Item& item, const std::function<void(ColorGrade&)>& change) {
    const ColorGrade before = gradeFromJson(item.clip.color);
    ColorGrade after = before;
    change(after);
    if (sameGrade(after, before)) return false;
    item.clip.color = gradeToJson(after);
    return true;
}

bool gradeHasVisibleEffect(const ColorGrade& g) {
    return !(g.exposure == 0 && g.contrast == 0 && g.temperature == 0 && g.tint == 0 && g.vibrance == 0 &&
             g.saturation == 1 && g.wheelsNeutral() && g.density.isNeutral());
}

void QuorApp::changeClipColor(const std::function<void(ColorGrade&)>& change, bool dragStep) {
    const std::vector<std::string> ids = clipPage.ids;
    editClips(ids, "Change Color", [&](ds::Item& item) { return applyGradeChange(item, change); }, dragStep);
    if (ids.empty()) return;
    if (const ds::Item* item = document.live.findItem(ids.front())) {
        const std::string who = ids.size() < 2 ? item->id : dravkit::formatString("%zu clips", ids.size());
        dravkit::logMessage("color", "the grade of %s: %s", who.c_str(),
                            gradeSummary(gradeFromJson(item->clip.color)).c_str());
    }
}

void QuorApp::labelHint(const Rect& area, const std::string& text) {
    hovered(Rect{area.x, area.y, clipLabelWidth() - 6, kClipRowHeight}, text);
}

void QuorApp::drawGradeRow(Rect& area, const std::string& label, const std::string& name, double value, double min,
                           double max, double step, double defaultValue, const std::string& unit, int decimals,
                           const std::function<void(ColorGrade&, double)>& set) {
    drawNumberRow(area, label, name, value, min, max, step, defaultValue, unit, decimals, [&](double v, bool dragStep) {
        // A scope stays up while the value is dragged.
        const bool dragging = ui->activeId != 0 || (ui->input && ui->input->leftDown);
        if (dragging && inspectorPages.showScope) inspectorPages.showScope(name);
        changeClipColor([&](ColorGrade& g) { set(g, v); }, dragStep);
    });
}

void QuorApp::drawWheelRows(Rect& area, const std::string& label, const std::string& name, int wheel, double min,
                            double max, double step, double defaultValue, int decimals, const std::string& help) {
    const GradeWheel& w = kGradeWheels[std::clamp(wheel, 0, 3)];
    const std::string key = name + ".rgb";
    const Rect hit{area.x - 10, area.y, clipLabelWidth() + 4, kClipRowHeight};
    namedRects[key] = {hit, 1};
    const dravkit::ui::Ui::Interaction it = ui->interactRect(inspectorId(key), hit, true);
    bool expanded = isExpanded(key);
    if (it.clicked) {
        expanded = !expanded;
        setExpanded(key, expanded, label + "'s red, green, blue");
    }
    const ColorGrade grade = firstGrade(*this);
    const double* channels = grade.*w.channels;
    const bool changed = std::any_of(channels, channels + 3, [&](double c) { return c != defaultValue; });
    rowTriangle(*this, Rect{area.x, area.y, area.w, kClipRowHeight}, expanded, changed, it.hovered);
    hovered(hit, help);
    drawGradeRow(area, label, name, grade.*w.master, min, max, step, defaultValue, "", decimals,
                 [master = w.master](ColorGrade& g, double v) { g.*master = v; });
    if (!expanded) return;
    static const char* const kChannels[] = {"   Red", "   Green", "   Blue"};
    static const char* const kSuffixes[] = {".r", ".g", ".b"};
    for (int c = 0; c < 3; ++c)
        drawGradeRow(area, kChannels[c], name + kSuffixes[c], channels[c], min, max, step, defaultValue, "", decimals,
                     [rgb = w.channels, c](ColorGrade& g, double v) { (g.*rgb)[c] = v; });
}

void QuorApp::drawDensityRow(Rect& area, const std::string& label, const std::string& word, double value) {
    double ColorDensity::*field = densityField(word);
    if (!field) return;
    drawGradeRow(area, label, std::string(kDensityKey) + "." + word, value * 100, -100, 100, 1, 0, "", 0,
                 [field](ColorGrade& g, double v) { g.density.*field = v / 100; });
}

void drawGradeRows(QuorApp& app, Rect& area) {
    const ColorGrade g = firstGrade(app);
    app.labelHint(area, "Exposure: the light x 2^EV, in the working space's linear light");
    app.drawGradeRow(area, "Exposure", "clip.color.ev", g.exposure, -3, 3, 0.01, 0, "EV", 2,
                     [](ColorGrade& c, double v) { c.exposure = v; });
    app.drawWheelRows(area, "Lift", "clip.color.lift", 0, -0.5, 0.5, 0.001, 0, 3,
                      "Lift: the blacks raised or lowered, white kept (on the working space's signal: in Wide Gamut "
                      "Log, whose 1.0 is far above white, the whites follow a little). The triangle: red, green, blue");
    app.drawWheelRows(area, "Gamma", "clip.color.gamma", 1, 0.25, 4, 0.01, 1, 2,
                      "Gamma: the mid-tones brighter above 1, darker below, black and white kept. The triangle: red, "
                      "green, blue");
    app.drawWheelRows(area, "Gain", "clip.color.gain", 2, 0, 4, 0.01, 1, 2,
                      "Gain: the signal x it from black, the whites the most. The triangle: red, green, blue");
    app.drawWheelRows(area, "Offset", "clip.color.offset", 3, -0.5, 0.5, 0.001, 0, 3,
                      "Offset: the whole picture up or down alike. The triangle: red, green, blue");
    app.labelHint(area, "Contrast: the slope around the 18 % grey, on the working space's signal");
    app.drawGradeRow(area, "Contrast", "clip.color.contrast", g.contrast, -100, 100, 1, 0, "", 0,
                     [](ColorGrade& c, double v) { c.contrast = v; });
    app.labelHint(area, "Saturation: the colours' chroma in Oklab, their hue and luminance kept (0 %: grey); above "
                        "100 %, limited softly at the output's gamut");
    app.drawGradeRow(area, "Saturation", "clip.color.sat", g.saturation * 100, 0, 200, 1, 100, "%", 0,
                     [](ColorGrade& c, double v) { c.saturation = v / 100; });
    app.labelHint(area, "Vibrance: the muted colours' chroma the most, the saturated ones' and skin tones' the least");
    app.drawGradeRow(area, "Vibrance", "clip.color.vib", g.vibrance * 100, -100, 100, 1, 0, "%", 0,
                     [](ColorGrade& c, double v) { c.vibrance = v / 100; });
    app.drawGradeRow(area, "Temperature", "clip.color.temp", g.temperature, -100, 100, 1, 0, "", 0,
                     [](ColorGrade& c, double v) { c.temperature = v; });
    app.drawGradeRow(area, "Tint", "clip.color.tint", g.tint, -100, 100, 1, 0, "", 0,
                     [](ColorGrade& c, double v) { c.tint = v; });
    drawDensityGroup(app, area, g);
}

}  // namespace quor
