#include "quor/anim/audio_fx.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dravkit/log.h"
#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/rounding.h"
#include "quor/anim/catalogue.h"

namespace quor {

namespace ds = dravkit::sequence;
namespace afx = dravkit::audiofx;

namespace {

// Frames beyond this are not whole numbers a double can count exactly.
constexpr double kMaxFrame = 9007199254740992.0;  // 2^53

Catalogue<AudioFxSpec>& registered() {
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

// The first entry whose stored "id" is the id, by index; −1 when none.
long storedIndex(const Json& chain, const std::string& id) {
    if (chain.kind != Json::Array) return -1;
    for (size_t i = 0; i < chain.elements.size(); ++i) {
        const Json* stored = member(chain.elements[i], "id", Json::String);
        if (stored && stored->text == id) return static_cast<long>(i);
    }
    return -1;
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

Json& paramsOf(Json& entry) {
    Json* params = entry.find("params");
    if (!params || params->kind != Json::Object) params = &entry.set("params", Json::makeObject());
    return *params;
}

// Turns an animated parameter back into a fixed one holding its value at frame.
bool freeze(Json& entry, const std::string& key, int64_t frame) {
    if (!audioFxParamAnimated(entry, key)) return false;
    double v = audioFxParamAt(entry, key, static_cast<double>(frame));
    writeAudioFxKeys(entry, key, {});
    if (const AudioFxSpec* desc = audioFxSpecOf(entry)) fillAudioFxDefaults(entry, *desc);
    paramsOf(entry).set(key, Json::makeNumber(v));
    return true;
}

// "params" holding every parameter at its default, then the values given.
template <typename Values>
Json builtInParams(const AudioFxSpec& desc, const Values& values) {
    Json params = Json::makeObject();
    for (const AudioFxParamSpec& p : desc.params) params.set(p.key, Json::makeNumber(p.defaultValue));
    for (const auto& [key, value] : values)
        if (const AudioFxParamSpec* p = desc.param(key)) params.set(key, Json::makeNumber(quantizeAudioFxValue(*p, value)));
    return params;
}

std::string paramText(const AudioFxParamSpec& p, double v) {
    if (p.toggle) return v >= 0.5 ? "on" : "off";
    bool blank = !p.unit.empty() && p.unit[0] != ':';
    return dravkit::formatString("%.*f%s%s", p.decimals, v, blank ? " " : "", p.unit.c_str());
}

std::string entrySummary(const Json& entry) {
    std::string out;
    if (const Json* id = member(entry, "id", Json::String)) out = id->text + " ";
    out += audioFxTitle(entry);
    if (isAudioUnitFx(entry)) {
        std::string state = audioFxStateOf(entry);
        out += " (Audio Unit " + audioUnitIdOf(entry) + ")";
        out += audioFxEnabled(entry) ? " on" : " off";
        out += state.empty() ? std::string(", its defaults") : dravkit::formatString(", state %zu bytes", state.size());
        if (const Json* params = member(entry, "params", Json::Object)) {
            bool first = true;
            for (const auto& [key, value] : params->members) {
                size_t keys = audioFxKeyCount(entry, key);
                std::string text = keys ? dravkit::formatString("(%zu keyframes)", keys)
                                        : dravkit::formatString("%g", value.kind == Json::Number ? value.number : 0.0);
                out += dravkit::formatString("%s %s %s", first ? ":" : ",", key.c_str(), text.c_str());
                first = false;
            }
        }
        return out;
    }
    const AudioFxSpec* desc = audioFxSpecOf(entry);
    if (!desc) return out;
    out += audioFxEnabled(entry) ? " on:" : " off:";
    bool first = true;
    for (const AudioFxParamSpec& p : desc->params) {
        size_t keys = audioFxKeyCount(entry, p.key);
        std::string text = keys ? dravkit::formatString("(%zu keyframes)", keys)
                                : paramText(p, audioFxFixedValue(entry, p.key, p.defaultValue));
        out += dravkit::formatString("%s %s %s", first ? "" : ",", p.key.c_str(), text.c_str());
        first = false;
    }
    return out;
}

}  // namespace

bool registerAudioFx(AudioFxSpec desc) {
    if (afx::findEffect(desc.id)) return false;
    return registered().add(std::move(desc));
}

const AudioFxSpec* findAudioFx(const std::string& id) {
    if (const AudioFxSpec* e = afx::findEffect(id)) return e;
    return registered().find(id);
}

std::string audioFxIdOf(const Json& entry, size_t index) {
    std::string id = stringMember(entry, "id");
    return id.empty() ? "u" + std::to_string(index + 1) : id;
}

const Json* audioFxById(const Json& chain, const std::string& id) {
    if (chain.kind != Json::Array) return nullptr;
    // An element that is no object is no entry: an edit must not turn it into one.
    for (size_t i = 0; i < chain.elements.size(); ++i)
        if (chain.elements[i].kind == Json::Object && audioFxIdOf(chain.elements[i], i) == id)
            return &chain.elements[i];
    return nullptr;
}

Json* audioFxById(Json& chain, const std::string& id) {
    return const_cast<Json*>(audioFxById(static_cast<const Json&>(chain), id));
}

bool audioFxEnabled(const Json& entry) {
    const Json* off = member(entry, "off", Json::Bool);
    return !(off && off->boolean);
}

bool isAudioUnitFx(const Json& entry) { return !stringMember(entry, "au").empty(); }

std::string audioUnitIdOf(const Json& entry) { return stringMember(entry, "au"); }

std::string audioFxStateOf(const Json& entry) { return stringMember(entry, "state"); }

const AudioFxSpec* audioFxSpecOf(const Json& entry) {
    const Json* fx = member(entry, "fx", Json::String);
    return fx ? findAudioFx(fx->text) : nullptr;
}

std::string audioFxTitle(const Json& entry) {
    if (const AudioFxSpec* desc = audioFxSpecOf(entry)) {
        std::string preset = stringMember(entry, "preset");
        const afx::Preset* p = afx::findPreset(desc->id, preset);
        if (p && p->key != "flat") return desc->name + " (" + p->name + ")";
        return desc->name;
    }
    if (const Json* name = member(entry, "name", Json::String)) return name->text;
    return "Audio Unit";
}

std::string audioFxSummary(const Json& chain) {
    if (chain.kind != Json::Array || chain.elements.empty()) return "none";
    std::string out;
    for (const Json& entry : chain.elements) {
        if (!out.empty()) out += "; ";
        out += entrySummary(entry);
    }
    return out;
}

std::vector<Keyframe> audioFxKeys(const Json& entry, const std::string& key) {
    std::vector<Keyframe> out;
    const Json* keys = member(entry, "keys", Json::Object);
    const Json* list = keys ? member(*keys, key.c_str(), Json::Array) : nullptr;
    if (!list) return out;
    for (const Json& pair : list->elements) {
        if (pair.kind != Json::Array || pair.elements.size() != 2) continue;
        const Json& f = pair.elements[0];
        const Json& v = pair.elements[1];
        if (f.kind != Json::Number || v.kind != Json::Number || !std::isfinite(v.number)) continue;
        // A frame from the file that no 64-bit count holds exactly is skipped,
        // not converted into garbage.
        double frame = std::nearbyint(f.number);
        if (!(std::fabs(frame) <= kMaxFrame)) continue;
        out.push_back({static_cast<int64_t>(frame), v.number});
    }
    std::sort(out.begin(), out.end(), [](const Keyframe& a, const Keyframe& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.value < b.value;
    });
    out.erase(std::unique(out.begin(), out.end(), [](const Keyframe& a, const Keyframe& b) { return a.frame == b.frame; }),
              out.end());
    return out;
}

size_t audioFxKeyCount(const Json& entry, const std::string& key) { return audioFxKeys(entry, key).size(); }

bool audioFxHasKeyAt(const Json& entry, const std::string& key, int64_t frame) {
    std::vector<Keyframe> keys = audioFxKeys(entry, key);
    return std::any_of(keys.begin(), keys.end(), [&](const Keyframe& k) { return k.frame == frame; });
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

double audioFxFixedValue(const Json& entry, const std::string& key, double fallback) {
    const Json* params = member(entry, "params", Json::Object);
    const Json* v = params ? params->find(key) : nullptr;
    return v && v->kind == Json::Number ? v->number : fallback;
}

double audioFxParamAt(const Json& entry, const std::string& key, double position) {
    double fallback = 0;
    if (!isAudioUnitFx(entry)) {
        const AudioFxSpec* desc = audioFxSpecOf(entry);
        const AudioFxParamSpec* p = desc ? desc->param(key) : nullptr;
        if (!p) return 0;
        fallback = audioFxFixedValue(entry, key, p->defaultValue);
    } else {
        fallback = audioFxFixedValue(entry, key, 0);
    }
    return ds::valueAt(audioFxKeys(entry, key), position, fallback);
}

double quantizeAudioFxValue(const AudioFxParamSpec& desc, double value) {
    double v = std::min(std::max(value, desc.min), desc.max);
    if (desc.toggle) return v >= 0.5 ? 1 : 0;
    double f = std::pow(10.0, desc.decimals + 1);
    return static_cast<double>(ds::roundHalfAway(v * f)) / f;
}

std::string newAudioFxId(const Json& chain) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t n = 1;
    if (chain.kind == Json::Array) {
        for (const Json& entry : chain.elements) {
            const Json* id = member(entry, "id", Json::String);
            if (!id || id->text.size() < 2 || id->text[0] != 'a') continue;
            // A long run of digits saturates instead of overflowing.
            int64_t number = 0;
            for (size_t i = 1; i < id->text.size() && id->text[i] >= '0' && id->text[i] <= '9'; ++i)
                number = number > (kMax - 9) / 10 ? kMax - 1 : number * 10 + (id->text[i] - '0');
            n = std::max(n, std::min(number, kMax - 1) + 1);
        }
    }
    return "a" + std::to_string(n);
}

Json& fillAudioFxDefaults(Json& entry, const AudioFxSpec& desc) {
    Json& params = paramsOf(entry);
    for (const AudioFxParamSpec& p : desc.params)
        if (!params.find(p.key)) params.set(p.key, Json::makeNumber(p.defaultValue));
    return params;
}

std::string addAudioFx(Json& chain, const std::string& effectId, const std::string& presetKey) {
    const AudioFxSpec* desc = findAudioFx(effectId);
    if (!desc) return {};
    if (chain.kind != Json::Array) chain = Json::makeArray();
    std::string id = newAudioFxId(chain);
    Json entry = Json::makeObject();
    entry.set("fx", Json::makeString(desc->id));
    entry.set("id", Json::makeString(id));
    Json& params = fillAudioFxDefaults(entry, *desc);
    if (const afx::Preset* preset = afx::findPreset(desc->id, presetKey)) {
        for (const auto& [key, value] : preset->values)
            if (const AudioFxParamSpec* p = desc->param(key)) params.set(key, Json::makeNumber(quantizeAudioFxValue(*p, value)));
        entry.set("preset", Json::makeString(preset->key));
    }
    chain.push(std::move(entry));
    return id;
}

void addAudioUnitFx(Json& chain, const std::string& componentId, const std::string& name, const std::string& maker) {
    if (chain.kind != Json::Array) chain = Json::makeArray();
    Json entry = Json::makeObject();
    entry.set("au", Json::makeString(componentId));
    entry.set("id", Json::makeString(newAudioFxId(chain)));
    entry.set("name", Json::makeString(name));
    entry.set("maker", Json::makeString(maker));
    chain.push(std::move(entry));
}

bool removeAudioFx(Json& chain, const std::string& id) {
    long i = storedIndex(chain, id);
    if (i < 0) return false;
    chain.elements.erase(chain.elements.begin() + i);
    if (chain.elements.empty()) chain = Json();
    return true;
}

bool moveAudioFx(Json& chain, const std::string& id, int offset) {
    long i = storedIndex(chain, id);
    if (i < 0) return false;
    long j = i + offset;
    if (j < 0 || j >= static_cast<long>(chain.elements.size()) || j == i) return false;
    std::swap(chain.elements[static_cast<size_t>(i)], chain.elements[static_cast<size_t>(j)]);
    return true;
}

bool setAudioFxEnabled(Json& chain, const std::string& id, bool on) {
    Json* entry = audioFxById(chain, id);
    if (!entry || audioFxEnabled(*entry) == on) return false;
    if (on)
        entry->erase("off");
    else
        entry->set("off", Json::makeBool(true));
    return true;
}

bool setAudioFxState(Json& chain, const std::string& id, const std::string& state) {
    Json* entry = audioFxById(chain, id);
    if (!entry || !isAudioUnitFx(*entry) || audioFxStateOf(*entry) == state) return false;
    if (state.empty())
        entry->erase("state");
    else
        entry->set("state", Json::makeString(state));
    return true;
}

bool applyAudioFxPreset(Json& chain, const std::string& id, const std::string& presetKey) {
    Json* entry = audioFxById(chain, id);
    const AudioFxSpec* desc = entry ? audioFxSpecOf(*entry) : nullptr;
    const afx::Preset* preset = desc ? afx::findPreset(desc->id, presetKey) : nullptr;
    if (!preset) return false;
    entry->set("params", builtInParams(*desc, preset->values));
    entry->erase("keys");
    entry->set("preset", Json::makeString(preset->key));
    return true;
}

bool setAudioFxParams(Json& chain, const std::string& id, const std::map<std::string, double>& values) {
    Json* entry = audioFxById(chain, id);
    const AudioFxSpec* desc = entry && !isAudioUnitFx(*entry) ? audioFxSpecOf(*entry) : nullptr;
    if (!desc) return false;
    Json before = *entry;
    entry->set("params", builtInParams(*desc, values));
    entry->erase("keys");
    entry->erase("preset");
    return !entry->equals(before);
}

bool setAudioFxFixedValue(Json& chain, const std::string& id, const std::string& key, double value) {
    Json* entry = audioFxById(chain, id);
    if (!entry || key.empty() || std::isnan(value)) return false;
    if (isAudioUnitFx(*entry)) {
        if (!std::isfinite(value)) return false;
        Json& params = paramsOf(*entry);
        const Json* old = params.find(key);
        if (old && old->kind == Json::Number && old->number == value) return false;
        params.set(key, Json::makeNumber(value));
        return true;
    }
    const AudioFxSpec* desc = audioFxSpecOf(*entry);
    const AudioFxParamSpec* p = desc ? desc->param(key) : nullptr;
    if (!p) return false;
    Json& params = fillAudioFxDefaults(*entry, *desc);
    double v = quantizeAudioFxValue(*p, value);
    if (audioFxFixedValue(*entry, key, p->defaultValue) == v) return false;
    params.set(key, Json::makeNumber(v));
    return true;
}

bool setAudioFxParam(Json& chain, const std::string& id, const std::string& key, int64_t frame, double value) {
    Json* entry = audioFxById(chain, id);
    const AudioFxParamSpec* p = nullptr;
    if (!entry || !knowsParam(*entry, key, p)) return false;
    std::vector<Keyframe> keys = audioFxKeys(*entry, key);
    if (keys.empty()) return setAudioFxFixedValue(chain, id, key, value);
    if (std::isnan(value) || (!p && !std::isfinite(value))) return false;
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
        v = audioFxFixedValue(*entry, key, 0);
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
