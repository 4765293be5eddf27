#pragma once
// Small sequences and effect descriptors shared by the animation tests.

#include <string>
#include <vector>

#include "quor/anim/audio_fx.h"
#include "quor/anim/channels.h"
#include "quor/anim/native_fx.h"

namespace animtest {

namespace ds = dravkit::sequence;

// One native effect ("test.blur": radius, centre point, tint colour) and one
// audio effect ("test.gain": gain) in the catalogues; safe to call often.
inline void registerTestEffects() {
    quor::NativeFxSpec blur;
    blur.id = "test.blur";
    blur.name = "Test Blur";
    quor::FxParamSpec radius;
    radius.key = "radius";
    radius.label = "Radius";
    radius.min = 0;
    radius.max = 100;
    radius.defaults = {10};
    radius.unit = "px";
    radius.decimals = 1;
    quor::FxParamSpec centre;
    centre.key = "centre";
    centre.label = "Centre";
    centre.kind = quor::FxParamSpec::point;
    centre.defaults = {0.5, 0.5};
    centre.scale = 100;
    centre.unit = "%";
    quor::FxParamSpec tint;
    tint.key = "tint";
    tint.label = "Tint";
    tint.kind = quor::FxParamSpec::colour;
    tint.defaults = {1, 1, 1};
    tint.scale = 255;
    blur.params = {radius, centre, tint};
    quor::registerNativeFx(blur);

    quor::AudioFxSpec gain;
    gain.id = "test.gain";
    gain.name = "Test Gain";
    quor::AudioFxParamSpec g;
    g.key = "gain";
    g.label = "Gain";
    g.min = -24;
    g.max = 24;
    g.unit = "dB";
    g.decimals = 1;
    gain.params = {g};
    quor::registerAudioFx(gain);
}

inline ds::Item clip(const std::string& id, int64_t start, int64_t duration, int64_t in = 0) {
    ds::Item item;
    item.id = id;
    item.start = start;
    item.duration = duration;
    item.clip.in = in;
    item.clip.source.path = "/media/" + id + ".mov";
    return item;
}

inline ds::Item ofKind(ds::ItemKind kind, const std::string& id, int64_t start, int64_t duration) {
    ds::Item item = clip(id, start, duration);
    item.kind = kind;
    item.clip.source = {};
    return item;
}

// Tracks t1, t2, ... holding the given items, the first track on top.
inline ds::Sequence sequenceOf(std::vector<std::vector<ds::Item>> tracks, ds::Rate rate = {25, 1}) {
    ds::Sequence s;
    s.rate = rate;
    int n = 0;
    for (auto& items : tracks) {
        ds::Track t;
        t.id = "t" + std::to_string(++n);
        t.items = std::move(items);
        s.tracks.push_back(std::move(t));
    }
    return s;
}

inline ds::NativeEffect blurEffect(const std::string& uid) {
    ds::NativeEffect e;
    e.uid = uid;
    e.effect = "test.blur";
    return e;
}

inline ds::Json gainChain(const std::string& id) {
    ds::Json entry = ds::Json::makeObject();
    entry.set("fx", ds::Json::makeString("test.gain"));
    entry.set("id", ds::Json::makeString(id));
    entry.set("params", ds::Json::makeObject()).set("gain", ds::Json::makeNumber(-3));
    ds::Json chain = ds::Json::makeArray();
    chain.push(std::move(entry));
    return chain;
}

inline std::vector<ds::Keyframe> keys(std::initializer_list<ds::Keyframe> list) { return list; }

}  // namespace animtest

namespace animtest {

using KeyPairs = std::vector<std::pair<int64_t, double>>;

inline KeyPairs pairs(const std::vector<ds::Keyframe>& list) {
    KeyPairs out;
    for (const ds::Keyframe& k : list) out.emplace_back(k.frame, k.value);
    return out;
}

}  // namespace animtest
