#include "quor/viewer/scope_settings.h"

#include <algorithm>
#include <cmath>

#include "cq/color/space.h"
#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace {

using dravkit::sequence::Json;

std::string textOf(const Json& state, const char* key) {
    const Json* v = state.find(key);
    return v && v->kind == Json::String ? v->string() : std::string();
}

// The spaces a timeline measures in; false without colour management.
bool managedSpaces(const dravkit::sequence::Sequence& timeline, cq::color::Space& working,
                   cq::color::Space& output) {
    if (!cq::color::findSpace(timeline.outputSpace, output)) return false;
    if (!cq::color::findSpace(timeline.workingSpace, working)) working = output;
    return true;
}

}  // namespace

bool scopeOn(const Json& state) { return textOf(state, "scope") == "waveform"; }

bool extraScopeOn(const Json& state, int kind) {
    return kind >= 1 && kind <= 3 && textOf(state, scopeStateKey(kind)) == "on";
}

const char* scopeStateKey(int kind) {
    static const char* const kKeys[] = {"scope", "scopeParade", "scopeHistogram", "scopeVectorscope"};
    return kKeys[kind >= 1 && kind <= 3 ? kind : 0];
}

const char* scopeCommandName(int kind) {
    static const char* const kNames[] = {"view.scope", "view.scope.parade", "view.scope.histogram",
                                         "view.scope.vectorscope"};
    return kNames[kind >= 1 && kind <= 3 ? kind : 0];
}

double scopeGainOf(const Json& state) {
    const Json* v = state.find("scopeGain");
    return v && v->kind == Json::Number ? clampScopeGain(v->number) : 1.0;
}

int scopeCornerOf(const Json& state, int kind) {
    static const int kDefaults[] = {0, 3, 2, 1};
    const int k = kind >= 1 && kind <= 3 ? kind : 0;
    const Json* v = state.find(std::string(scopeStateKey(k)) + "Corner");
    if (!v || v->kind != Json::Number || !std::isfinite(v->number)) return kDefaults[k];
    return int(std::clamp(std::round(v->number), 0.0, 3.0));
}

bool scopeMeasuresBefore(const Json& state) { return textOf(state, "scopeMeasure") == "before"; }

Json& scopeState(dravkit::sequence::Sequence& timeline) {
    if (timeline.state.kind != Json::Object) timeline.state = Json::makeObject();
    return timeline.state;
}

int scopeKindForControl(const std::string& key) {
    const std::size_t dot = key.rfind('.');
    const std::string last = dot == std::string::npos ? key : key.substr(dot + 1);
    static const char* const kColourKeys[] = {"sat", "saturation", "vib", "vibrance", "temp",        "temperature",
                                              "tint", "hue",       "colourBoost", "r", "g",          "b"};
    for (const char* k : kColourKeys)
        if (last == k) return kVectorscope;
    return kWaveformScope;
}

std::string describeScopeSignal(const dravkit::sequence::Sequence& timeline, bool before) {
    cq::color::Space working{}, output{};
    if (!managedSpaces(timeline, working, output))
        return "no colour management: Rec. 709's codes throughout, the same before and after the output transform";
    if (before)
        return dravkit::formatString("before the output transform: the working space's codes (%s), the grade in",
                                     cq::color::spaceName(working));
    return dravkit::formatString("after the output transform: the output space's codes (%s), the movie's pixels",
                                 cq::color::spaceName(output));
}

ScopeMarks scopeMarksOf(const dravkit::sequence::Sequence& timeline) {
    ScopeMarks marks;
    marks.before = scopeMeasuresBefore(timeline.state);
    cq::color::Space working{}, output{};
    marks.colourManaged = managedSpaces(timeline, working, output);
    const cq::color::Space measured =
        !marks.colourManaged ? cq::color::Space{} : marks.before ? working : output;
    marks.white = cq::color::fromLinear(measured, 1.0);
    marks.grey = cq::color::fromLinear(measured, 0.18);
    return marks;
}

std::string scopeGainTo(QuorApp& app, double gain, const std::string& source) {
    const double g = clampScopeGain(gain);
    Json& state = scopeState(app.document.live);
    const Json* stored = state.find("scopeGain");
    if (!stored || stored->kind != Json::Number || stored->number != g) state.set("scopeGain", Json::makeNumber(g));
    const std::string label = scopeGainLabel(g);
    dravkit::logMessage("scope", "gain %s (%s)", label.c_str(), source.c_str());
    return "Waveform Scope: gain " + label;
}

}  // namespace quor
