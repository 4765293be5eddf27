// The output pages of a track, a library group or the master: opacity,
// blend, the master's transform and grade, mute, volume and pan, with
// keyframe diamonds on opacity, volume and pan. Every change is one call of
// the page's apply callback, which makes or joins the undo step.
#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/anim/blend_modes.h"
#include "quor/anim/describe.h"
#include "quor/anim/keys.h"
#include "quor/anim/values.h"
#include "quor/app/quor_app.h"
#include "quor/colour/grade_params.h"
#include "quor/inspector/grade_json.h"
#include "quor/timeline/paint.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

AnimChannel outputChannel(const std::string& key) { return {ds::AnimParam::gainDb, "out", key}; }

void drawKeyDiamond(NVGcontext* vg, float cx, float cy, float half, const NVGcolor& c, bool filled) {
    if (!vg) return;
    if (filled) return drawDiamond(vg, cx, cy, half, c);
    diamondPath(vg, cx, cy, half);
    nvgStrokeWidth(vg, 1.3f);
    nvgStrokeColor(vg, c);
    nvgStroke(vg);
}

bool hasKeys(const ds::KeyframeMap& keyframes, const std::string& key) {
    const auto it = keyframes.find(key);
    return it != keyframes.end() && !it->second.empty();
}

namespace {

const NVGcolor kDim = nvgRGB(146, 151, 160);
const NVGcolor kLight = nvgRGB(218, 221, 226);
const char* const kBlendNames[] = {"Normal", "Add", "Screen", "Multiply", "Lighten", "Darken"};

// One number row as the page table gives it.
struct NumberRow {
    const char* label;
    const char* name;
    double value;
    double min, max, step, defaultValue;
    int decimals;
    const char* unit;
    std::function<void(OutputFields&, double)> set;
    std::string help;
    const char* channel = nullptr;  // an output key, or none
};

double& staticOf(OutputFields& f, const std::string& key) {
    return key == "volumeDb" ? f.volumeDb : key == "pan" ? f.pan : f.opacity;
}

// A number field pressed and dragged 3 points, not cancelled.
bool scrubbing(const dravkit::ui::Ui& ui) { return ui.scrubId != 0 && ui.scrubMoved && !ui.scrubCancelled; }

}  // namespace

