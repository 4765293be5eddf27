#include "quor/automation/output_setters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "quor/anim/channels.h"
#include "quor/anim/keys.h"
#include "quor/colour/grade_params.h"
#include "quor/inspector/grade_json.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

// Frames beyond this cannot be told apart in a double and overflow later
// frame arithmetic.
constexpr double kFrameLimit = 9007199254740992.0;  // 2^53

struct Range {
    double low, high;
};

double clampTo(double v, Range r) { return std::clamp(v, r.low, r.high); }

template <typename Output>
OutputChange<Output> setNumber(double Output::*field, double v) {
    return [field, v](Output& o) { o.*field = v; };
}

template <typename Output>
OutputChange<Output> setTransform(double ds::Transform::*field, double v) {
    return [field, v](Output& o) { o.transform.*field = v; };
}

}  // namespace

bool booleanWord(const std::string& text, bool& out) {
    if (text == "on" || text == "yes" || text == "1") return out = true, true;
    if (text == "off" || text == "no" || text == "0") return out = false, true;
    return false;
}

bool wholeNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    const char* start = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    if (end == start || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool outputChannelOf(const std::string& key, std::string& channel) { return outputKeyOf(key, channel); }

template <typename Output>
bool outputKeyframe(const std::string& key, const std::string& value, double fps, OutputChange<Output>& edit,
                    std::string& reason) {
    const std::size_t at = value.find('@');
    if (at == std::string::npos) return false;
    std::string channel;
    if (!outputChannelOf(key, channel)) {
        reason = key + "@: only opacity, volume and pan animate";
        return true;
    }
    double number = 0;
    if (!wholeNumber(value.substr(0, at), number)) {
        reason = key + " takes a number before @";
        return true;
    }
    std::string time = value.substr(at + 1);
    bool frames = false;
    if (!time.empty() && (time.back() == 'f' || time.back() == 's')) {
        frames = time.back() == 'f';
        time.pop_back();
    }
    double t = 0;
    const double frame = wholeNumber(time, t) && t >= 0 ? (frames ? t : t * fps) : -1;
    if (!(frame >= 0) || frame > kFrameLimit) {
        reason = key + "@: a time (seconds: @2.5, @2.5s; frames: @50f)";
        return true;
    }
    // Halves go to the even frame (the default rounding mode).
    const auto whole = static_cast<std::int64_t>(std::nearbyint(frame));
    edit = [channel, whole, number](Output& o) { setOutputKey(o.keyframes, channel, whole, number); };
    return true;
}

template <typename Output>
bool outputControl(const std::string& key, const std::string& value, OutputChange<Output>& edit, std::string& reason) {
    struct NumberControl {
        const char* key;
        Range range;
        double Output::*field;
        double ds::Transform::*transform;
    };
    static const NumberControl numbers[] = {
        {"opacity", {0, 1}, &Output::opacity, nullptr},
        {"pan", {-1, 1}, &Output::pan, nullptr},
        {"volume", {-60, 12}, &Output::volumeDb, nullptr},
        {"scale", {0.01, 100}, nullptr, &ds::Transform::scale},
        {"x", {-1000, 1000}, nullptr, &ds::Transform::x},
        {"y", {-1000, 1000}, nullptr, &ds::Transform::y},
        {"rotation", {-360, 360}, nullptr, &ds::Transform::rotationDeg},
    };
    for (const NumberControl& c : numbers) {
        if (key != c.key) continue;
        double v = 0;
        if (!wholeNumber(value, v)) {
            reason = key + " takes a number";
            return false;
        }
        v = clampTo(v, c.range);
        edit = c.field ? setNumber<Output>(c.field, v) : setTransform<Output>(c.transform, v);
        return true;
    }
    if (key == "flip-h" || key == "flip-v") {
        bool on = false;
        if (!booleanWord(value, on)) {
            reason = key + ": on or off";
            return false;
        }
        bool ds::Transform::*field = key == "flip-h" ? &ds::Transform::flipH : &ds::Transform::flipV;
        edit = [field, on](Output& o) { o.transform.*field = on; };
        return true;
    }
    if (key == "grade" && (value.empty() || value == "none")) {
        edit = [](Output& o) { o.grade = ds::Json(); };
        return true;
    }
    if (key.rfind("grade.", 0) == 0) {
        const std::string field = key.substr(6);
        double v = 0;
        if (!wholeNumber(value, v)) {
            reason = key + " takes a number";
            return false;
        }
        v = clampTo(v, {-1000000, 1000000});
        dravkit::ui::ColorGrade probe;
        if (!setGradeParam(probe, field, v)) {
            reason = "no grade field " + field + " (" + gradeParamNames() + ")";
            return false;
        }
        edit = [field, v](Output& o) {
            dravkit::ui::ColorGrade grade = gradeFromJson(o.grade);
            setGradeParam(grade, field, v);
            o.grade = gradeToJson(grade);
        };
        return true;
    }
    if (key == "effects") {
        ds::Json parsed;
        if (!value.empty() && value != "none") {
            std::string error;
            if (!ds::Json::parse(value, parsed, error)) {
                reason = "effects: not JSON (" + error + ")";
                return false;
            }
        }
        edit = [parsed](Output& o) { o.effects = parsed; };
        return true;
    }
    reason = "no control " + key;
    return false;
}

template bool outputKeyframe<ds::MasterOutput>(const std::string&, const std::string&, double,
                                               OutputChange<ds::MasterOutput>&, std::string&);
template bool outputKeyframe<ds::Track>(const std::string&, const std::string&, double, OutputChange<ds::Track>&,
                                        std::string&);
template bool outputControl<ds::MasterOutput>(const std::string&, const std::string&, OutputChange<ds::MasterOutput>&,
                                              std::string&);
template bool outputControl<ds::Track>(const std::string&, const std::string&, OutputChange<ds::Track>&, std::string&);

}  // namespace quor
