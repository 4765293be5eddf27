// A text clip's page: its text typed in the inspector's field, its font and
// weight, size, colour, alignment, position and opacity, all set through one
// checked setter that scripts and MCP calls share.
#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/folders.h"
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/app/typed_text.h"
#include "quor/inspector/text_clip_setter.h"
#include "quor/motion/text_style.h"
#include "quor/subtitles/colour_names.h"

namespace quor {

namespace ds = dravkit::sequence;
namespace du = dravkit::ui;
using du::theme;

std::string findFontFamily(const std::vector<std::string>& families, const std::string& name) {
    for (const std::string& f : families)
        if (f == name) return f;
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string wanted = lower(name);
    for (const std::string& f : families)
        if (lower(f) == wanted) return f;
    return {};
}

namespace {

struct Weight {
    const char* word;
    const char* shown;
};
const Weight kWeights[5] = {{"light", "Light"}, {"regular", "Regular"}, {"medium", "Medium"},
                            {"bold", "Bold"},   {"black", "Black"}};
constexpr int kWeightFirstId = 80000, kFontFirstId = 80010;

std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int weightIndex(const std::string& word) {
    const std::string w = lowered(word);
    for (int i = 0; i < 5; ++i)
        if (w == kWeights[i].word) return i;
    return -1;
}

std::string lineBreaksShown(std::string s) {
    for (std::size_t at = s.find('\n'); at != std::string::npos; at = s.find('\n', at + 3)) s.replace(at, 1, " / ");
    return s;
}

struct NumberKey {
    const char* key;
    double min, max;
    double motion::TextClipStyle::*field;
    double scale;  // typed value to stored value
    const char* label;
};
const NumberKey kNumberKeys[] = {
    {"size", 0.5, 100, &motion::TextClipStyle::size, 1, "Change Text Size"},
    {"x", -100, 200, &motion::TextClipStyle::x, 1, "Move Text"},
    {"y", -100, 200, &motion::TextClipStyle::y, 1, "Move Text"},
    {"opacity", 0, 100, &motion::TextClipStyle::opacity, 0.01, "Change Opacity"},
};

const char* const kAnimationKeys[] = {"animate", "tracking", "line-spacing", "outline", "outline-color",
                                      "outline-over", "caps", "axis", "range"};

// Checks the value and sets it in the style; answers the refusal, else
// empty with the undo label.
std::string applyKey(motion::TextClipStyle& style, const std::string& key, const std::string& value,
                     const std::vector<std::string>& families, std::string& label) {
    if (key == "text") {
        style.text = value;
        style.text.erase(std::remove(style.text.begin(), style.text.end(), '\r'), style.text.end());
        label = "Change Text";
        return {};
    }
    if (key == "font") {
        const std::string family = findFontFamily(families, value);
        if (family.empty()) return "no font family " + value + " on this PC";
        style.font = family;
        label = "Change Font";
        return {};
    }
    if (key == "weight") {
        const int i = weightIndex(value);
        if (i < 0) return "no weight " + value + " (light, regular, medium, bold, black)";
        style.weight = kWeights[i].word;
        label = "Change Font Weight";
        return {};
    }
    if (key == "color") {
        const std::string typed = value.size() == 6 && value[0] != '#' ? "#" + value : value;
        const std::string colour = parseColourName(typed);
        if (colour.empty()) return "no colour " + value + " (#RRGGBB, or a swatch's name)";
        style.color = colour;
        label = "Change Text Colour";
        return {};
    }
    if (key == "align") {
        std::string word = lowered(value);
        if (word == "centre") word = "center";
        if (word != "left" && word != "center" && word != "right") return "align expects left, center or right";
        style.align = word;
        label = "Change Text Alignment";
        return {};
    }
    for (const NumberKey& n : kNumberKeys) {
        if (key != n.key) continue;
        const std::optional<double> number = readWholeDouble(value);
        if (!number || !(*number >= n.min && *number <= n.max))
            return dravkit::formatString("%s expects %g to %g", n.key, n.min, n.max);
        style.*n.field = *number * n.scale;
        label = n.label;
        return {};
    }
    return "a text clip's controls: text, font, weight, size, color, align, x, y, opacity; animate, tracking, "
           "line-spacing, outline, outline-color, outline-over, caps, axis, range";
}

}  // namespace

std::string QuorApp::setTextClip(const std::string& id, const std::string& key, const std::string& value,
                                 const std::string& via, bool drag) {
    const ds::Item* item = document.live.findItem(id);
    if (!item || item->kind != ds::ItemKind::title) return id + " is not a text clip";
    for (const char* k : kAnimationKeys)
        if (key == k) return key + ": the text animation controls are not in this build";
    const ds::Json& params = item->title.params;
    motion::TextClipStyle style = motion::textStyleOf(params);
    // The font list is asked for only when a font is set.
    std::vector<std::string> families;
    if (key == "font" && pageServices.fontFamilies) families = pageServices.fontFamilies();
    std::string label;
    const std::string refusal = applyKey(style, key, value, families, label);
    if (!refusal.empty()) return refusal;
    ds::Json written = params;
    motion::writeTextStyle(style, written);
    const std::string shownValue = lineBreaksShown(value);
    // Compared as both would be written, so a clip whose params were never
    // written makes no step for a value that is its default.
    ds::Json unchanged = params;
    motion::writeTextStyle(motion::textStyleOf(params), unchanged);
    if (written.pretty() == unchanged.pretty()) {
        dravkit::logMessage("text", "%s %s=%s (%s): as it was, no step", id.c_str(), key.c_str(), shownValue.c_str(),
                            via.c_str());
        return {};
    }
    editClips({id}, label, [&](ds::Item& it) {
        if (it.title.params.pretty() == written.pretty()) return false;
        it.title.params = written;
        return true;
    }, drag);
    dravkit::logMessage("text", "%s %s=%s (%s%s): \"%s\", %s %s, %.1f %% of the height, %s, %s, at %.1f %%, %.1f %%, %.0f %% opaque",
                        id.c_str(), key.c_str(), shownValue.c_str(), via.c_str(), drag ? ", the drag's step" : "",
                        lineBreaksShown(style.text).c_str(), style.font.c_str(), style.weight.c_str(), style.size,
                        style.color.c_str(), style.align.c_str(), style.x, style.y, style.opacity * 100);
    return {};
}

void QuorApp::openTextFontMenu(const std::string& id, const Rect& button, bool weight) {
    const ds::Item* item = document.live.findItem(id);
    if (!item || item->kind != ds::ItemKind::title) return;
    const motion::TextClipStyle style = motion::textStyleOf(item->title.params);
    du::Menu menu;
    if (weight) {
        menu.title = "the text clip's font weight";
        const int current = weightIndex(style.weight);
        for (int i = 0; i < 5; ++i) {
            du::MenuItem m;
            m.label = kWeights[i].shown;
            m.id = kWeightFirstId + i;
            m.checked = i == current;
            menu.items.push_back(m);
        }
    } else {
        menu.title = "the text clip's font";
        textFontFamilies = pageServices.fontFamilies ? pageServices.fontFamilies() : std::vector<std::string>{};
        for (std::size_t i = 0; i < textFontFamilies.size(); ++i) {
            du::MenuItem m;
            m.label = textFontFamilies[i];
            m.id = kFontFirstId + int(i);
            m.checked = lowered(textFontFamilies[i]) == lowered(style.font);
            menu.items.push_back(m);
        }
    }
    textMenuClip = id;
    dravkit::logMessage("menu", "%s of %s: %zu items", menu.title.c_str(), id.c_str(), menu.items.size());
    if (!dravkit::showContextMenu(menu, button.x, button.y + button.h) && openPopupMenu)
        openPopupMenu(menu, button.x, button.y + button.h);
}

bool QuorApp::textMenuChosen(int id) {
    if (id < kWeightFirstId || id >= kFontFirstId + int(textFontFamilies.size())) return false;
    std::string result;
    if (id < kWeightFirstId + 5)
        result = setTextClip(textMenuClip, "weight", kWeights[id - kWeightFirstId].word, "the weight popup", false);
    else if (id >= kFontFirstId)
        result = setTextClip(textMenuClip, "font", textFontFamilies[std::size_t(id - kFontFirstId)], "the font popup",
                             false);
    if (!result.empty()) showMessage(result, 1);
    return true;
}

float QuorApp::drawTextClipPage(Rect area, const ds::Item& item) {
    if (!ui) return 0;
    const float top = area.y;
    const std::string id = item.id;
    const motion::TextClipStyle style = motion::textStyleOf(item.title.params);
    beginInspectorPage();
    // Another text clip's field gives way to this clip's page.
    if (isTypingText() && typing.target != id && typing.target.find('|') == std::string::npos)
        endTyping("another text clip shown");
    const TextClipSetter set{this, id};
    const float labelW = 76 * float(dravkit::textWidthFactor());
    auto header = [&](const char* title, const std::string& hint) {
        const Rect row = area.takeTop(24);
        ui->setFont("sans-bold");
        ui->text(row.x, row.y + 12, title, theme()[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        ui->setFont("sans");
        if (!hint.empty()) ui->text(row.right(), row.y + 12, hint, theme()[8], 13, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
    };
    auto rowLabel = [&](const Rect& row, const char* label) {
        ui->text(row.x, row.y + row.h / 2, label, theme()[6], 13, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    };
    ui->accentOverride = theme()[37];
    ui->accentOverrideOn = true;

    header("TEXT", typing.target == id ? "Return keeps it, Shift+Return: a new line" : "");
    area.takeTop(4);
    const Rect box{area.x, area.y, area.w, 0};
    const float boxH = textArea(id, box, style.text, "Click here to type the text",
                                [this, id](const std::string& text, const std::string& how) {
                                    return setTextClip(id, "text", text, "the text field (" + how + ")", false);
                                });
    hovered(Rect{box.x, box.y, box.w, boxH}, "The text: Return keeps it, Shift+Return or Option+Return a new line, Esc leaves it");
    area.takeTop(boxH + 12);

    header("LOOK", "");
    area.takeTop(6);
    {  // Font and weight.
        Rect row = area.takeTop(24);
        rowLabel(row, "Font");
        Rect value{row.x + labelW, row.y, row.w - labelW, 24};
        const Rect weightButton = value.takeRight(std::floor(0.38f * value.w));
        value.takeRight(6);
        const Rect fontButton = value;
        namedRects["text.font"] = {fontButton, 1};
        namedRects["text.weight"] = {weightButton, 1};
        const std::string fontLabel = ui->elide(style.font, fontButton.w - 28, 13) + "  \u25BE";
        const int w = weightIndex(style.weight);
        const std::string weightLabel = std::string(w < 0 ? "Bold" : kWeights[w].shown) + "  \u25BE";
        if (ui->buttonAt(inspectorId("text.font"), fontButton, fontLabel.c_str())) openTextFontMenu(id, fontButton, false);
        if (ui->buttonAt(inspectorId("text.weight"), weightButton, weightLabel.c_str()))
            openTextFontMenu(id, weightButton, true);
        hovered(row, "The font: a family of the PC's, and its weight (the family's nearest face)");
        area.takeTop(5);
    }
    struct SliderRow {
        const char* label;
        const char* key;
        double shown, min, max, step, def, fieldMin, fieldMax;
        const char* help;
    };
    auto sliderRow = [&](const SliderRow& s) {
        Rect row = area.takeTop(24);
        rowLabel(row, s.label);
        Rect value{row.x + labelW, row.y, row.w - labelW, 24};
        const Rect unit = value.takeRight(18);
        const Rect field = value.takeRight(58);
        value.takeRight(8);
        const std::string name = std::string("text.") + s.key;
        double v = s.shown;
        // A press where the knob already is changes nothing and starts no step.
        if (inspectorSlider(name, value, v, s.min, s.max, s.step, s.def) &&
            std::round(v * 10) != std::round(s.shown * 10)) {
            const double rounded = std::round(v * 10) / 10;
            set(s.key, ds::numberText(rounded), "the inspector's slider", sameControl(name));
        }
        namedRects[name + ".field"] = {field, 1};
        double typed = s.shown;
        if (ui->scrubFieldById(inspectorId(name + ".field"), field, &typed, s.fieldMin, s.fieldMax, 1, true, s.step))
            set(s.key, ds::numberText(typed), "the inspector's field", false);
        ui->text(unit.right(), unit.y + 12, "%", theme()[7], 13, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
        hovered(row, s.help);
        area.takeTop(5);
    };
    sliderRow({"Size", "size", style.size, 1, 30, 0.1, 9, 0.5, 100,
               "The text's size: its font's em, a fraction of the frame's height (double click: the default)"});
    {  // Colour swatches and the custom colour's field.
        Rect row = area.takeTop(24);
        rowLabel(row, "Colour");
        const Rect strip{row.x + labelW - 2, row.y + 4, row.w - labelW + 2, 16};
        namedRects["text.color"] = {strip, 12};
        const float cell = strip.w / 12;
        const float side = std::min(16.f, cell - 3);
        const std::string current = lowered(style.color);
        int lit = -1;
        for (int i = 0; i < 11; ++i)
            if (lowered(kSwatches[i].colour) == current) {
                lit = i;
                break;
            }
        for (int i = 0; i < 11; ++i) {
            const Rect sq{strip.x + cell * float(i) + (cell - side) / 2, strip.y + (16 - side) / 2, side, side};
            const auto it = ui->interact(du::widgetId("inspector.text.color#" + std::to_string(i)), sq, true);
            if (ui->vg) {
                unsigned r = 255, g = 255, b = 255;
                std::sscanf(kSwatches[i].colour, "#%02x%02x%02x", &r, &g, &b);
                du::fillRoundedRect(ui->vg, sq.x, sq.y, sq.w, sq.h, 3, nvgRGB(r, g, b));
                nvgBeginPath(ui->vg);
                nvgRoundedRect(ui->vg, sq.x, sq.y, sq.w, sq.h, 3);
                nvgStrokeWidth(ui->vg, i == lit ? 2.f : 1.f);
                nvgStrokeColor(ui->vg, i == lit ? theme()[9] : theme()[it.hovered ? 13 : 14]);
                nvgStroke(ui->vg);
            }
            hovered(sq, kSwatches[i].name);
            if (it.clicked && i != lit) set("color", kSwatches[i].colour, "the inspector's swatch", false);
        }
        area.takeTop(5);
    }
    {  // Hex.
        Rect row = area.takeTop(24);
        rowLabel(row, "Hex");
        const Rect field{row.x + labelW, row.y + 1, std::min(86.f, row.w - labelW), 22};
        namedRects["text.hex"] = {field, 1};
        std::string hex = style.color;
        if (ui->textField(inspectorId("text.hex"), field, hex, true, 7, false) && hex != style.color) {
            if (hex.size() == 6 && hex[0] != '#') hex = "#" + hex;
            if (parseColourName(hex).empty() || hex[0] != '#') showMessage("A colour is #RRGGBB (six hex digits)", 1);
            else set("color", hex, "the inspector's hex field", false);
        }
        hovered(field, "The colour's hex: #RRGGBB");
        area.takeTop(5);
    }
    {  // Align.
        Rect row = area.takeTop(24);
        rowLabel(row, "Align");
        const Rect cells{row.x + labelW, row.y + 1, row.w - labelW, 22};
        namedRects["text.align"] = {cells, 3};
        static const char* const labels[] = {"Left", "Centre", "Right"};
        static const char* const words[] = {"left", "center", "right"};
        const int selected = style.align == "left" ? 0 : style.align == "right" ? 2 : 1;
        int picked = selected;
        if (ui->segmented(inspectorId("text.align"), cells, labels, 3, &picked, true) && picked != selected)
            set("align", words[picked], "the inspector", false);
        hovered(row, "The lines' alignment at X: their starts (Left), their middles (Centre), their ends (Right)");
        area.takeTop(5);
    }
    sliderRow({"Position X", "x", style.x, 0, 100, 0.1, 50, -100, 200,
               "Where the lines are across the frame: a fraction of its width from its left (double click: the middle)"});
    sliderRow({"Position Y", "y", style.y, 0, 100, 0.1, 50, -100, 200,
               "Where the lines' middle is down the frame: a fraction of its height from its top (double click: the middle)"});
    sliderRow({"Opacity", "opacity", style.opacity * 100, 0, 100, 1, 100, 0, 100,
               "The text's opacity over the picture under it (the Motion Editor's Opacity the same; double click: 100 %)"});
    if (item.title.keyframes.kind == ds::Json::Object && !item.title.keyframes.members.empty()) {
        std::string names;
        for (const auto& m : item.title.keyframes.members) names += (names.empty() ? "" : ", ") + m.first;
        const Rect row = area.takeTop(16);
        ui->literalText(row.x + labelW, row.y + 8, "animated: " + names, theme()[8], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        area.takeTop(5);
    }
    // The clip's video effects, 14 pt further left and 26 pt wider than the page.
    if (inspectorPages.videoFx) {
        const Rect fxArea{area.x - 14, area.y, area.w + 26, area.h};
        float fy = area.y + 10;
        inspectorPages.videoFx(fxArea, fxArea.x + 14, fy, FxOwner{FxOwner::clip, id}, "text");
        area.y = std::max(area.y, fy);
    }
    ui->accentOverrideOn = false;
    return area.y - top;
}

}  // namespace quor
