#include "quor/document/retime_sequence.h"

#include <algorithm>
#include <limits>

#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/rounding.h"
#include "quor/motion/easing_remap.h"

namespace quor {

namespace ds = dravkit::sequence;
using ds::Json;

namespace {

double fpsOf(const ds::Rate& r) { return r.den < 1 ? 25.0 : static_cast<double>(r.num) / static_cast<double>(r.den); }

// The one rounding of the retime: halves away from zero, 0 when out of range.
int64_t convert(double x, double ratio) { return ds::roundHalfAway(x * ratio); }
int64_t convert(int64_t x, double ratio) { return convert(static_cast<double>(x), ratio); }

// Sums and differences of frame counts saturate instead of overflowing.
int64_t add(int64_t a, int64_t b) {
    int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

int64_t sub(int64_t a, int64_t b) {
    int64_t r = 0;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

void retimeMarkers(std::vector<ds::Marker>& markers, double ratio) {
    for (ds::Marker& m : markers) {
        m.frame = convert(m.frame, ratio);
        m.duration = convert(m.duration, ratio);
    }
}

void retimeNativeEffects(std::vector<ds::NativeEffect>& effects, double ratio) {
    for (ds::NativeEffect& e : effects) retimeKeyMap(e.keyframes, ratio);
}

bool isPair(const Json& e) { return e.kind == Json::Array && e.elements.size() == 2; }

void retimeTitle(ds::TitleData& title, double ratio) {
    if (title.keyframes.kind != Json::Object) return;
    ds::KeyframeMap map;
    ds::readKeyframeMap(title.keyframes, map);
    if (map.empty()) return;
    retimeKeyMap(map, ratio);
    title.keyframes = ds::writeKeyframeMap(map);
    motion::remapEasingKeys(title.params, [ratio](int64_t f) { return convert(f, ratio); });
}

void retimeItem(ds::Item& item, double ratio, int64_t& prevEnd) {
    bool composition = item.kind == ds::ItemKind::title || item.kind == ds::ItemKind::lottie;
    int64_t end = add(item.start, item.duration);
    int64_t s = convert(item.start, ratio);
    int64_t e = convert(end, ratio);
    int64_t h = composition ? convert(sub(item.start, item.clip.in), ratio) : 0;
    int64_t t = composition ? convert(add(end, item.clip.tail), ratio) : 0;

    item.start = std::max(s, prevEnd);
    item.duration = std::max<int64_t>(1, sub(e, item.start));
    prevEnd = add(item.start, item.duration);

    ds::ClipPart& clip = item.clip;
    if (composition) {
        // The composition keeps its first frame at h and its last at t.
        clip.in = std::max<int64_t>(0, sub(item.start, h));
        clip.tail = std::max<int64_t>(0, sub(t, prevEnd));
    }
    if (item.kind == ds::ItemKind::clip || item.kind == ds::ItemKind::cadrell) {
        // A Cadrell item's keys count frames of this timeline like a clip's.
        for (auto& keys : clip.keyframes) retimeKeys(keys, ratio);
    }
    if (item.kind == ds::ItemKind::clip) {
        clip.in = convert(clip.in, ratio);
        clip.fadeIn = std::min(item.duration, convert(clip.fadeIn, ratio));
        clip.fadeOut = std::min(item.duration, convert(clip.fadeOut, ratio));
        retimeNativeEffects(clip.nativeEffects, ratio);
        retimeEffectKeys(clip.audioEffects, ratio);
    }
    if (item.kind == ds::ItemKind::title) retimeTitle(item.title, ratio);
    retimeMarkers(item.markers, ratio);
}

}  // namespace

void retimeKeys(std::vector<ds::Keyframe>& keys, double ratio) {
    std::vector<ds::Keyframe> out;
    out.reserve(keys.size());
    for (const ds::Keyframe& k : keys) {
        int64_t f = convert(k.frame, ratio);
        if (!out.empty() && out.back().frame == f)
            out.back().value = k.value;  // of keys landing on one frame the later wins
        else
            out.push_back({f, k.value});
    }
    keys = std::move(out);
}

void retimeKeyMap(ds::KeyframeMap& map, double ratio) {
    for (auto& [key, keys] : map) retimeKeys(keys, ratio);
}

void retimeEffectKeys(Json& effects, double ratio) {
    if (effects.kind != Json::Array) return;
    for (Json& entry : effects.elements) {
        if (entry.kind != Json::Object) continue;
        Json* keys = entry.find("keys");
        if (!keys || keys->kind != Json::Object) continue;
        for (auto& [name, list] : keys->members) {
            if (list.kind != Json::Array) continue;
            Json rebuilt = Json::makeArray();
            for (Json& e : list.elements) {
                if (!isPair(e) || e.elements[0].kind != Json::Number) {
                    rebuilt.elements.push_back(std::move(e));
                    continue;
                }
                int64_t f = convert(e.elements[0].integer(0), ratio);
                e.elements[0] = Json::makeInt(f);
                if (!rebuilt.elements.empty() && isPair(rebuilt.elements.back()) &&
                    rebuilt.elements.back().elements[0].integer(0) == f)
                    rebuilt.elements.back() = std::move(e);
                else
                    rebuilt.elements.push_back(std::move(e));
            }
            list = std::move(rebuilt);
        }
    }
}

void retimeSequence(ds::Sequence& sequence, const ds::Rate& rate) {
    double ratio = fpsOf(rate) / fpsOf(sequence.rate);
    for (ds::Track& track : sequence.tracks) {
        int64_t prevEnd = std::numeric_limits<int64_t>::min();
        for (ds::Item& item : track.items) retimeItem(item, ratio, prevEnd);
    }
    retimeMarkers(sequence.markers, ratio);
    for (ds::Track& track : sequence.tracks) {
        retimeKeyMap(track.keyframes, ratio);
        retimeNativeEffects(track.nativeEffects, ratio);
        retimeEffectKeys(track.audioEffects, ratio);
    }
    retimeKeyMap(sequence.master.keyframes, ratio);
    retimeNativeEffects(sequence.master.nativeEffects, ratio);
    retimeEffectKeys(sequence.master.audioEffects, ratio);
    // Group stages count timeline frames too, so their keys keep their place.
    for (ds::SourceGroup& group : sequence.sourceGroups) {
        retimeKeyMap(group.keyframes, ratio);
        retimeNativeEffects(group.nativeEffects, ratio);
        retimeEffectKeys(group.audioEffects, ratio);
    }
    sequence.startTimecode = convert(sequence.startTimecode, ratio);
    if (sequence.state.kind == Json::Object) {
        Json* playhead = sequence.state.find("playhead");
        if (playhead && playhead->kind == Json::Number) *playhead = Json::makeInt(convert(playhead->integer(0), ratio));
    }
    sequence.rate = rate;
}

}  // namespace quor
