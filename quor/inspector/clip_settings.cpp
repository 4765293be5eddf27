// The clip settings text, its reading (every value checked, as any program
// can fill the clipboard) and the groups' descriptions.
#include "quor/inspector/clip_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>

#include "cq/color/space.h"
#include "dravkit/log.h"
#include "quor/edit/clipboard.h"
#include "quor/effects/ofx_plugins.h"
#include "quor/inspector/effect_stack_json.h"
#include "quor/inspector/grade_json.h"

namespace quor {

namespace ds = dravkit::sequence;
using ds::Json;

namespace {

const char* const kGroupNames[kClipSettingsGroups] = {"Transform", "Color", "FX", "Sound", "Stabilization"};

// A finite number, else nothing: a huge text reads as infinity.
std::optional<double> finiteNumber(const Json* value) {
    if (!value || value->kind != Json::Number || !std::isfinite(value->number)) return std::nullopt;
    return value->number;
}

double numberOr(const Json& object, const char* key, double fallback) {
    return finiteNumber(object.find(key)).value_or(fallback);
}

bool isTrue(const Json& object, const char* key) {
    const Json* value = object.find(key);
    return value && value->kind == Json::Bool && value->boolean;
}

bool knownSpace(const std::string& key) {
    cq::color::Space space{};
    return cq::color::findSpace(key, space);
}

std::string joinParts(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : " \xC2\xB7 ") + part;
    return out;
}

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

struct ProcessCopy {
    std::mutex mutex;
    std::optional<ClipSettings> settings;
};
ProcessCopy& processCopy() {
    static ProcessCopy copy;
    return copy;
}

std::string fitName(const std::string& fit) {
    static const std::pair<const char*, const char*> names[] = {
        {"movie", "Fit"}, {"cover", "Fill"}, {"width", "Width"}, {"height", "Height"}, {"none", "None"}};
    for (const auto& [key, name] : names)
        if (fit == key) return name;
    return fit;
}

std::string describeWheels(const dravkit::ui::ColorGrade& grade) {
    std::vector<std::string> parts;
    for (const ds::GradeWheel& wheel : ds::kGradeWheels) {
        const double master = grade.*wheel.master;
        const double(&rgb)[3] = grade.*wheel.channels;
        const bool tinted = rgb[0] != wheel.neutral || rgb[1] != wheel.neutral || rgb[2] != wheel.neutral;
        if (master == wheel.neutral && !tinted) continue;
        std::string part = std::string(wheel.name) + " " + formatSnapped(master);
        if (tinted)
            part += " (" + formatSnapped(rgb[0]) + "/" + formatSnapped(rgb[1]) + "/" + formatSnapped(rgb[2]) + ")";
        parts.push_back(part);
    }
    return joinParts(parts);
}

}  // namespace

std::string formatSnapped(double value) {
    return dravkit::formatString("%g", std::fabs(value) < 1e-9 ? 0.0 : value);
}

const char* clipSettingsGroupName(int group) {
    return group >= 0 && group < kClipSettingsGroups ? kGroupNames[group] : "";
}

bool clipSettingsGroupOf(const std::string& name, int& group) {
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, int> names[] = {
        {"transform", kTransform}, {"color", kColor},         {"colour", kColor},
        {"fx", kFx},               {"effects", kFx},          {"sound", kSound},
        {"audio", kSound},         {"stabilization", kStabilization}, {"stabilisation", kStabilization}};
    for (const auto& [key, index] : names)
        if (lower == key) {
            group = index;
            return true;
        }
    return false;
}

std::string ClipSettings::toText() const {
    Json root = Json::makeObject();
    root.set("format", Json::makeString(clipSettingsFormat()));
    root.set("version", Json::makeInt(1));
    root.set("from", Json::makeString(from));
    if (groups[kTransform]) {
        Json t = Json::makeObject();
        t.set("fit", Json::makeString(fit));
        t.set("scale", Json::makeNumber(scale));
        t.set("x", Json::makeNumber(x));
        t.set("y", Json::makeNumber(y));
        t.set("rotationDeg", Json::makeNumber(rotationDeg));
        t.set("flipH", Json::makeBool(flipH));
        t.set("flipV", Json::makeBool(flipV));
        t.set("desqueeze", Json::makeNumber(desqueeze));
        if (hasOpacity) {
            t.set("opacity", Json::makeNumber(opacity));
            if (!opacityKeys.empty()) {
                Json keys = Json::makeArray();
                for (const auto& [seconds, value] : opacityKeys) {
                    Json pair = Json::makeArray();
                    pair.push(Json::makeNumber(seconds));
                    pair.push(Json::makeNumber(value));
                    keys.push(std::move(pair));
                }
                t.set("opacityKeys", std::move(keys));
            }
        }
        root.set("transform", std::move(t));
    }
    if (groups[kColor]) {
        root.set("color", color);
        if (hasInput) {
            root.set("inputSpace", Json::makeString(inputSpace));
            if (!inputLut.empty()) root.set("inputLut", Json::makeString(inputLut));
        }
    }
    if (groups[kFx]) root.set("effects", effects);
    if (groups[kSound]) {
        Json s = Json::makeObject();
        s.set("gainDb", Json::makeNumber(gainDb));
        s.set("pan", Json::makeNumber(pan));
        s.set("fadeInSec", Json::makeNumber(fadeInSec));
        s.set("fadeOutSec", Json::makeNumber(fadeOutSec));
        s.set("muted", Json::makeBool(muted));
        root.set("sound", std::move(s));
    }
    if (groups[kStabilization]) root.set("stabilization", stabilization);
    return root.pretty() + "\n";
}

