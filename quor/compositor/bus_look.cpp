#include "quor/compositor/bus_look.h"

#include <algorithm>
#include <cmath>

#include "dravkit/sequence/grade_json.h"
#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/records.h"
#include "quor/anim/blend_modes.h"
#include "quor/anim/native_fx.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

double unitOpacity(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 1.0; }

// The "opacity" keys at the frame when there are any, else the static value.
double busOpacityAt(const ds::KeyframeMap& keys, double value, std::int64_t frame) {
    const ds::KeyChannel& channel = ds::keysOf(keys, "opacity");
    if (channel.empty()) return unitOpacity(value);
    return unitOpacity(ds::valueAt(channel, double(frame), value));
}

void placeTransform(BusLook& look, const ds::Transform& t) {
    look.scale = t.scale;
    look.offsetX = t.x;
    look.offsetY = t.y;
    look.rotation = t.rotationDeg;
    look.flipH = t.flipH;
    look.flipV = t.flipV;
}

}  // namespace

FxValueFn fxValuesAt(double frame) {
    return [frame](const ds::NativeEffect& effect, const FxParamSpec& desc, int channel) {
        return nativeFxValueAt(effect, desc, channel, frame);
    };
}

std::int32_t blendOfText(const std::string& text) { return blendModeOf(text); }

BusLookPtr trackLookAt(const ds::Sequence& sequence, const ds::Track& track, std::int64_t frame, bool withEffects,
                       const NativeFxPassFn& passes) {
    FxPassList made;
    if (withEffects && passes && !track.nativeEffects.empty())
        passes(made, track.nativeEffects, fxValuesAt(double(frame)), fxColourMode(sequence),
               FxContext{&sequence, nullptr, &track, frame, nullptr, {}});
    const bool neutral = track.opacity == 1 && track.blend == "normal" && ds::isIdentity(track.transform) &&
                         track.grade.kind == ds::Json::Null && track.effects.kind == ds::Json::Null &&
                         ds::keysOf(track.keyframes, "opacity").empty();
    if (neutral && made.empty()) return nullptr;
    auto look = std::make_shared<BusLook>();
    look->id = track.id;
    look->label = sequence.trackLabel(track);
    look->opacity = float(busOpacityAt(track.keyframes, track.opacity, frame));
    look->blend = blendOfText(track.blend);
    placeTransform(*look, track.transform);
    look->grade = ds::gradeFromJson(track.grade);
    look->passes = std::move(made);
    look->referenceWidth = float(sequence.width);
    return look;
}

BusLookPtr masterLookAt(const ds::Sequence& sequence, std::int64_t frame, bool withEffects,
                        const NativeFxPassFn& passes) {
    const ds::MasterOutput& m = sequence.master;
    FxPassList made;
    if (withEffects && passes && !m.nativeEffects.empty())
        passes(made, m.nativeEffects, fxValuesAt(double(frame)), fxColourMode(sequence),
               FxContext{&sequence, nullptr, nullptr, frame, nullptr, {}});
    const ds::Transform& t = m.transform;
    const bool neutral = m.opacity == 1 && t.scale == 1 && t.x == 0 && t.y == 0 && t.rotationDeg == 0 && !t.flipH &&
                         !t.flipV && m.grade.kind == ds::Json::Null && m.effects.kind == ds::Json::Null &&
                         ds::keysOf(m.keyframes, "opacity").empty();
    if (neutral && made.empty()) return nullptr;
    auto look = std::make_shared<BusLook>();
    look->label = "the master";
    look->opacity = float(busOpacityAt(m.keyframes, m.opacity, frame));
    placeTransform(*look, t);
    look->grade = ds::gradeFromJson(m.grade);
    look->passes = std::move(made);
    look->referenceWidth = float(sequence.width);
    return look;
}

std::int32_t fxColourMode(const ds::Sequence& sequence) {
    // A timeline without a working space is not colour managed.
    if (sequence.workingSpace.empty()) return 0;
    if (sequence.workingSpace == "dwg") return 1;
    if (sequence.workingSpace == "linear") return 2;
    return 0;
}

bool masterLookAnimated(const ds::Sequence& sequence) {
    const ds::MasterOutput& m = sequence.master;
    if (!ds::keysOf(m.keyframes, "opacity").empty()) return true;
    static const char* const moving[] = {"snap.zoom",    "lens.pass",      "digital.zoom", "phone.mockup",
                                         "broll.card",   "magazine.cover", "growth.curve"};
    for (const ds::NativeEffect& e : m.nativeEffects) {
        if (e.enabled && std::find_if(std::begin(moving), std::end(moving),
                                      [&](const char* id) { return e.effect == id; }) != std::end(moving))
            return true;
        for (const auto& [name, keys] : e.keyframes)
            if (!keys.empty()) return true;
    }
    return false;
}

}  // namespace quor
