#include "quor/anim/audio_fx.h"

#include <algorithm>
#include <cmath>

#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/rounding.h"
#include "quor/anim/catalogue.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

Catalogue<AudioFxSpec>& catalogue() {
    static Catalogue<AudioFxSpec> c;
    return c;
}

const Json* member(const Json& object, const char* key, Json::Kind kind) {
    const Json* m = object.find(key);
    return m && m->kind == kind ? m : nullptr;
}

std::string stringMember(const Json& object, const char* key) {
    const Json* m = member(object, key, Json::String);
    return m ? m->text : std::string();
}

// Keys may be written only where the entry knows the parameter: any key of an
// Audio Unit, a descriptor's parameter of a built-in.
bool knowsParam(const Json& entry, const std::string& key, const AudioFxParamSpec*& param) {
    param = nullptr;
    if (isAudioUnitFx(entry)) return !key.empty();
    const AudioFxSpec* desc = audioFxSpecOf(entry);
    if (!desc) return false;
    param = desc->param(key);
    return param != nullptr;
}

// The built-in's parameters that "params" lacks get their defaults.
Json& fillDefaults(Json& entry, const AudioFxSpec& desc) {
    Json* params = entry.find("params");
    if (!params || params->kind != Json::Object) params = &entry.set("params", Json::makeObject());
    for (const AudioFxParamSpec& p : desc.params)
        if (!params->find(p.key)) params->set(p.key, Json::makeNumber(p.defaultValue));
    return *params;
}

double fixedValue(const Json& entry, const std::string& key, double fallback) {
    const Json* params = member(entry, "params", Json::Object);
    const Json* v = params ? params->find(key) : nullptr;
    return v && v->kind == Json::Number ? v->number : fallback;
}

// Turns an animated parameter back into a fixed one holding its value at frame.
bool freeze(Json& entry, const std::string& key, int64_t frame) {
    if (!audioFxParamAnimated(entry, key)) return false;
    double v = audioFxParamAt(entry, key, static_cast<double>(frame));
    writeAudioFxKeys(entry, key, {});
    if (const AudioFxSpec* desc = audioFxSpecOf(entry)) fillDefaults(entry, *desc);
    Json* params = entry.find("params");
    if (!params || params->kind != Json::Object) params = &entry.set("params", Json::makeObject());
    params->set(key, Json::makeNumber(v));
    return true;
}

}  // namespace

const AudioFxParamSpec* AudioFxSpec::param(const std::string& key) const {
    for (const AudioFxParamSpec& p : params)
        if (p.key == key) return &p;
    return nullptr;
}

bool registerAudioFx(AudioFxSpec desc) { return catalogue().add(std::move(desc)); }

const AudioFxSpec* findAudioFx(const std::string& id) { return catalogue().find(id); }

const Json* audioFxById(const Json& chain, const std::string& id) {
    if (chain.kind != Json::Array) return nullptr;
    for (const Json& e : chain.elements)
        if (e.kind == Json::Object && stringMember(e, "id") == id && member(e, "id", Json::String)) return &e;
    return nullptr;
}

Json* audioFxById(Json& chain, const std::string& id) {
    return const_cast<Json*>(audioFxById(static_cast<const Json&>(chain), id));
}

const AudioFxSpec* audioFxSpecOf(const Json& entry) {
    const Json* fx = member(entry, "fx", Json::String);
    return fx ? findAudioFx(fx->text) : nullptr;
}

bool isAudioUnitFx(const Json& entry) { return !stringMember(entry, "au").empty(); }

std::string audioFxTitle(const Json& entry) {
    if (const AudioFxSpec* desc = audioFxSpecOf(entry)) {
        std::string preset = stringMember(entry, "preset");
        for (const AudioFxPreset& p : desc->presets)
            if (p.key == preset && p.key != "flat") return desc->name + " (" + p.name + ")";
        return desc->name;
    }
    if (const Json* name = member(entry, "name", Json::String)) return name->text;
    return "Audio Unit";
}

