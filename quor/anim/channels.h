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

namespace quor {

namespace ds = dravkit::sequence;
using ds::AnimParam;
using ds::ClipPart;
using ds::Item;
using ds::KeyframeMap;
using ds::NativeEffect;
using ds::Sequence;

struct FxOwner {
    enum Kind : int { clip = 0, track = 1, master = 2, group = 3 };
    int kind = clip;
    std::string id;
};

struct AnimChannel {
    AnimParam param = AnimParam::gainDb;  // only when fx is empty
    std::string fx;
    std::string key;
};

// Plain references into one sequence for the span of one operation; all null
// for a clip or an owner that does not resolve.
struct OwnerOutput {
    double* opacity = nullptr;
    double* volumeDb = nullptr;
    double* pan = nullptr;
    KeyframeMap* keyframes = nullptr;
    std::vector<NativeEffect>* nativeEffects = nullptr;

    NativeEffect* findNativeEffect(const std::string& uid) const;
};

OwnerOutput ownerOutput(Sequence& sequence, const FxOwner& owner);
bool ownerExists(const Sequence& sequence, const FxOwner& owner);
bool parseOwner(const Sequence& sequence, const std::string& text, FxOwner& out);
bool parseChannel(const FxOwner& owner, const std::string& text, AnimChannel& out);
bool parseClipChannel(const std::string& text, AnimChannel& out);
std::string channelText(const AnimChannel& channel);

std::vector<AnimChannel> animatedChannels(const Sequence& sequence, const FxOwner& owner);
std::vector<AnimChannel> animatedChannels(const ClipPart& clip);
std::vector<AnimChannel> outputChannels(Sequence& sequence, const FxOwner& owner);
std::vector<std::string> animatedKeysOf(const NativeEffect& effect);

std::string animTargetTitle(const Sequence& sequence, const FxOwner& owner);
std::string animTargetLabel(const Sequence& sequence, const FxOwner& owner);
std::string animTargetName(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel);
std::string channelName(const ClipPart& clip, const AnimChannel& channel);

const NativeEffect* findNativeEffect(const ClipPart& clip, const std::string& uid);
NativeEffect* findNativeEffect(ClipPart& clip, const std::string& uid);

struct AudioFxSpec;
struct AudioFxParamSpec;
struct ClipAudioFxParam {
    const ds::Json* entry = nullptr;
    const AudioFxSpec* spec = nullptr;
    const AudioFxParamSpec* param = nullptr;
};
ClipAudioFxParam audioFxParam(const ClipPart& clip, const AnimChannel& channel);

bool clipHas(bool picture, const Item& item);

// "opacity", "volumeDb", "pan", in the order channels are listed in.
const std::vector<std::string>& outputKeys();
bool outputKeyOf(const std::string& name, std::string& key);
std::string outputKeyTitle(const std::string& key);  // "Opacity", "Volume", "Pan"
std::string outputKeyName(const std::string& key);   // "opacity", "volume", "pan"

const char* animParamShortName(AnimParam param);
const std::vector<AnimParam>& animParams();

// Timeline frames and key frames of an owner.
int64_t keyFrameOf(const Sequence& sequence, const FxOwner& owner, int64_t frame);
int64_t timelineFrameOfKey(const Sequence& sequence, const FxOwner& owner, int64_t frame);
bool keyFrameRange(const Sequence& sequence, const FxOwner& owner, int64_t& first, int64_t& last);

// The clip item an owner names, when it names one that exists.
const Item* clipOwnerItem(const Sequence& sequence, const FxOwner& owner);
Item* clipOwnerItem(Sequence& sequence, const FxOwner& owner);

}  // namespace quor