bool ClipSettings::fromText(const std::string& text, ClipSettings& out, std::string& reason) {
    Json root;
    std::string error;
    if (!Json::parse(text, root, error)) {
        reason = error;
        return false;
    }
    const Json* format = root.find("format");
    if (root.kind != Json::Object || !format || format->kind != Json::String || format->text != clipSettingsFormat()) {
        reason = "not a clip's settings";
        return false;
    }
    // Json::integer gives 0 for a number out of the 64-bit range.
    const Json* version = root.find("version");
    if (!version || version->kind != Json::Number || version->integer(0) != 1) {
        reason = "a version this build does not read";
        return false;
    }
    ClipSettings s;
    if (const Json* from = root.find("from")) s.from = from->string();
    if (const Json* t = root.find("transform"); t && t->kind == Json::Object) {
        s.groups[kTransform] = true;
        if (const Json* fit = t->find("fit"); fit && fit->kind == Json::String && !fit->text.empty()) s.fit = fit->text;
        s.scale = numberOr(*t, "scale", 1);
        s.x = numberOr(*t, "x", 0);
        s.y = numberOr(*t, "y", 0);
        s.rotationDeg = numberOr(*t, "rotationDeg", 0);
        s.flipH = isTrue(*t, "flipH");
        s.flipV = isTrue(*t, "flipV");
        s.desqueeze = numberOr(*t, "desqueeze", 1);
        if (std::optional<double> opacity = finiteNumber(t->find("opacity"))) {
            s.hasOpacity = true;
            s.opacity = std::clamp(*opacity, 0.0, 1.0);
            if (const Json* keys = t->find("opacityKeys"); keys && keys->kind == Json::Array)
                for (const Json& key : keys->elements) {
                    if (key.kind != Json::Array || key.elements.size() != 2) continue;
                    const std::optional<double> at = finiteNumber(&key.elements[0]);
                    const std::optional<double> value = finiteNumber(&key.elements[1]);
                    if (at && value) s.opacityKeys.emplace_back(*at, std::clamp(*value, 0.0, 1.0));
                }
        }
    }
    if (const Json* color = root.find("color")) {
        s.groups[kColor] = true;
        s.color = *color;
        const Json* space = root.find("inputSpace");
        if (space && space->kind == Json::String &&
            (space->text.empty() || space->text == "none" || knownSpace(space->text))) {
            s.hasInput = true;
            s.inputSpace = space->text;
            if (const Json* lut = root.find("inputLut"); lut && lut->kind == Json::String) s.inputLut = lut->text;
        }
    }
    if (const Json* effects = root.find("effects")) {
        s.groups[kFx] = true;
        s.effects = *effects;
    }
    if (const Json* sound = root.find("sound"); sound && sound->kind == Json::Object) {
        s.groups[kSound] = true;
        s.gainDb = numberOr(*sound, "gainDb", 0);
        s.pan = numberOr(*sound, "pan", 0);
        s.fadeInSec = std::max(0.0, numberOr(*sound, "fadeInSec", 0));
        s.fadeOutSec = std::max(0.0, numberOr(*sound, "fadeOutSec", 0));
        s.muted = isTrue(*sound, "muted");
    }
    // Only an object or null can stand in the project as a source's settings.
    if (const Json* stabilization = root.find("stabilization");
        stabilization && (stabilization->kind == Json::Object || stabilization->kind == Json::Null)) {
        s.groups[kStabilization] = true;
        s.stabilization = *stabilization;
    }
    if (s.groups == std::array<bool, 5>{}) {
        reason = "no group in it";
        return false;
    }
    out = std::move(s);
    return true;
}

