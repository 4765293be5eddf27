#pragma once
// Addresses of animatable values: an owner (a clip, a track, the master or a
// source group) and a channel of it (a clip's built-in parameter, an output
// channel, or a native or audio effect's parameter), their text forms and
// names, and the time base the owner's keys are counted in: media frames of
// the clip for clips, timeline frames otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "dravkit/sequence/records.h"

namespace dravkit::audiofx {
struct EffectSpec;
struct ParamSpec;
}  // namespace dravkit::audiofx

namespace quor {

namespace ds = dravkit::sequence;

struct FxOwner {
    enum Kind : int { clip = 0, track = 1, master = 2, group = 3 };
    int kind = clip;
    std::string id;
};

struct AnimChannel {
    ds::AnimParam param = ds::AnimParam::gainDb;  // only when fx is empty
    std::string fx;
    std::string key;
};

// Plain references into one sequence for the span of one operation; all null
// for a clip or an owner that does not resolve.
struct OwnerOutput {
    double* opacity = nullptr;
    double* volumeDb = nullptr;
    double* pan = nullptr;
    ds::KeyframeMap* keyframes = nullptr;
    std::vector<ds::NativeEffect>* nativeEffects = nullptr;

    ds::NativeEffect* findNativeEffect(const std::string& uid) const;
};

OwnerOutput ownerOutput(ds::Sequence& sequence, const FxOwner& owner);
bool ownerExists(const ds::Sequence& sequence, const FxOwner& owner);
bool parseOwner(const ds::Sequence& sequence, const std::string& text, FxOwner& out);
bool parseChannel(const FxOwner& owner, const std::string& text, AnimChannel& out);
bool parseClipChannel(const std::string& text, AnimChannel& out);
std::string channelText(const AnimChannel& channel);
// The name a channel is stored under: the output key ("volumeDb"), a clip
// parameter's short name ("opacity") or the effect and its key ("fx1.radius").
std::string channelKey(const AnimChannel& channel);
// The same channel: equal parameters without an effect, else equal effect
// and key.
bool sameChannel(const AnimChannel& a, const AnimChannel& b);

std::vector<AnimChannel> animatedChannels(const ds::Sequence& sequence, const FxOwner& owner);
std::vector<AnimChannel> animatedChannels(const ds::ClipPart& clip);
std::vector<AnimChannel> outputChannels(ds::Sequence& sequence, const FxOwner& owner);
// The keyed channels of a track's, the master's or a group's output.
std::vector<AnimChannel> ownerChannels(const ds::KeyframeMap& keyframes, const std::vector<ds::NativeEffect>& effects);
std::vector<std::string> animatedKeysOf(const ds::NativeEffect& effect);

std::string animTargetTitle(const ds::Sequence& sequence, const FxOwner& owner);
std::string animTargetLabel(const ds::Sequence& sequence, const FxOwner& owner);
std::string animTargetName(const ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel);
std::string channelName(const ds::ClipPart& clip, const AnimChannel& channel);

const ds::NativeEffect* findNativeEffect(const ds::ClipPart& clip, const std::string& uid);
ds::NativeEffect* findNativeEffect(ds::ClipPart& clip, const std::string& uid);

struct ClipAudioFxParam {
    const ds::Json* entry = nullptr;
    const dravkit::audiofx::EffectSpec* desc = nullptr;
    const dravkit::audiofx::ParamSpec* param = nullptr;
};
ClipAudioFxParam audioFxParam(const ds::ClipPart& clip, const AnimChannel& channel);

bool clipHas(bool picture, const ds::Item& item);

// "opacity", "volumeDb", "pan", in the order channels are listed in.
const std::vector<std::string>& outputKeys();
bool outputKeyOf(const std::string& name, std::string& key);
std::string outputKeyTitle(const std::string& key);  // "Opacity", "Volume", "Pan"
std::string outputKeyName(const std::string& key);   // "opacity", "volume", "pan"

const char* animParamShortName(ds::AnimParam param);
const std::vector<ds::AnimParam>& animParams();

// Timeline frames and key frames of an owner.
int64_t keyFrameOf(const ds::Sequence& sequence, const FxOwner& owner, int64_t frame);
int64_t timelineFrameOfKey(const ds::Sequence& sequence, const FxOwner& owner, int64_t frame);
bool keyFrameRange(const ds::Sequence& sequence, const FxOwner& owner, int64_t& first, int64_t& last);

// The clip item an owner names, when it names one that exists.
const ds::Item* clipOwnerItem(const ds::Sequence& sequence, const FxOwner& owner);
ds::Item* clipOwnerItem(ds::Sequence& sequence, const FxOwner& owner);

}  // namespace quor
