#pragma once
// The values an owner's channel holds: stored value, value at a time, neutral
// value, range with its display form, the rounding of stored values and the
// text that shows a value.

#include <string>

#include "quor/anim/channels.h"

namespace quor {

struct FxParamSpec;

struct ValueSpec {
    double min = 0;
    double max = 1;
    double scale = 100;  // the text shows value x scale
    std::string unit = "%";
    int decimals = 0;
};

const ValueSpec& animParamSpec(ds::AnimParam param);
const ValueSpec& outputValueSpec(const std::string& key);
ValueSpec valueSpecOf(const ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel);
ValueSpec valueSpec(const ds::ClipPart& clip, const AnimChannel& channel);

double paramStatic(const ds::ClipPart& clip, ds::AnimParam param);
void setParamStatic(ds::ClipPart& clip, ds::AnimParam param, double value);
double staticValue(const ds::ClipPart& clip, const AnimChannel& channel);
void setStaticValue(ds::ClipPart& clip, const AnimChannel& channel, double value);

// t is a timeline frame (fractional allowed).
double animValueAt(const ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, double t);
double outputValueAt(const ds::KeyframeMap& keyframes, const std::string& key, double t, double staticValue);
double paramValueAt(const ds::Item& item, const AnimChannel& channel, double t);
// A clip channel's value at a media position m.
double valueAtMedia(const ds::ClipPart& clip, const AnimChannel& channel, double m);
double animParamValueAt(const ds::Item& item, ds::AnimParam param, double t);
double neutralValue(const ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel);
double maxScale(const ds::ClipPart& clip);

std::string animValueText(const ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, double v);
std::string valueText(const ds::ClipPart& clip, const AnimChannel& channel, double v);
std::string formatValue(const ValueSpec& desc, double v);
std::string outputValueText(const std::string& key, double v);
std::string animParamValueText(ds::AnimParam param, double v);

// Stored values keep what their display can show.
double quantizeOutput(const std::string& key, double v);
double quantizeParamKey(ds::AnimParam param, double v);  // clamped, then rounded
double roundParamValue(ds::AnimParam param, double v);   // rounded only
double quantizeNativeKey(const FxParamSpec& desc, double v);

}  // namespace quor
