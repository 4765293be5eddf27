#include "quor/anim/describe.h"

#include "dravkit/log.h"
#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/rounding.h"
#include "quor/anim/keys.h"
#include "quor/anim/short_names.h"
#include "quor/anim/values.h"
#include "quor/document/timecode.h"

namespace quor {

namespace {

constexpr size_t kListed = 8;

template <typename Entry>
std::string describe(const std::string& target, const std::string& name, const std::vector<ds::Keyframe>& keys,
                     Entry entry) {
    std::string list;
    for (size_t i = 0; i < keys.size() && i < kListed; ++i) list += entry(i == 0 ? "" : ", ", keys[i]);
    if (keys.size() > kListed) list += dravkit::formatString(", ... (%zu more)", keys.size() - kListed);
    size_t n = keys.size();
    return dravkit::formatString("%s %s: %zu keyframe%s%s%s%s", target.c_str(), name.c_str(), n, n == 1 ? "" : "s",
                                 n > 0 ? " (" : "", list.c_str(), n > 0 ? ")" : "");
}

// A clip key shown at its timeline place, with its media frame.
template <typename Text>
std::string clipForm(const Sequence& sequence, const Item& item, const std::string& name,
                     const std::vector<ds::Keyframe>& keys, Text text) {
    return describe(item.id, name, keys, [&](const char* sep, const ds::Keyframe& k) {
        int64_t at = ds::roundHalfAway(item.timelineFrameOf(static_cast<double>(k.frame)));
        return dravkit::formatString("%s%s (media %lld) %s", sep, keyTimecode(sequence, at).c_str(),
                                     static_cast<long long>(k.frame), text(k.value).c_str());
    });
}

}  // namespace

std::string keyTimecode(const Sequence& sequence, int64_t frame) {
    // Wrapping addition: a start timecode near the 64-bit edge must not overflow.
    auto sum = static_cast<int64_t>(static_cast<uint64_t>(sequence.startTimecode) + static_cast<uint64_t>(frame));
    return formatTimecode(sum, sequence.rate);
}

std::string keyframesSummary(const Sequence& sequence, const Item& item, AnimParam param) {
    int i = static_cast<int>(param);
    static const std::vector<ds::Keyframe> none;
    const std::vector<ds::Keyframe>& keys = i >= 0 && i < 6 ? item.clip.keyframes[i] : none;
    return clipForm(sequence, item, ds::animParamName(param), keys,
                    [&](double v) { return animParamValueText(param, v); });
}

std::string describeClipKeyframes(const Sequence& sequence, const Item& item, const AnimChannel& channel) {
    if (channel.fx.empty()) return keyframesSummary(sequence, item, channel.param);
    return clipForm(sequence, item, channelName(item.clip, channel), keysOf(item.clip, channel),
                    [&](double v) { return valueText(item.clip, channel, v); });
}

std::string describeKeyframes(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel) {
    if (const Item* item = clipOwnerItem(sequence, owner)) return describeClipKeyframes(sequence, *item, channel);
    return describe(animTargetLabel(sequence, owner), animTargetName(sequence, owner, channel),
                    channelKeys(sequence, owner, channel), [&](const char* sep, const ds::Keyframe& k) {
                        return dravkit::formatString("%s%s %s", sep, keyTimecode(sequence, k.frame).c_str(),
                                                     animValueText(sequence, owner, channel, k.value).c_str());
                    });
}

}  // namespace quor
