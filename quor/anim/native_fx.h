#pragma once
// Native (GPU) effect descriptors as the animation code reads them: which
// parameters an effect has, their channels, ranges and defaults, and the
// stored and animated values of one effect record. The effects framework
// registers its catalogue here; an id nobody registered is an effect this
// build does not have.

#include <string>
#include <vector>

#include "dravkit/sequence/records.h"

namespace quor {

struct FxParamSpec {
    enum Kind : int { number = 0, toggle = 1, point = 2, colour = 3, list = 4 };
    std::string key;
    std::string label;
    int kind = number;
    double min = 0;
    double max = 1;
    std::vector<double> defaults;  // one per component
    double scale = 1;              // display factor
    std::string unit;
    int decimals = 0;
};

struct NativeFxSpec {
    std::string id;  // dotted lower case, "blur.soft"
    std::string name;
    std::vector<FxParamSpec> params;

    const FxParamSpec* param(const std::string& key) const;
    // The parameter owning a channel key, with the channel's index in it;
    // null (and index 0) when none does.
    const FxParamSpec* paramOfChannel(const std::string& channelKey, int& component) const;
};

// Adds an effect to the catalogue; false when its id is empty or taken.
// Descriptors stay in place for the life of the process.
bool registerNativeFx(NativeFxSpec desc);
const NativeFxSpec* nativeFxSpecOf(const std::string& id);
std::string nativeFxName(const std::string& id);

std::vector<std::string> fxParamChannels(const FxParamSpec& desc);
std::string fxChannelLabel(const FxParamSpec& desc, int component);

// Stored components with defaults filled in, each kept in range.
std::vector<double> fxStaticValues(const dravkit::sequence::NativeEffect& effect, const FxParamSpec& desc);
double fxStaticValue(const dravkit::sequence::NativeEffect& effect, const FxParamSpec& desc, int component);
// Stores one component clamped and rounded to the shown steps; the entry goes
// when every component is back at its default.
void setFxStaticValue(dravkit::sequence::NativeEffect& effect, const FxParamSpec& desc, int component,
                      double value);
double nativeFxValueAt(const dravkit::sequence::NativeEffect& effect, const FxParamSpec& desc, int component,
                       double frame);

}  // namespace quor
