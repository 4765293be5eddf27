#include "dravkit/sequence/identical.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace dravkit::sequence {

namespace {

// A field added to one of these records must be compared below; the sizes
// tell when one was.
#if defined(__GLIBCXX__) && defined(__x86_64__)
static_assert(sizeof(Item) == 2792 && sizeof(ClipPart) == 904 && sizeof(Marker) == 240 &&
                  sizeof(NativeEffect) == 168 && sizeof(BeatInfo) == 56 && sizeof(TextStyle) == 336 &&
                  sizeof(CadrellPart) == 168 && sizeof(TitleData) == 224 && sizeof(LottiePart) == 200 &&
                  sizeof(SubtitlePart) == 384 && sizeof(FxPart) == 248 && sizeof(GeneratePart) == 328 &&
                  sizeof(Transform) == 40 && sizeof(MediaRef) == 64 && sizeof(Json) == 96,
              "a record changed: compare its new fields in identical()");
#endif

// The containers below compare their elements with these.
bool same(const Marker& a, const Marker& b);
bool same(const NativeEffect& a, const NativeEffect& b);

template <class T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
bool same(T a, T b) {
    return a == b;
}
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
// Most texts of a record are empty or a few bytes: compared here rather than
// in a call to memcmp.
inline bool same(const std::string& a, const std::string& b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n > 24) return std::memcmp(p, q, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}
bool same(const Json& a, const Json& b);
bool same(const Keyframe& a, const Keyframe& b) { return a.frame == b.frame && same(a.value, b.value); }

template <class A, class B>
bool same(const std::pair<A, B>& a, const std::pair<A, B>& b) {
    return same(a.first, b.first) && same(a.second, b.second);
}

template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

template <class T, std::size_t N>
bool same(const std::array<T, N>& a, const std::array<T, N>& b) {
    for (std::size_t i = 0; i < N; ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

template <class K, class V>
bool same(const std::map<K, V>& a, const std::map<K, V>& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (!same(i->first, j->first) || !same(i->second, j->second)) return false;
    return true;
}

bool same(const MediaRef& a, const MediaRef& b) { return same(a.path, b.path) && same(a.relative, b.relative); }

bool same(const Transform& a, const Transform& b) {
    return same(a.scale, b.scale) && same(a.x, b.x) && same(a.y, b.y) && same(a.rotationDeg, b.rotationDeg) &&
           a.flipH == b.flipH && a.flipV == b.flipV;
}

bool same(const Marker& a, const Marker& b) {
    return a.frame == b.frame && a.duration == b.duration && same(a.name, b.name) && same(a.note, b.note) &&
           same(a.keyword, b.keyword) && same(a.color, b.color) && same(a.extra, b.extra);
}

bool same(const NativeEffect& a, const NativeEffect& b) {
    return same(a.uid, b.uid) && same(a.effect, b.effect) && a.enabled == b.enabled && same(a.values, b.values) &&
           same(a.keyframes, b.keyframes);
}

bool same(const BeatInfo& a, const BeatInfo& b) {
    return same(a.range, b.range) && same(a.bpm, b.bpm) && a.downbeatPhase == b.downbeatPhase &&
           a.beatsPerBar == b.beatsPerBar && same(a.times, b.times);
}

bool same(const ClipPart& a, const ClipPart& b) {
    return a.in == b.in && same(a.keyframes, b.keyframes) && same(a.source, b.source) && same(a.timeline, b.timeline) &&
           a.picture == b.picture && a.sound == b.sound && a.soundApart == b.soundApart && a.tail == b.tail &&
           same(a.speed, b.speed) && a.reverse == b.reverse && a.keepPitch == b.keepPitch &&
           same(a.transform, b.transform) && same(a.fit, b.fit) && same(a.desqueeze, b.desqueeze) &&
           same(a.opacity, b.opacity) && same(a.blend, b.blend) && same(a.gainDb, b.gainDb) && same(a.pan, b.pan) &&
           a.fadeIn == b.fadeIn && a.fadeOut == b.fadeOut && same(a.color, b.color) &&
           same(a.effects, b.effects) && same(a.audioEffects, b.audioEffects) &&
           same(a.nativeEffects, b.nativeEffects) && same(a.fxOrder, b.fxOrder) && same(a.beats, b.beats) &&
           a.beatSource == b.beatSource && same(a.beatDivision, b.beatDivision) && same(a.inputSpace, b.inputSpace) &&
           same(a.inputLut, b.inputLut);
}

bool same(const TextStyle& a, const TextStyle& b) {
    return same(a.font, b.font) && same(a.weight, b.weight) && same(a.size, b.size) && same(a.color, b.color) &&
           same(a.outline, b.outline) && same(a.outlineColor, b.outlineColor) && a.box == b.box &&
           same(a.boxColor, b.boxColor) && same(a.boxOpacity, b.boxOpacity) && same(a.align, b.align) &&
           same(a.position, b.position) && same(a.margin, b.margin) && same(a.extra, b.extra);
}

bool same(const CadrellPart& a, const CadrellPart& b) {
    return same(a.audioRef, b.audioRef) && same(a.leadInSec, b.leadInSec) && same(a.sourceGroup, b.sourceGroup) &&
           same(a.settings, b.settings);
}

bool same(const TitleData& a, const TitleData& b) {
    return same(a.templateName, b.templateName) && same(a.params, b.params) && same(a.keyframes, b.keyframes);
}

bool same(const LottiePart& a, const LottiePart& b) {
    const bool sameAnimation = a.animation == b.animation ||
                               (a.animation && b.animation && *a.animation == *b.animation);
    return same(a.file, b.file) && same(a.params, b.params) && a.loop == b.loop && same(a.segment, b.segment) &&
           sameAnimation;
}

bool same(const SubtitlePart& a, const SubtitlePart& b) {
    return same(a.text, b.text) && same(a.style, b.style) && same(a.cueMs, b.cueMs);
}

bool same(const FxPart& a, const FxPart& b) {
    return same(a.effects, b.effects) && same(a.transition, b.transition) &&
           same(a.transitionParams, b.transitionParams) && a.hasSourceSec == b.hasSourceSec &&
           same(a.sourceSec, b.sourceSec);
}

bool same(const GeneratePart& a, const GeneratePart& b) {
    return same(a.provider, b.provider) && same(a.model, b.model) && same(a.prompt, b.prompt) && a.seed == b.seed &&
           same(a.from, b.from) && same(a.result, b.result) && same(a.params, b.params);
}

// Most values of a record are null: decided without a call.
inline bool same(const Json& a, const Json& b) {
    return a.kind == b.kind && a.boolean == b.boolean && same(a.number, b.number) && same(a.text, b.text) &&
           a.elements.size() == b.elements.size() && a.members.size() == b.members.size() &&
           (a.elements.empty() || same(a.elements, b.elements)) && (a.members.empty() || same(a.members, b.members));
}

}  // namespace

bool identical(const Json& a, const Json& b) { return same(a, b); }

bool identical(const Item& a, const Item& b) {
    // The fields edits change most come first.
    return a.start == b.start && a.duration == b.duration && same(a.id, b.id) && a.kind == b.kind &&
           a.enabled == b.enabled && same(a.name, b.name) && same(a.link, b.link) && same(a.color, b.color) &&
           same(a.group, b.group) && same(a.flags, b.flags) && same(a.markers, b.markers) && same(a.clip, b.clip) &&
           same(a.cadrell, b.cadrell) && same(a.title, b.title) && same(a.lottie, b.lottie) &&
           same(a.subtitle, b.subtitle) && same(a.fx, b.fx) && same(a.generate, b.generate) &&
           same(a.extra, b.extra);
}

}  // namespace dravkit::sequence
