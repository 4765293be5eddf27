#pragma once
// The looks of a track and of the master at a frame: opacity, blend,
// transform, grade and native-effect passes, or none when neutral, so that a
// neutral bus costs no intermediate picture.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quor/compositor/layer.h"

namespace dravkit::sequence {
struct Sequence;
struct Track;
struct Item;
struct NativeEffect;
}  // namespace dravkit::sequence

namespace quor {

class CadrellItems;
struct FxParamSpec;

// What an effect's passes are planned against.
struct FxContext {
    const dravkit::sequence::Sequence* timeline = nullptr;
    const dravkit::sequence::Item* item = nullptr;
    const dravkit::sequence::Track* track = nullptr;
    std::int64_t frame = 0;
    const CadrellItems* items = nullptr;
    std::string projectFolder;
};

using FxValueFn = std::function<double(const dravkit::sequence::NativeEffect&, const FxParamSpec&, int channel)>;
// The effects framework's pass maker: appends the passes of the enabled
// effects; an empty one makes none.
using NativeFxPassFn = std::function<void(FxPassList& passes, const std::vector<dravkit::sequence::NativeEffect>&,
                                          const FxValueFn& valueAt, std::int32_t colourMode, const FxContext&)>;

// A parameter channel's value at the frame; holds only the frame.
FxValueFn fxValuesAt(double frame);

BusLookPtr trackLookAt(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::Track& track,
                       std::int64_t frame, bool withEffects, const NativeFxPassFn& passes = {});
BusLookPtr masterLookAt(const dravkit::sequence::Sequence& sequence, std::int64_t frame, bool withEffects,
                        const NativeFxPassFn& passes = {});
// 0 unless colour managed; 1 in the wide-gamut log space, 2 in linear light.
std::int32_t fxColourMode(const dravkit::sequence::Sequence& sequence);
// The master's look changes over time (opacity keys, a moving effect or keyed effects).
bool masterLookAnimated(const dravkit::sequence::Sequence& sequence);

// Blend text to mode; anything but the six names is 0.
std::int32_t blendOfText(const std::string& text);
}  // namespace quor