std::vector<Keyframe> audioFxKeys(const Json& entry, const std::string& key) {
    std::vector<Keyframe> out;
    const Json* keys = member(entry, "keys", Json::Object);
    const Json* list = keys ? member(*keys, key.c_str(), Json::Array) : nullptr;
    if (!list) return out;
    for (const Json& pair : list->elements) {
        if (pair.kind != Json::Array || pair.elements.size() != 2) continue;
        if (pair.elements[0].kind != Json::Number || pair.elements[1].kind != Json::Number) continue;
        out.push_back({pair.elements[0].integer(0), pair.elements[1].number});
    }
    std::stable_sort(out.begin(), out.end(), [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
    return out;
}

void writeAudioFxKeys(Json& entry, const std::string& key, const std::vector<Keyframe>& keys) {
    Json* object = entry.find("keys");
    if (!object || object->kind != Json::Object) object = &entry.set("keys", Json::makeObject());
    if (keys.empty()) {
        object->erase(key);
        if (object->members.empty()) entry.erase("keys");
        return;
    }
    object->set(key, ds::writeKeys(keys));
}

bool audioFxParamAnimated(const Json& entry, const std::string& key) { return !audioFxKeys(entry, key).empty(); }

double audioFxParamAt(const Json& entry, const std::string& key, double position) {
    double fallback = 0;
    if (!isAudioUnitFx(entry)) {
        const AudioFxSpec* desc = audioFxSpecOf(entry);
        const AudioFxParamSpec* p = desc ? desc->param(key) : nullptr;
        if (!p) return 0;
        fallback = fixedValue(entry, key, p->defaultValue);
    } else {
        fallback = fixedValue(entry, key, 0);
    }
    return ds::valueAt(audioFxKeys(entry, key), position, fallback);
}

double quantizeAudioFxValue(const AudioFxParamSpec& desc, double value) {
    double v = std::min(std::max(value, desc.min), desc.max);
    if (desc.toggle) return v >= 0.5 ? 1 : 0;
    double f = std::pow(10.0, desc.decimals + 1);
    return static_cast<double>(ds::roundHalfAway(v * f)) / f;
}

bool setAudioFxFixedValue(Json& chain, const std::string& id, const std::string& key, double value) {
    Json* entry = audioFxById(chain, id);
    if (!entry || key.empty() || std::isnan(value)) return false;
    if (isAudioUnitFx(*entry)) {
        Json* params = entry->find("params");
        if (!params || params->kind != Json::Object) params = &entry->set("params", Json::makeObject());
        const Json* old = params->find(key);
        if (old && old->kind == Json::Number && old->number == value) return false;
        params->set(key, Json::makeNumber(value));
        return true;
    }
    const AudioFxSpec* desc = audioFxSpecOf(*entry);
    const AudioFxParamSpec* p = desc ? desc->param(key) : nullptr;
    if (!p) return false;
    Json& params = fillDefaults(*entry, *desc);
    double v = quantizeAudioFxValue(*p, value);
    const Json* old = params.find(key);
    double current = old && old->kind == Json::Number ? old->number : p->defaultValue;
    if (current == v) return false;
    params.set(key, Json::makeNumber(v));
    return true;
}

bool setAudioFxParam(Json& chain, const std::string& id, const std::string& key, int64_t frame, double value) {
    Json* entry = audioFxById(chain, id);
    const AudioFxParamSpec* p = nullptr;
    if (!entry || !knowsParam(*entry, key, p)) return false;
    std::vector<Keyframe> keys = audioFxKeys(*entry, key);
    if (keys.empty()) return setAudioFxFixedValue(chain, id, key, value);
    double v = p ? quantizeAudioFxValue(*p, value) : value;
    auto at = std::lower_bound(keys.begin(), keys.end(), frame,
                               [](const Keyframe& k, int64_t f) { return k.frame < f; });
    if (at != keys.end() && at->frame == frame) {
        if (at->value == v) return false;
        at->value = v;
    } else {
        keys.insert(at, Keyframe{frame, v});
    }
    writeAudioFxKeys(*entry, key, keys);
    return true;
}

bool animateAudioFxParam(Json& chain, const std::string& id, const std::string& key, int64_t frame) {
    Json* entry = audioFxById(chain, id);
    const AudioFxParamSpec* p = nullptr;
    if (!entry || !knowsParam(*entry, key, p) || audioFxParamAnimated(*entry, key)) return false;
    double v = 0;
    if (p) {
        if (!p->keyable) return false;
        v = audioFxParamAt(*entry, key, static_cast<double>(frame));
    } else {
        const Json* params = member(*entry, "params", Json::Object);
        if (!params || !params->find(key)) return false;
        v = fixedValue(*entry, key, 0);
    }
    writeAudioFxKeys(*entry, key, {Keyframe{frame, v}});
    return true;
}

bool removeAudioFxKey(Json& chain, const std::string& id, const std::string& key, int64_t frame) {
    Json* entry = audioFxById(chain, id);
    if (!entry) return false;
    std::vector<Keyframe> keys = audioFxKeys(*entry, key);
    auto at = std::find_if(keys.begin(), keys.end(), [&](const Keyframe& k) { return k.frame == frame; });
    if (at == keys.end()) return false;
    if (keys.size() == 1) return freeze(*entry, key, frame);
    keys.erase(at);
    writeAudioFxKeys(*entry, key, keys);
    return true;
}

bool stopAudioFxParam(Json& chain, const std::string& id, const std::string& key, int64_t frame) {
    Json* entry = audioFxById(chain, id);
    return entry && freeze(*entry, key, frame);
}

}  // namespace quor