std::string ClipSettings::describe(int group) const {
    std::vector<std::string> parts;
    switch (group) {
    case kTransform:
        parts.push_back(fitName(fit));
        parts.push_back(formatSnapped(scale * 100) + " %");
        if (x != 0 || y != 0) parts.push_back("at " + formatSnapped(x) + ", " + formatSnapped(y) + " %");
        if (rotationDeg != 0) parts.push_back(formatSnapped(rotationDeg) + "\xC2\xB0");
        if (flipH) parts.push_back("flip H");
        if (flipV) parts.push_back("flip V");
        if (desqueeze != 1) parts.push_back("desqueeze " + formatSnapped(desqueeze));
        if (hasOpacity) {
            if (!opacityKeys.empty())
                parts.push_back(dravkit::formatString("opacity animated (%zu keyframe%s)", opacityKeys.size(),
                                                      plural(opacityKeys.size()).c_str()));
            else if (opacity != 1)
                parts.push_back("opacity " + formatSnapped(opacity * 100) + " %");
        }
        break;
    case kColor: {
        std::string input;
        if (hasInput) {
            cq::color::Space space{};
            if (!inputLut.empty())
                input = "input LUT " + inputLut;
            else if (inputSpace == "none")
                input = "input None";
            else if (cq::color::findSpace(inputSpace, space))
                input = std::string("input ") + cq::color::spaceName(space);
            else
                input = "input Auto";
        }
        const dravkit::ui::ColorGrade grade = gradeFromJson(color);
        if (!input.empty()) parts.push_back(input);
        if (gradeIsNeutral(grade)) {
            parts.push_back("as shot");
            break;
        }
        if (grade.exposure != 0) parts.push_back(dravkit::formatString("%+.2f EV", grade.exposure));
        if (std::string wheels = describeWheels(grade); !wheels.empty()) parts.push_back(wheels);
        if (grade.contrast != 0) parts.push_back("contrast " + formatSnapped(grade.contrast));
        if (grade.saturation != 1) parts.push_back("saturation " + formatSnapped(grade.saturation * 100) + " %");
        if (grade.vibrance != 0) parts.push_back("vibrance " + formatSnapped(grade.vibrance * 100) + " %");
        if (grade.temperature != 0) parts.push_back("temperature " + formatSnapped(grade.temperature));
        if (grade.tint != 0) parts.push_back("tint " + formatSnapped(grade.tint));
        if (!grade.density.isNeutral())
            parts.push_back("Colour Control " + formatSnapped(grade.density.global) + ", mix " +
                            formatSnapped(grade.density.mix * 100) + " %");
        break;
    }
    case kFx: {
        const cadrell::EffectStack stack = effectStackFromJson(effects);
        if (stack.stack.empty()) return "none";
        std::string labels;
        for (const auto& entry : stack.stack) labels += (labels.empty() ? "" : ", ") + ofxPluginLabel(entry.plugin);
        return dravkit::formatString("%zu plugin%s: ", stack.stack.size(), plural(stack.stack.size()).c_str()) +
               labels + (stack.off ? " (off)" : "");
    }
    case kSound:
        parts.push_back(dravkit::formatString("%.1f dB", gainDb));
        if (pan != 0) parts.push_back("pan " + formatSnapped(pan * 100));
        if (fadeInSec > 0 || fadeOutSec > 0)
            parts.push_back("fades " + formatSnapped(std::round(fadeInSec * 1000)) + " / " +
                            formatSnapped(std::round(fadeOutSec * 1000)) + " ms");
        if (muted) parts.push_back("muted");
        break;
    case kStabilization:
        if (stabilization.kind == Json::Null) return "off";
        parts.push_back("on");
        if (std::optional<double> smooth = finiteNumber(stabilization.find("smoothness")))
            parts.push_back("smoothness " + formatSnapped(*smooth));
        break;
    default:
        break;
    }
    return joinParts(parts);
}

bool hasProcessClipSettings() {
    ProcessCopy& copy = processCopy();
    std::lock_guard<std::mutex> lock(copy.mutex);
    return copy.settings.has_value();
}

void setProcessClipSettings(const ClipSettings& settings) {
    ProcessCopy& copy = processCopy();
    std::lock_guard<std::mutex> lock(copy.mutex);
    copy.settings = settings;
}

bool readCopiedSettings(bool automation, ClipSettings& out, std::string& origin) {
    const std::string text = readClipSettingsText(automation);
    if (!text.empty()) {
        std::string reason;
        if (ClipSettings::fromText(text, out, reason)) {
            origin = automation ? "the automation's pasteboard" : "the pasteboard";
            return true;
        }
        dravkit::logMessage("settings", "the pasteboard's settings cannot be read (%s): this app's own copy instead",
                            reason.c_str());
    }
    ProcessCopy& copy = processCopy();
    std::lock_guard<std::mutex> lock(copy.mutex);
    if (!copy.settings) return false;
    out = *copy.settings;
    origin = "this app's copy";
    return true;
}

}  // namespace quor