void QuorApp::drawOutputPages(const Rect& panel, float labelX, float controlX, float& y, const std::string& kind,
                              const std::string& owner, const OutputFields& fields, const OutputApply& apply,
                              const FxOwner& fxOwner, OutputPart part) {
    if (!ui) return;
    beginInspectorPage();
    const std::int64_t at = std::max<std::int64_t>(playhead, 0);
    const std::string tc = keyTimecode(document.live, at);
    const float r0 = panel.right() - 12;
    const float toggleW = std::min((panel.right() - labelX - 12 - 8) / 2, 96.f);
    const bool group = kind == "group", track = kind == "track";
    const NVGcolor text = theme()[6];
    const int middle = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;
    auto full = [&](const std::string& n) { return kind + "." + n; };

    auto section = [&](const char* title, const std::string& help) {
        const Rect r{labelX, y - 9, r0 - labelX, 24};
        if (!help.empty()) {
            namedRects[full("page")] = {r, 2};
            hovered(r, help);
        }
        ui->setFont("sans-bold");
        if (ui->vg) nvgTextLetterSpacing(ui->vg, 1);
        ui->text(labelX, r.y + r.h / 2, title, theme()[7], 11, middle);
        if (ui->vg) nvgTextLetterSpacing(ui->vg, 0);
        ui->setFont("sans");
        y += 30;
    };

    // Answers whether the document changed; only then is a line logged.
    auto setValue = [&](const NumberRow& row, double v, bool merge) {
        v = std::clamp(v, row.min, row.max);
        const char* word = merge ? "the drag's step" : "an undo step";
        const std::uint64_t before = document.changeCounter;
        if (row.channel && hasKeys(fields.keyframes, row.channel)) {
            const std::string key = row.channel;
            const double stored = v / outputValueSpec(key).scale;
            apply(dravkit::formatString("%s %s Keyframe at %s", owner.c_str(), row.label, tc.c_str()),
                  [&](OutputFields& f) { setOutputKey(f.keyframes, key, at, stored); }, merge);
            if (document.changeCounter != before)
                dravkit::logMessage("automation", "%s %s keyframe at %s: %s (%s); %s", owner.c_str(), row.label,
                                    tc.c_str(), outputValueText(key, quantizeOutput(key, stored)).c_str(), word,
                                    describeKeyframes(document.live, fxOwner, outputChannel(key)).c_str());
        } else {
            apply(owner + " " + row.label, [&](OutputFields& f) { row.set(f, v); }, merge);
            if (document.changeCounter != before)
                dravkit::logMessage("inspector", "%s %s %.*f%s (%s)", owner.c_str(), row.label, row.decimals, v,
                                    row.unit, word);
        }
        return document.changeCounter != before;
    };

    auto diamond = [&](const NumberRow& row, const Rect& box) {
        const std::string key = row.channel;
        const std::string name = full(std::string(row.name) + ".key");
        namedRects[name] = {box, 1};
        const auto it = ui->interactRect(inspectorId(name), box, true);
        const auto found = fields.keyframes.find(key);
        const ds::KeyChannel none;
        const ds::KeyChannel& keys = found == fields.keyframes.end() ? none : found->second;
        const bool animated = !keys.empty();
        const bool keyHere = std::any_of(keys.begin(), keys.end(), [&](const ds::Keyframe& k) { return k.frame == at; });
        const NVGcolor c = animated ? text : it.hovered ? kLight : kDim;
        drawKeyDiamond(ui->vg, box.x + 8, box.y + 10, it.hovered ? 5.5f : 5.f, c, keyHere);
        if (animated) {
            const char* lane = group   ? "; a group's in the inspector alone, no lane"
                               : track ? ", its Automation lane under the track"
                                       : ", its Automation lane under the tracks";
            hovered(box, dravkit::formatString(
                             "%s animated (%zu keyframes%s): the slider and the field set the keyframe at the "
                             "playhead; click: %s; Option-click: every keyframe removed (the value at the playhead kept)",
                             row.label, keys.size(), lane,
                             keyHere ? "this keyframe removed (the last one: animation off)" : "a keyframe here"));
        } else {
            hovered(box, std::string("Animate ") + row.label +
                             ": a keyframe at the playhead, the value as it is; then each value set at another frame "
                             "is a keyframe there");
        }
        if (!it.clicked) return;
        const bool alt = ui->input && (ui->input->modifiers & 4u);
        const KeyCommand command = keyCommandFor(animated, keyHere, alt);
        std::string label;
        if (command == KeyCommand::keyframe || command == KeyCommand::removeKeyframe)
            label = dravkit::formatString("%s %s %s Keyframe at %s", command == KeyCommand::keyframe ? "Add" : "Remove",
                                          owner.c_str(), row.label, tc.c_str());
        else
            label = dravkit::formatString("%s %s %s", keyCommandLabel(command), owner.c_str(), row.label);
        apply(label, [&](OutputFields& f) { outputKeyCommand(f.keyframes, staticOf(f, key), key, at, command); },
              false);
        dravkit::logMessage("automation", "%s %s animation: %s (the inspector's diamond at %s%s): %s", owner.c_str(),
                            row.label, keyCommandStatus(command), tc.c_str(),
                            command == KeyCommand::stopAnimating && animated ? ", Option" : "",
                            describeKeyframes(document.live, fxOwner, outputChannel(key)).c_str());
    };

    auto numberRow = [&](const NumberRow& row) {
        double shown = row.value;
        if (row.channel && hasKeys(fields.keyframes, row.channel)) {
            const ValueSpec& spec = outputValueSpec(row.channel);
            shown = outputValueAt(fields.keyframes, row.channel, double(at), row.value / spec.scale) * spec.scale;
        }
        const bool atDefault = std::fabs(shown - row.defaultValue) < 0.5 * std::pow(10.0, -std::max(row.decimals, 0));
        ui->text(labelX, y, row.label, colourOr(atDefault, kDim), 11, middle);
        float right = row.channel ? r0 - 20 : r0;
        right -= 22;
        const Rect field{right - 54, y - 10, 50, 20};
        const Rect slider{controlX, y - 8, std::max(right - 54 - 8 - controlX, 20.f), 16};
        double dragged = shown;
        // A drag's first change that made a step is the one its later changes join.
        if (inspectorSlider(full(row.name), slider, dragged, row.min, row.max, row.step, row.defaultValue) &&
            setValue(row, dragged, lastControl == full(row.name)))
            lastControl = full(row.name);
        const std::string fieldName = full(std::string(row.name) + ".field");
        namedRects[fieldName] = {field, 1};
        double typed = shown;
        if (ui->scrubField("inspector." + fieldName, field, &typed, row.min, row.max, row.decimals, true, row.step) &&
            typed != shown)
            setValue(row, typed, false);
        ui->text(right + 22, y, row.unit, kDim, 13, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
        hovered(Rect{labelX, y - 10, controlX - labelX, 20}, row.help);
        if (row.channel) diamond(row, Rect{r0 - 16, y - 10, 16, 20});
        y += 26;
    };

    auto toggle = [&](const Rect& r, const char* name, const char* on, const char* off, bool state,
                      std::function<void(OutputFields&, bool)> set, const char* word, const char* help) {
        namedRects[full(name)] = {r, 1};
        if (ui->button(inspectorId(full(name)), r, state ? on : off, true, state, 0)) {
            apply(std::string(word) + " " + owner, [&](OutputFields& f) { set(f, !state); }, false);
            dravkit::logMessage("inspector", "%s: %s %s (an undo step)", owner.c_str(), word, state ? "off" : "on");
        }
        hovered(r, help);
    };

    if (part != OutputPart::sound) {
        section("VIDEO", track || group ? "Its output (as a group bus's): its picture and its video effects here, its "
                                          "sound and its audio effects under them"
                                        : "Its output: its picture here (its sound, its effects: the Timeline block's)");
        numberRow({"Opacity", "opacity", fields.opacity * 100, 0, 100, 1, 100, 0, "%",
                   [](OutputFields& f, double v) { f.opacity = v / 100; },
                   group   ? "Opacity: its clips' pictures, each one's multiplied by it (Track > Group > Clip)"
                   : track ? "Opacity: its picture over the tracks under it"
                           : "Opacity: the frame over black",
                   "opacity"});
    }
    if (part != OutputPart::sound && fields.layered) {
        drawBlendRow(panel, labelX, controlX, y, kind, owner, fields, apply);
        y += 8;
        if (inspectorPages.videoFx) inspectorPages.videoFx(panel, labelX, y, fxOwner, kind);
    } else if (part != OutputPart::sound) {
        const auto transformRow = [&](const char* label, const char* name, double value, double min, double max,
                                      double step, double def, int decimals, const char* unit, double OutputFields::*m,
                                      const char* help) {
            numberRow({label, name, value, min, max, step, def, decimals, unit,
                       [m](OutputFields& f, double v) { f.*m = v; }, help});
        };
        transformRow("Scale", "scale", fields.scale, 0.1, 4, 0.01, 1, 2, "x", &OutputFields::scale,
                     "Scale: around the frame's centre");
        transformRow("X", "x", fields.x, -100, 100, 0.1, 0, 1, "%", &OutputFields::x, "X: of the frame's width, right +");
        transformRow("Y", "y", fields.y, -100, 100, 0.1, 0, 1, "%", &OutputFields::y, "Y: of the frame's height, up +");
        transformRow("Rotation", "rotation", fields.rotation, -180, 180, 0.1, 0, 1, "\xC2\xB0", &OutputFields::rotation,
                     "Rotation: counter-clockwise");
        toggle(Rect{labelX, y - 10, toggleW, 20}, "flipH", "\xE2\x9C\x93 Flip H", "Flip H", fields.flipH,
               [](OutputFields& f, bool v) { f.flipH = v; }, "Flip Horizontally", "Flip H: mirrored left to right");
        toggle(Rect{labelX + toggleW + 8, y - 10, toggleW, 20}, "flipV", "\xE2\x9C\x93 Flip V", "Flip V", fields.flipV,
               [](OutputFields& f, bool v) { f.flipV = v; }, "Flip Vertically", "Flip V: upside down");
        y += 30;
        const dravkit::ui::ColorGrade grade = gradeFromJson(fields.grade);
        const auto gradeRow = [&](const char* label, const char* name, double shown, double min, double max,
                                  double step, double def, int decimals, const char* unit, const char* help) {
            numberRow({label, name, shown, min, max, step, def, decimals, unit,
                       [this, name](OutputFields& f, double v) {
                           if (ui && (ui->activeId != 0 || scrubbing(*ui)) && inspectorPages.showScope)
                               inspectorPages.showScope(name);
                           dravkit::ui::ColorGrade g = gradeFromJson(f.grade);
                           if (setGradeParam(g, name, v)) f.grade = gradeToJson(g);
                       },
                       help});
        };
        gradeRow("Exposure", "exposure", grade.exposure, -3, 3, 0.01, 0, 2, "EV",
                 "Exposure: the light x 2^EV (the working space's)");
        gradeRow("Contrast", "contrast", grade.contrast, -100, 100, 1, 0, 0, "",
                 "Contrast: around the working space's pivot");
        gradeRow("Saturation", "saturation", grade.saturation * 100, 0, 200, 1, 100, 0, "%", "Saturation");
        gradeRow("Temperature", "temperature", grade.temperature, -100, 100, 1, 0, 0, "", "Temperature: warmer +");
        gradeRow("Tint", "tint", grade.tint, -100, 100, 1, 0, 0, "", "Tint: magenta +");
        if (fields.grade.kind != ds::Json::Kind::Null) {
            const Rect r{labelX, y - 10, toggleW, 20};
            namedRects[full("grade.reset")] = {r, 1};
            if (ui->buttonAt(inspectorId(full("grade.reset")), r, "Reset Grade")) {
                apply(owner + " Reset Grade", [](OutputFields& f) { f.grade = ds::Json(); }, false);
                dravkit::logMessage("inspector", "%s: its grade reset (an undo step)", owner.c_str());
            }
            y += 26;
        }
        if (part == OutputPart::masterPicture) return;
    }
    if (part == OutputPart::whole) {
        y += 8;
        section("AUDIO", "");
    }
    if (!fields.layered) {
        toggle(Rect{labelX, y - 10, toggleW, 20}, "mute", "\xE2\x9C\x93 Muted", "Mute", fields.mute,
               [](OutputFields& f, bool v) { f.mute = v; }, "Mute", "Mute: nothing heard");
        y += 26;
    }
    numberRow({"Volume", "volume", fields.volumeDb, -60, 12, 0.1, 0, 1, "dB",
               [](OutputFields& f, double v) { f.volumeDb = std::round(v * 10) / 10; },
               group   ? "Volume: its clips' sounds', after their own"
               : track ? "Volume: its sound's, after its clips' (its bus)"
                       : "Volume: the mix's",
               "volumeDb"});
    numberRow({"Pan", "pan", fields.pan * 100, -100, 100, 1, 0, 0, "L/R", [](OutputFields& f, double v) { f.pan = v / 100; },
               group ? "Pan: a balance of its clips' sounds, left - right +" : "Pan: a balance, left - right +", "pan"});
}

NVGcolor colourOr(bool flag, const NVGcolor& colour) { return flag ? colour : theme()[6]; }

void QuorApp::drawBlendRow(const Rect& panel, float labelX, float controlX, float& y, const std::string& kind,
                           const std::string& owner, const OutputFields& fields, const OutputApply& apply) {
    const int index = blendModeOf(fields.blend);
    ui->text(labelX, y, "Blend", index == blendNormal ? kDim : theme()[6], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    const float r0 = panel.right() - 12;
    const Rect button{controlX, y - 10, std::min(r0 - controlX, 150.f), 20};
    namedRects[kind + ".blend"] = {button, 6};
    namedRects[kind + ".blend2"] = {Rect{button.x + button.w / 2, button.y, button.w / 2, button.h}, 3};
    blendPopup.ownerLabel = owner;
    blendPopup.current = blendModeName(index);
    blendPopup.apply = apply;
    blendPopup.button = button;
    blendPopup.armed = true;
    inspector.blendRowDrawn = true;
    const std::string shown = std::string(kBlendNames[index]) + "  \xE2\x96\xBE";
    if (ui->buttonAt(inspectorId(kind + ".blend"), button, shown.c_str())) {
        if (blendPopup.scriptedChoice >= 0 && blendPopup.scriptedChoice <= 5) applyScriptedBlend();
        else openBlendMenu(button.x, button.y + button.h + 2);
    }
    hovered(button, kind == "group" ? "Blend: how its clips' pictures go over what is under them (Normal: each its "
                                      "own; click: the six modes)"
                                    : "Blend: how its picture goes over the tracks under it (click: the six modes)");
    y += 26;
}

}  // namespace quor
