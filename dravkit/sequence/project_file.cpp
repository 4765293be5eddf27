#include "dravkit/sequence/project_file.h"

#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/paths.h"
#include "dravkit/sequence/pretty_lines.h"

#include <algorithm>
#include <cmath>

namespace dravkit::sequence {

namespace {

using Kind = Json::Kind;

// The project-wide lists: kept once at the document level of the file.
constexpr std::string_view kSharedKeys[6] = {"sourceGroups", "media", "bookmarks", "stabilization", "ranges",
                                             "fxPresets"};

constexpr const char* kGenerator = "Cadrell Quor 27.0 (dravkit)";

bool isSharedKey(std::string_view key) {
    return std::find(std::begin(kSharedKeys), std::end(kSharedKeys), key) != std::end(kSharedKeys);
}

// ---- reading members (a field keeps its default unless the type fits) ----

const Json* member(const Json& o, std::string_view key) { return o.find(key); }

void takeNumber(const Json& o, std::string_view key, double& field) {
    if (const Json* v = member(o, key); v && v->kind == Kind::Number) field = v->number;
}

void takeBool(const Json& o, std::string_view key, bool& field) {
    if (const Json* v = member(o, key); v && v->kind == Kind::Bool) field = v->boolean;
}

void takeInt(const Json& o, std::string_view key, int64_t& field) {
    if (const Json* v = member(o, key); v && v->kind == Kind::Number) field = v->integer(field);
}

void takeInt32(const Json& o, std::string_view key, int32_t& field) {
    if (const Json* v = member(o, key); v && v->kind == Kind::Number)
        field = static_cast<int32_t>(v->integer(field));
}

std::string stringOf(const Json& o, std::string_view key) {
    const Json* v = member(o, key);
    return v && v->kind == Kind::String ? v->text : std::string();
}

Json copyOf(const Json& o, std::string_view key) {
    const Json* v = member(o, key);
    return v ? *v : Json();
}

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

std::vector<std::string> readStringList(const Json* v) {
    std::vector<std::string> out;
    if (!v || v->kind != Kind::Array) return out;
    for (const Json& e : v->elements)
        if (e.kind == Kind::String) out.push_back(e.text);
    return out;
}

// Every element taken; one that is not a string as an empty string.
std::vector<std::string> readAllStrings(const Json* v) {
    std::vector<std::string> out;
    if (!v || v->kind != Kind::Array) return out;
    out.reserve(v->elements.size());
    for (const Json& e : v->elements) out.push_back(e.kind == Kind::String ? e.text : std::string());
    return out;
}

// A new object of the members whose keys are not in [known, end), in order.
Json extraExcept(const Json& object, const std::string_view* known, const std::string_view* end) {
    Json out = Json::makeObject();
    for (const auto& [key, value] : object.members)
        if (std::find(known, end, key) == end) out.members.emplace_back(key, value);
    return out;
}

const Json& emptyObject() {
    static const Json empty = Json::makeObject();
    return empty;
}

// ---- writing members ----

void add(Json& o, std::string_view key, Json v) { o.members.emplace_back(std::string(key), std::move(v)); }
void addString(Json& o, std::string_view key, const std::string& s) { add(o, key, Json::makeString(s)); }
void addNumber(Json& o, std::string_view key, double d) { add(o, key, Json::makeNumber(d)); }
void addInt(Json& o, std::string_view key, int64_t n) { add(o, key, Json::makeInt(n)); }
void addBool(Json& o, std::string_view key, bool b) { add(o, key, Json::makeBool(b)); }
void addIfNotNull(Json& o, std::string_view key, const Json& v) {
    if (v.kind != Kind::Null) add(o, key, v);
}
// A number is written when it differs from its default; a NaN always differs.
void addNumberUnless(Json& o, std::string_view key, double d, double dflt) {
    if (!(d == dflt)) addNumber(o, key, d);
}

Json stringList(const std::vector<std::string>& list) {
    Json a = Json::makeArray();
    a.elements.reserve(list.size());
    for (const std::string& s : list) a.elements.push_back(Json::makeString(s));
    return a;
}

void addStringList(Json& o, std::string_view key, const std::vector<std::string>& list) {
    if (!list.empty()) add(o, key, stringList(list));
}

void addNativeEffects(Json& o, const std::vector<NativeEffect>& effects) {
    if (!effects.empty()) add(o, "nativeEffects", writeNativeEffects(effects));
}

void addKeyframeMap(Json& o, const KeyframeMap& map) {
    Json keys = writeKeyframeMap(map);
    if (keys.kind != Kind::Null) add(o, "keyframes", std::move(keys));
}

void addTransform(Json& o, const Transform& t) {
    if (!isIdentity(t)) add(o, "transform", writeTransform(t));
}

// Unknown members go back after the known ones, unless a member of that key
// was written already.
void appendExtra(Json& out, const Json& extra) {
    if (extra.kind != Kind::Object) return;
    for (const auto& [key, value] : extra.members)
        if (!out.find(key)) out.members.emplace_back(key, value);
}

std::string relativeFor(const MediaRef& ref, const std::string& base) {
    return base.empty() ? ref.relative : relativePathTo(ref.path, base);
}

// The path pair as the first two members of its owner's object.
void addPathMembers(Json& o, const MediaRef& ref, const std::string& base) {
    addString(o, "path", ref.path);
    add(o, "relative", Json::makeString(relativeFor(ref, base)));
}

MediaRef pathMembers(const Json& o) { return MediaRef{stringOf(o, "path"), stringOf(o, "relative")}; }

// ---- the clip part ----

Json writeBeats(const BeatInfo& beats) {
    Json o = Json::makeObject();
    Json range = Json::makeArray();
    range.elements.push_back(Json::makeNumber(beats.range[0]));
    range.elements.push_back(Json::makeNumber(beats.range[1]));
    add(o, "range", std::move(range));
    addNumber(o, "bpm", beats.bpm);
    addInt(o, "downbeatPhase", beats.downbeatPhase);
    if (beats.beatsPerBar != 4) addInt(o, "beatsPerBar", beats.beatsPerBar);
    Json times = Json::makeArray();
    times.elements.reserve(beats.times.size());
    for (double t : beats.times) times.elements.push_back(Json::makeNumber(t));
    add(o, "times", std::move(times));
    return o;
}

void readBeats(const Json& o, BeatInfo& beats) {
    if (const Json* r = member(o, "range"); r && r->kind == Kind::Array && r->elements.size() == 2)
        for (int i = 0; i < 2; ++i) beats.range[i] = r->elements[i].kind == Kind::Number ? r->elements[i].number : 0;
    takeNumber(o, "bpm", beats.bpm);
    takeInt32(o, "downbeatPhase", beats.downbeatPhase);
    takeInt32(o, "beatsPerBar", beats.beatsPerBar);
    if (beats.beatsPerBar <= 1) beats.beatsPerBar = 1;
    if (const Json* t = member(o, "times"); t && t->kind == Kind::Array)
        for (const Json& e : t->elements)
            if (e.kind == Kind::Number) beats.times.push_back(e.number);
}

// ---- tracks, items and parts ----

constexpr std::string_view kTrackKeys[] = {
    "id",        "name",  "compound",  "enabled",      "locked",        "autoSelect", "solo",
    "mute",      "volumeDb", "pan",    "height",       "burn",          "opacity",    "blend",
    "transform", "grade", "effects",   "audioEffects", "nativeEffects", "fxOrder",    "keyframes",
    "items",     "color"};

const char* partKey(ItemKind kind) { return kind == ItemKind::fxregion ? "fx" : itemKindName(kind); }

bool readTrack(const Json& o, Track& track, std::string& error) {
    track.id = stringOf(o, "id");
    if (track.id.empty()) {
        error = "a track without an id";
        return false;
    }
    track.name = stringOf(o, "name");
    takeBool(o, "compound", track.compound);
    takeBool(o, "enabled", track.enabled);
    takeBool(o, "locked", track.locked);
    takeBool(o, "autoSelect", track.autoSelect);
    takeBool(o, "solo", track.solo);
    takeBool(o, "mute", track.mute);
    takeNumber(o, "volumeDb", track.volumeDb);
    takeNumber(o, "pan", track.pan);
    takeInt32(o, "height", track.height);
    takeBool(o, "burn", track.burn);
    if (const Json* v = member(o, "opacity"); v && v->kind == Kind::Number) track.opacity = clamp01(v->number);
    if (const Json* v = member(o, "blend"); v && v->kind == Kind::String) track.blend = v->text;
    if (const Json* v = member(o, "transform")) readTransform(*v, track.transform);
    track.grade = copyOf(o, "grade");
    track.effects = copyOf(o, "effects");
    track.audioEffects = copyOf(o, "audioEffects");
    if (const Json* v = member(o, "nativeEffects")) readNativeEffects(*v, track.nativeEffects);
    track.fxOrder = readStringList(member(o, "fxOrder"));
    if (const Json* v = member(o, "keyframes")) readKeyframeMap(*v, track.keyframes);
    if (const Json* items = member(o, "items"); items && items->kind == Kind::Array) {
        track.items.reserve(items->elements.size());
        for (const Json& e : items->elements) {
            if (e.kind != Kind::Object) continue;
            track.items.emplace_back();
            if (!readItem(e, track.items.back(), error)) return false;
        }
    }
    std::stable_sort(track.items.begin(), track.items.end(),
                     [](const Item& a, const Item& b) { return a.start < b.start; });
    track.extra = extraExcept(o, std::begin(kTrackKeys), std::end(kTrackKeys));
    return true;
}

void readCadrellPart(const Json& o, Item& item) {
    item.cadrell.audioRef = stringOf(o, "audioRef");
    takeNumber(o, "leadInSec", item.cadrell.leadInSec);
    item.cadrell.sourceGroup = stringOf(o, "sourceGroup");
    item.cadrell.settings = copyOf(o, "settings");
    if (const Json* v = member(o, "opacity"); v && v->kind == Kind::Number) item.clip.opacity = clamp01(v->number);
    if (const Json* v = member(o, "keyframes")) readAnimKeys(*v, item.clip.keyframes);
}

void readTitlePart(const Json& o, Item& item) {
    item.title.templateName = stringOf(o, "template");
    item.title.params = copyOf(o, "params");
    item.title.keyframes = copyOf(o, "keyframes");
    readClipTail(o, item.clip);
}

void readLottiePart(const Json& o, Item& item) {
    LottiePart& part = item.lottie;
    if (const Json* v = member(o, "file")) part.file = readPath(*v);
    part.params = copyOf(o, "params");
    takeBool(o, "loop", part.loop);
    if (const Json* v = member(o, "segment"); v && v->kind == Kind::Array && v->elements.size() == 2) {
        part.segment[0] = v->elements[0].integer(0);
        part.segment[1] = v->elements[1].integer(-1);
    }
    if (const Json* v = member(o, "animation"); v && v->kind == Kind::Object)
        part.animation = std::make_shared<const std::string>(v->compact());
    readClipTail(o, item.clip);
}

void readSubtitlePart(const Json& o, Item& item) {
    item.subtitle.text = stringOf(o, "text");
    if (const Json* v = member(o, "style")) item.subtitle.style = readTextStyle(*v);
    if (const Json* v = member(o, "cueMs"); v && v->kind == Kind::Array && v->elements.size() == 2) {
        item.subtitle.cueMs[0] = v->elements[0].integer(-1);
        item.subtitle.cueMs[1] = v->elements[1].integer(-1);
    }
}

void readFxPart(const Json& o, Item& item) {
    FxPart& fx = item.fx;
    fx.effects = copyOf(o, "effects");
    fx.transition = stringOf(o, "transition");
    fx.transitionParams = copyOf(o, "transitionParams");
    if (const Json* v = member(o, "sourceSec"); v && v->kind == Kind::Array && v->elements.size() == 2) {
        fx.hasSourceSec = true;
        for (int i = 0; i < 2; ++i) fx.sourceSec[i] = v->elements[i].kind == Kind::Number ? v->elements[i].number : 0;
    }
}

Json writeTitlePart(const Item& item) {
    Json o = Json::makeObject();
    addString(o, "template", item.title.templateName);
    addIfNotNull(o, "params", item.title.params);
    addIfNotNull(o, "keyframes", item.title.keyframes);
    writeClipTail(o, item.clip);
    return o;
}

Json writeLottiePart(const Item& item, const std::string& base) {
    const LottiePart& part = item.lottie;
    Json o = Json::makeObject();
    add(o, "file", writePath(part.file, base));
    addIfNotNull(o, "params", part.params);
    if (!part.loop) addBool(o, "loop", false);
    if (part.segment[0] != 0 || part.segment[1] != -1) {
        Json seg = Json::makeArray();
        seg.elements.push_back(Json::makeInt(part.segment[0]));
        seg.elements.push_back(Json::makeInt(part.segment[1]));
        add(o, "segment", std::move(seg));
    }
    if (part.animation) add(o, "animation", Json::makeRaw(*part.animation));
    writeClipTail(o, item.clip);
    return o;
}

Json writeSubtitlePart(const SubtitlePart& part) {
    Json o = Json::makeObject();
    addString(o, "text", part.text);
    Json style = writeTextStyle(part.style);
    if (!style.members.empty()) add(o, "style", std::move(style));
    if (part.cueMs[0] >= 0 && part.cueMs[1] >= 0) {
        Json cue = Json::makeArray();
        cue.elements.push_back(Json::makeInt(part.cueMs[0]));
        cue.elements.push_back(Json::makeInt(part.cueMs[1]));
        add(o, "cueMs", std::move(cue));
    }
    return o;
}

// ---- project lists ----

Json writeMediaEntry(const MediaEntry& m, const std::string& base) {
    Json o = Json::makeObject();
    addPathMembers(o, m.source, base);
    if (m.rejected) addBool(o, "rejected", true);
    if (!m.generated.provider.empty()) add(o, "generated", writeGeneration(m.generated, base));
    if (m.size >= 0) addInt(o, "size", m.size);
    if (m.duration >= 0) addNumber(o, "duration", m.duration);
    if (!m.mtime.empty()) addString(o, "mtime", m.mtime);
    if (!m.bookmark.empty()) addString(o, "bookmark", m.bookmark);
    if (!m.renders.path.empty()) {
        Json r = Json::makeObject();
        addString(r, "path", m.renders.path);
        addInt(r, "size", m.renders.size);
        addString(r, "mtime", m.renders.mtime);
        add(o, "renders", std::move(r));
    }
    if (!m.music.status.empty()) {
        Json mu = Json::makeObject();
        addString(mu, "status", m.music.status);
        if (!m.music.source.empty()) addString(mu, "source", m.music.source);
        if (!m.music.licenseURL.empty()) addString(mu, "licenseURL", m.music.licenseURL);
        if (!m.music.reason.empty()) addString(mu, "reason", m.music.reason);
        if (!m.music.attribution.empty()) addString(mu, "attribution", m.music.attribution);
        add(o, "music", std::move(mu));
    }
    return o;
}

bool readMediaEntry(const Json& o, MediaEntry& m) {
    m.source = pathMembers(o);
    if (m.source.path.empty()) return false;
    takeBool(o, "rejected", m.rejected);
    if (const Json* v = member(o, "generated"); v && v->kind == Kind::Object) m.generated = readGeneration(*v);
    takeInt(o, "size", m.size);
    takeNumber(o, "duration", m.duration);
    m.mtime = stringOf(o, "mtime");
    m.bookmark = stringOf(o, "bookmark");
    if (const Json* v = member(o, "renders"); v && v->kind == Kind::Object) {
        m.renders.path = stringOf(*v, "path");
        takeInt(*v, "size", m.renders.size);
        m.renders.mtime = stringOf(*v, "mtime");
    }
    if (const Json* v = member(o, "music"); v && v->kind == Kind::Object) {
        m.music.status = stringOf(*v, "status");
        m.music.source = stringOf(*v, "source");
        m.music.licenseURL = stringOf(*v, "licenseURL");
        m.music.reason = stringOf(*v, "reason");
        m.music.attribution = stringOf(*v, "attribution");
    }
    return true;
}

Json writeSourceGroup(const SourceGroup& g) {
    Json o = Json::makeObject();
    addString(o, "id", g.id);
    addString(o, "name", g.name);
    if (!g.color.empty()) addString(o, "color", g.color);
    addNumberUnless(o, "opacity", g.opacity, 1);
    if (g.blend != "normal" && !g.blend.empty()) addString(o, "blend", g.blend);
    addIfNotNull(o, "effects", g.effects);
    addNativeEffects(o, g.nativeEffects);
    addNumberUnless(o, "volumeDb", g.volumeDb, 0);
    addNumberUnless(o, "pan", g.pan, 0);
    addIfNotNull(o, "audioEffects", g.audioEffects);
    addKeyframeMap(o, g.keyframes);
    return o;
}

bool readSourceGroup(const Json& o, SourceGroup& g) {
    g.id = stringOf(o, "id");
    if (g.id.empty()) return false;
    g.name = stringOf(o, "name");
    g.color = stringOf(o, "color");
    if (const Json* v = member(o, "opacity"); v && v->kind == Kind::Number) g.opacity = clamp01(v->number);
    if (std::string blend = stringOf(o, "blend"); !blend.empty()) g.blend = std::move(blend);
    g.effects = copyOf(o, "effects");
    if (const Json* v = member(o, "nativeEffects")) readNativeEffects(*v, g.nativeEffects);
    takeNumber(o, "volumeDb", g.volumeDb);
    takeNumber(o, "pan", g.pan);
    g.audioEffects = copyOf(o, "audioEffects");
    if (const Json* v = member(o, "keyframes")) readKeyframeMap(*v, g.keyframes);
    return true;
}

Json writeTimelineGroup(const TimelineGroup& g) {
    Json o = Json::makeObject();
    addString(o, "id", g.id);
    addString(o, "name", g.name);
    addInt(o, "color", g.color);
    add(o, "members", stringList(g.members));
    addIfNotNull(o, "settings", g.settings);
    return o;
}

TimelineGroup readTimelineGroup(const Json& o) {
    TimelineGroup g;
    g.id = stringOf(o, "id");
    g.name = stringOf(o, "name");
    takeInt32(o, "color", g.color);
    g.members = readAllStrings(member(o, "members"));
    g.settings = copyOf(o, "settings");
    return g;
}

Json writeFxPreset(const FxPreset& p) {
    Json o = Json::makeObject();
    addString(o, "id", p.id);
    addString(o, "name", p.name);
    addString(o, "effect", p.effect);
    if (!p.values.empty()) add(o, "values", writeValues(p.values));
    Json keys = Json::makeObject();
    for (const auto& [key, pairs] : p.keyframes) {
        if (pairs.empty()) continue;
        Json list = Json::makeArray();
        for (const auto& [t, v] : pairs) {
            Json pair = Json::makeArray();
            pair.elements.push_back(Json::makeNumber(t));
            pair.elements.push_back(Json::makeNumber(v));
            list.elements.push_back(std::move(pair));
        }
        add(keys, key, std::move(list));
    }
    if (!keys.members.empty()) add(o, "keyframes", std::move(keys));
    return o;
}

bool readFxPreset(const Json& o, FxPreset& p) {
    p.id = stringOf(o, "id");
    p.effect = stringOf(o, "effect");
    if (p.id.empty() || p.effect.empty()) return false;
    p.name = stringOf(o, "name");
    if (const Json* v = member(o, "values"); v && v->kind == Kind::Object) {
        for (const auto& [key, list] : v->members) {
            if (list.kind != Kind::Array) continue;
            std::vector<double> numbers;
            for (const Json& e : list.elements)
                if (e.kind == Kind::Number && std::isfinite(e.number)) numbers.push_back(e.number);
            if (!numbers.empty()) p.values[key] = std::move(numbers);
        }
    }
    if (const Json* v = member(o, "keyframes"); v && v->kind == Kind::Object) {
        for (const auto& [key, list] : v->members) {
            if (list.kind != Kind::Array) continue;
            std::vector<std::pair<double, double>> pairs;
            for (const Json& e : list.elements) {
                if (e.kind != Kind::Array || e.elements.size() != 2) continue;
                const Json& t = e.elements[0];
                const Json& val = e.elements[1];
                if (t.kind != Kind::Number || val.kind != Kind::Number) continue;
                if (!std::isfinite(t.number) || !std::isfinite(val.number)) continue;
                pairs.emplace_back(t.number, val.number);
            }
            std::stable_sort(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return a.first < b.first; });
            if (!pairs.empty()) p.keyframes[key] = std::move(pairs);
        }
    }
    return true;
}

Json writeStabilization(const StabilizationEntry& s, const std::string& base) {
    Json o = Json::makeObject();
    addPathMembers(o, s.source, base);
    add(o, "settings", s.settings.kind == Kind::Null ? Json::makeObject() : s.settings);
    return o;
}

Json writeRange(const SourceRange& r, const std::string& base) {
    Json o = Json::makeObject();
    addPathMembers(o, r.source, base);
    addInt(o, "in", r.in);
    addInt(o, "out", r.out);
    return o;
}

template <typename T, typename Read>
void readList(const Json& timeline, std::string_view key, std::vector<T>& out, Read read) {
    const Json* list = member(timeline, key);
    if (!list || list->kind != Kind::Array) return;
    out.reserve(list->elements.size());
    for (const Json& e : list->elements) {
        if (e.kind != Kind::Object) continue;
        T record;
        if (read(e, record)) out.push_back(std::move(record));
    }
}

template <typename T, typename Write>
Json writeList(const std::vector<T>& list, Write write) {
    Json a = Json::makeArray();
    a.elements.reserve(list.size());
    for (const T& record : list) a.elements.push_back(write(record));
    return a;
}

// The members of a track object before "items".
Json trackHead(const Track& t) {
    Json o = Json::makeObject();
    addString(o, "id", t.id);
    if (!t.name.empty()) addString(o, "name", t.name);
    if (t.compound) addBool(o, "compound", true);
    if (!t.enabled) addBool(o, "enabled", false);
    if (t.locked) addBool(o, "locked", true);
    if (!t.autoSelect) addBool(o, "autoSelect", false);
    if (t.solo) addBool(o, "solo", true);
    if (t.mute) addBool(o, "mute", true);
    addNumberUnless(o, "volumeDb", t.volumeDb, 0);
    addNumberUnless(o, "pan", t.pan, 0);
    if (t.height != 0) addInt(o, "height", t.height);
    if (t.burn) addBool(o, "burn", true);
    addNumberUnless(o, "opacity", t.opacity, 1);
    if (t.blend != "normal") addString(o, "blend", t.blend);
    addTransform(o, t.transform);
    addIfNotNull(o, "grade", t.grade);
    addIfNotNull(o, "effects", t.effects);
    addIfNotNull(o, "audioEffects", t.audioEffects);
    addNativeEffects(o, t.nativeEffects);
    addStringList(o, "fxOrder", t.fxOrder);
    addKeyframeMap(o, t.keyframes);
    return o;
}

// ---- timelines ----

constexpr std::string_view kTimelineKeys[] = {
    "format", "version", "generator", "id",        "name",   "video",  "tracks",   "master", "markers",
    "groups", "sourceGroups", "bookmarks", "media", "stabilization", "ranges", "fxPresets", "state"};

void readVideo(const Json& v, Sequence& seq) {
    if (v.kind != Kind::Object) return;
    takeInt32(v, "width", seq.width);
    takeInt32(v, "height", seq.height);
    if (const Json* r = member(v, "rate"); r && r->kind == Kind::Array && r->elements.size() == 2) {
        seq.rate.num = r->elements[0].integer(25);
        seq.rate.den = r->elements[1].integer(1);
        if (seq.rate.den <= 1) seq.rate.den = 1;
    }
    takeInt(v, "startTimecode", seq.startTimecode);
    seq.workingSpace = stringOf(v, "workingSpace");
    seq.outputSpace = stringOf(v, "outputSpace");
    seq.toneMap = stringOf(v, "toneMap");
}

Json writeVideo(const Sequence& seq) {
    Json o = Json::makeObject();
    addInt(o, "width", seq.width);
    addInt(o, "height", seq.height);
    Json rate = Json::makeArray();
    rate.elements.push_back(Json::makeInt(seq.rate.num));
    rate.elements.push_back(Json::makeInt(seq.rate.den));
    add(o, "rate", std::move(rate));
    addInt(o, "startTimecode", seq.startTimecode);
    if (!seq.workingSpace.empty()) addString(o, "workingSpace", seq.workingSpace);
    if (!seq.outputSpace.empty()) addString(o, "outputSpace", seq.outputSpace);
    if (!seq.toneMap.empty()) addString(o, "toneMap", seq.toneMap);
    return o;
}

void readMaster(const Json& o, MasterOutput& m) {
    if (const Json* v = member(o, "opacity"); v && v->kind == Kind::Number) m.opacity = clamp01(v->number);
    if (const Json* v = member(o, "transform")) readTransform(*v, m.transform);
    m.grade = copyOf(o, "grade");
    m.effects = copyOf(o, "effects");
    takeNumber(o, "volumeDb", m.volumeDb);
    takeNumber(o, "pan", m.pan);
    takeBool(o, "mute", m.mute);
    m.audioEffects = copyOf(o, "audioEffects");
    if (const Json* v = member(o, "nativeEffects")) readNativeEffects(*v, m.nativeEffects);
    m.fxOrder = readStringList(member(o, "fxOrder"));
    if (const Json* v = member(o, "keyframes")) readKeyframeMap(*v, m.keyframes);
}

// Null when every member is at its default, so a plain timeline has no "master".
Json writeMaster(const MasterOutput& m) {
    Json o = Json::makeObject();
    addNumberUnless(o, "opacity", m.opacity, 1);
    addTransform(o, m.transform);
    addIfNotNull(o, "grade", m.grade);
    addIfNotNull(o, "effects", m.effects);
    addNumberUnless(o, "volumeDb", m.volumeDb, 0);
    addNumberUnless(o, "pan", m.pan, 0);
    if (m.mute) addBool(o, "mute", true);
    addIfNotNull(o, "audioEffects", m.audioEffects);
    addNativeEffects(o, m.nativeEffects);
    addStringList(o, "fxOrder", m.fxOrder);
    addKeyframeMap(o, m.keyframes);
    if (o.members.empty()) return Json();
    return o;
}

// `shared` is the document object whose project-wide lists take the place of
// the timeline's own; null when the timeline is read alone.
bool readTimeline(const Json& o, const Json* shared, Sequence& seq, std::string& error) {
    seq = Sequence();
    auto listObject = [&](std::string_view key) -> const Json& {
        // The object to look the list up in: the document when it has one.
        if (shared && shared->find(key)) return *shared;
        return o;
    };
    seq.name = stringOf(o, "name");
    if (const Json* v = member(o, "video")) readVideo(*v, seq);
    if (const Json* tracks = member(o, "tracks"); tracks && tracks->kind == Kind::Array) {
        seq.tracks.reserve(tracks->elements.size());
        for (const Json& e : tracks->elements) {
            if (e.kind != Kind::Object) continue;
            seq.tracks.emplace_back();
            if (!readTrack(e, seq.tracks.back(), error)) return false;
        }
    }
    if (const Json* v = member(o, "master"); v && v->kind == Kind::Object) readMaster(*v, seq.master);
    if (const Json* v = member(o, "markers")) seq.markers = readMarkers(*v);
    if (const Json* v = member(o, "groups"); v && v->kind == Kind::Array)
        for (const Json& e : v->elements)
            if (e.kind == Kind::Object) seq.groups.push_back(readTimelineGroup(e));
    readList(listObject("fxPresets"), "fxPresets", seq.fxPresets, readFxPreset);
    readList(listObject("sourceGroups"), "sourceGroups", seq.sourceGroups, readSourceGroup);
    readList(listObject("bookmarks"), "bookmarks", seq.bookmarks, [](const Json& e, Bookmark& b) {
        b.path = stringOf(e, "path");
        b.data = stringOf(e, "data");
        return true;
    });
    readList(listObject("media"), "media", seq.media, readMediaEntry);
    readList(listObject("stabilization"), "stabilization", seq.stabilization,
             [](const Json& e, StabilizationEntry& s) {
                 s.source = pathMembers(e);
                 s.settings = copyOf(e, "settings");
                 return !s.source.path.empty();
             });
    readList(listObject("ranges"), "ranges", seq.ranges, [](const Json& e, SourceRange& r) {
        r.source = pathMembers(e);
        takeInt(e, "in", r.in);
        if (r.in < 0) r.in = 0;
        takeInt(e, "out", r.out);
        return !r.source.path.empty() && r.out > r.in;
    });
    seq.state = copyOf(o, "state");
    seq.extra = extraExcept(o, std::begin(kTimelineKeys), std::end(kTimelineKeys));
    return true;
}

// The project-wide lists of a timeline, in their writing order.
Json sharedLists(const Sequence& seq, const std::string& base) {
    Json o = Json::makeObject();
    if (!seq.fxPresets.empty()) add(o, "fxPresets", writeList(seq.fxPresets, writeFxPreset));
    if (!seq.sourceGroups.empty()) add(o, "sourceGroups", writeList(seq.sourceGroups, writeSourceGroup));
    if (!seq.media.empty())
        add(o, "media", writeList(seq.media, [&](const MediaEntry& m) { return writeMediaEntry(m, base); }));
    add(o, "bookmarks", writeList(seq.bookmarks, [](const Bookmark& b) {
            Json e = Json::makeObject();
            addString(e, "path", b.path);
            addString(e, "data", b.data);
            return e;
        }));
    if (!seq.stabilization.empty())
        add(o, "stabilization",
            writeList(seq.stabilization, [&](const StabilizationEntry& s) { return writeStabilization(s, base); }));
    if (!seq.ranges.empty())
        add(o, "ranges", writeList(seq.ranges, [&](const SourceRange& r) { return writeRange(r, base); }));
    return o;
}

// The members of a timeline object before "tracks".
Json timelineHead(const Sequence& seq) {
    Json o = Json::makeObject();
    addString(o, "name", seq.name);
    add(o, "video", writeVideo(seq));
    return o;
}

// The members of a timeline object after "tracks", its unknown ones aside.
Json timelineTail(const Sequence& seq, const std::string& base, bool withShared) {
    Json o = Json::makeObject();
    Json master = writeMaster(seq.master);
    if (master.kind != Kind::Null) add(o, "master", std::move(master));
    add(o, "markers", writeMarkers(seq.markers));
    add(o, "groups", writeList(seq.groups, writeTimelineGroup));
    if (withShared)
        for (auto& m : sharedLists(seq, base).members) o.members.push_back(std::move(m));
    add(o, "state", seq.state.kind == Kind::Null ? Json::makeObject() : seq.state);
    return o;
}

// The timeline object without "id"; the project-wide lists only when asked.
Json writeTimeline(const Sequence& seq, const std::string& base, bool withShared) {
    Json o = timelineHead(seq);
    Json tracks = Json::makeArray();
    tracks.elements.reserve(seq.tracks.size());
    for (const Track& t : seq.tracks) tracks.elements.push_back(writeTrack(t, base));
    add(o, "tracks", std::move(tracks));
    for (auto& m : timelineTail(seq, base, withShared).members) o.members.push_back(std::move(m));
    if (seq.extra.kind == Kind::Object)
        for (const auto& [key, value] : seq.extra.members)
            if ((withShared || !isSharedKey(key)) && !o.find(key)) o.members.emplace_back(key, value);
    return o;
}

// Saving writes a project a record at a time straight into the text, laid
// out as the pretty writer lays out the whole document.
using Lines = PrettyLines;

// Members added to a Json object by the names the line writer uses, so one
// list of members serves both.
struct JsonMembers {
    Json& o;
    void string(std::string_view k, std::string_view v) { add(o, k, Json::makeString(std::string(v))); }
    void integer(std::string_view k, int64_t v) { addInt(o, k, v); }
    void number(std::string_view k, double v) { addNumber(o, k, v); }
    void boolean(std::string_view k, bool v) { addBool(o, k, v); }
    void member(std::string_view k, Json v) { add(o, k, std::move(v)); }
};

void addAnimKeys(JsonMembers& o, const AnimChannels& channels) {
    Json keys = writeAnimKeys(channels);
    if (keys.kind != Kind::Null) o.member("keyframes", std::move(keys));
}

void addAnimKeys(Lines& o, const AnimChannels& channels) { writeAnimKeysMember(o, channels); }

// The members every item starts with.
template <typename Out>
void itemHeadMembers(Out& o, const Item& item) {
    o.string("id", item.id);
    o.string("kind", itemKindName(item.kind));
    o.integer("start", item.start);
    o.integer("duration", item.duration);
    if (!item.enabled) o.boolean("enabled", false);
    if (!item.name.empty()) o.string("name", item.name);
    if (!item.link.empty()) o.string("link", item.link);
    if (!item.color.empty()) o.string("color", item.color);
    if (!item.group.empty()) o.string("group", item.group);
    if (!item.flags.empty()) o.member("flags", stringList(item.flags));
    if (!item.markers.empty()) o.member("markers", writeMarkers(item.markers));
}

template <typename Out>
void clipPartMembers(Out& o, const ClipPart& c, const std::string& base) {
    auto numberUnless = [&](std::string_view key, double d, double dflt) {
        if (!(d == dflt)) o.number(key, d);
    };
    auto notNull = [&](std::string_view key, const Json& v) {
        if (v.kind != Kind::Null) o.member(key, v);
    };
    if (!c.timeline.empty())
        o.string("timeline", c.timeline);
    else
        o.member("source", writePath(c.source, base));
    if (!c.picture) o.boolean("picture", false);
    if (!c.sound) o.boolean("sound", false);
    if (c.soundApart) o.boolean("soundApart", true);
    o.integer("in", c.in);
    numberUnless("speed", c.speed, 1);
    if (c.reverse) o.boolean("reverse", true);
    if (!c.keepPitch) o.boolean("keepPitch", false);
    if (!isIdentity(c.transform)) o.member("transform", writeTransform(c.transform));
    if (c.fit != "movie") o.string("fit", c.fit);
    numberUnless("desqueeze", c.desqueeze, 1);
    numberUnless("opacity", c.opacity, 1);
    if (c.blend != "normal") o.string("blend", c.blend);
    numberUnless("gainDb", c.gainDb, 0);
    numberUnless("pan", c.pan, 0);
    if (c.fadeIn != 0) o.integer("fadeIn", c.fadeIn);
    if (c.fadeOut != 0) o.integer("fadeOut", c.fadeOut);
    notNull("color", c.color);
    notNull("effects", c.effects);
    notNull("audioEffects", c.audioEffects);
    if (!c.nativeEffects.empty()) o.member("nativeEffects", writeNativeEffects(c.nativeEffects));
    if (!c.fxOrder.empty()) o.member("fxOrder", stringList(c.fxOrder));
    if (c.beats.known()) o.member("beats", writeBeats(c.beats));
    if (c.beatSource) o.boolean("beatSource", true);
    numberUnless("beatDivision", c.beatDivision, 1);
    if (!c.inputSpace.empty()) o.string("inputSpace", c.inputSpace);
    if (!c.inputLut.empty()) o.string("inputLut", c.inputLut);
    addAnimKeys(o, c.keyframes);
}

// The unknown members that go after the known ones: those whose key was not
// written before, each key once.
template <typename Written>
void writeExtra(Lines& lines, const Json& extra, Written written) {
    if (extra.kind != Kind::Object) return;
    std::vector<std::string_view> seen;
    for (const auto& [key, value] : extra.members) {
        if (written(key) || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        lines.member(key, value);
    }
}

// A clip part with a source or a transform holds an object, so neither it
// nor its item fits on one line.
bool clipPartSpansLines(const ClipPart& c) { return c.timeline.empty() || !isIdentity(c.transform); }

void writeClipPartMember(Lines& owner, const ClipPart& c, const std::string& base) {
    owner.key("clip");
    Lines o(owner.out(), owner.inner(), '{');
    clipPartMembers(o, c, base);
    o.close('}');
}

// Keeps the keys of an item's members as they are written, for the unknown
// members that follow.
struct MarkedLines {
    Lines& lines;
    std::string_view keys[16];
    size_t count = 0;
    void mark(std::string_view k) { keys[count++] = k; }
    bool wrote(std::string_view k) const { return std::find(keys, keys + count, k) != keys + count; }
    void string(std::string_view k, std::string_view v) { lines.string(k, v), mark(k); }
    void integer(std::string_view k, int64_t v) { lines.integer(k, v), mark(k); }
    void boolean(std::string_view k, bool v) { lines.boolean(k, v), mark(k); }
    void member(std::string_view k, const Json& v) { lines.member(k, v), mark(k); }
};

// As writeItem gives it, for a clip item whose part spans lines.
void writeClipItemText(std::string& out, int indent, const Item& item, const std::string& base) {
    Lines o(out, indent, '{');
    MarkedLines marked{o};
    itemHeadMembers(marked, item);
    writeClipPartMember(o, item.clip, base);
    marked.mark("clip");
    if (!item.generate.provider.empty()) marked.member("generate", writeGeneration(item.generate, base));
    writeExtra(o, item.extra, [&](std::string_view k) { return marked.wrote(k); });
    o.close('}');
}

void writeTrackText(std::string& out, int indent, const Track& track, const std::string& base) {
    if (track.items.empty()) {
        writeTrack(track, base).writePretty(out, indent);
        return;
    }
    // A track with items never fits on one line.
    Json head = trackHead(track);
    Lines lines(out, indent, '{');
    lines.members(head);
    lines.key("items");
    Lines items(out, lines.inner(), '[');
    for (const Item& item : track.items) {
        items.element();
        if (item.kind == ItemKind::clip && clipPartSpansLines(item.clip))
            writeClipItemText(out, items.inner(), item, base);
        else
            writeItem(item, base).writePretty(out, items.inner());
    }
    items.close(']');
    writeExtra(lines, track.extra, [&](std::string_view k) { return k == "items" || head.find(k); });
    lines.close('}');
}

// A timeline object never fits on one line: its "video" is an object.
void writeTimelineText(std::string& out, int indent, const std::string& id, const Sequence& seq,
                       const std::string& base) {
    Lines lines(out, indent, '{');
    lines.member("id", Json::makeString(id));
    Json head = timelineHead(seq);
    lines.members(head);
    lines.key("tracks");
    if (seq.tracks.empty()) {
        out.append("[]", 2);
    } else {
        Lines tracks(out, lines.inner(), '[');
        for (const Track& t : seq.tracks) {
            tracks.element();
            writeTrackText(out, tracks.inner(), t, base);
        }
        tracks.close(']');
    }
    Json tail = timelineTail(seq, base, false);
    lines.members(tail);
    writeExtra(lines, seq.extra, [&](std::string_view k) {
        return k == "id" || k == "tracks" || isSharedKey(k) || head.find(k) || tail.find(k);
    });
    lines.close('}');
}

}  // namespace

// ---- shared member objects ----

MediaRef readPath(const Json& value) {
    if (value.kind != Kind::Object) return {};
    return pathMembers(value);
}

Json writePath(const MediaRef& ref, const std::string& base) {
    Json o = Json::makeObject();
    o.members.reserve(2);
    addPathMembers(o, ref, base);
    return o;
}

void readTransform(const Json& value, Transform& t) {
    if (value.kind != Kind::Object) return;
    t = Transform();
    takeNumber(value, "scale", t.scale);
    takeNumber(value, "x", t.x);
    takeNumber(value, "y", t.y);
    takeNumber(value, "rotationDeg", t.rotationDeg);
    takeBool(value, "flipH", t.flipH);
    takeBool(value, "flipV", t.flipV);
}

Json writeTransform(const Transform& t) {
    Json o = Json::makeObject();
    o.members.reserve(6);
    addNumber(o, "scale", t.scale);
    addNumber(o, "x", t.x);
    addNumber(o, "y", t.y);
    addNumber(o, "rotationDeg", t.rotationDeg);
    addBool(o, "flipH", t.flipH);
    addBool(o, "flipV", t.flipV);
    return o;
}

std::vector<Marker> readMarkers(const Json& value) {
    std::vector<Marker> out;
    if (value.kind != Kind::Array) return out;
    for (const Json& e : value.elements) {
        if (e.kind != Kind::Object) continue;
        Marker m;
        takeInt(e, "frame", m.frame);
        takeInt(e, "duration", m.duration);
        m.name = stringOf(e, "name");
        m.note = stringOf(e, "note");
        m.keyword = stringOf(e, "keyword");
        if (member(e, "color")) m.color = stringOf(e, "color");
        m.extra = extraMembers(e, {"frame", "duration", "name", "note", "keyword", "color"});
        out.push_back(std::move(m));
    }
    return out;
}

Json writeMarkers(const std::vector<Marker>& markers) {
    Json a = Json::makeArray();
    a.elements.reserve(markers.size());
    for (const Marker& m : markers) {
        Json o = Json::makeObject();
        addInt(o, "frame", m.frame);
        if (m.duration != 0) addInt(o, "duration", m.duration);
        if (!m.name.empty()) addString(o, "name", m.name);
        if (!m.note.empty()) addString(o, "note", m.note);
        if (!m.keyword.empty()) addString(o, "keyword", m.keyword);
        addString(o, "color", m.color);
        appendExtra(o, m.extra);
        a.elements.push_back(std::move(o));
    }
    return a;
}

Json extraMembers(const Json& object, std::initializer_list<std::string_view> known) {
    return extraExcept(object, known.begin(), known.end());
}

// ---- tracks and items ----

Json writeTrack(const Track& t, const std::string& base) {
    Json o = trackHead(t);
    Json items = Json::makeArray();
    items.elements.reserve(t.items.size());
    for (const Item& item : t.items) items.elements.push_back(writeItem(item, base));
    add(o, "items", std::move(items));
    appendExtra(o, t.extra);
    return o;
}

Json writeItem(const Item& item, const std::string& base) {
    Json o = Json::makeObject();
    o.members.reserve(8);
    JsonMembers members{o};
    itemHeadMembers(members, item);
    switch (item.kind) {
    case ItemKind::cadrell: add(o, "cadrell", writeCadrellPart(item, base)); break;
    case ItemKind::title: add(o, "title", writeTitlePart(item)); break;
    case ItemKind::lottie: add(o, "lottie", writeLottiePart(item, base)); break;
    case ItemKind::subtitle: add(o, "subtitle", writeSubtitlePart(item.subtitle)); break;
    case ItemKind::fxregion: add(o, "fx", writeFxRegionPart(item.fx)); break;
    case ItemKind::generate: add(o, "generate", writeGeneration(item.generate, base)); break;
    case ItemKind::clip:
    default:
        add(o, "clip", writeClipPart(item.clip, base));
        if (!item.generate.provider.empty()) add(o, "generate", writeGeneration(item.generate, base));
        break;
    }
    appendExtra(o, item.extra);
    return o;
}

bool readItem(const Json& o, Item& item, std::string& error) {
    item.id = stringOf(o, "id");
    if (item.id.empty()) {
        error = "an item without an id";
        return false;
    }
    std::string kindWord = stringOf(o, "kind");
    if (!parseItemKind(kindWord, item.kind)) {
        error = "item " + item.id + ": unknown kind \"" + kindWord + "\"";
        return false;
    }
    takeInt(o, "start", item.start);
    takeInt(o, "duration", item.duration);
    takeBool(o, "enabled", item.enabled);
    item.name = stringOf(o, "name");
    item.link = stringOf(o, "link");
    item.color = stringOf(o, "color");
    item.group = stringOf(o, "group");
    item.flags = readAllStrings(member(o, "flags"));
    if (const Json* v = member(o, "markers")) item.markers = readMarkers(*v);

    const char* key = partKey(item.kind);
    const Json* found = member(o, key);
    const Json& part = found && found->kind == Kind::Object ? *found : emptyObject();
    switch (item.kind) {
    case ItemKind::clip:
        readClipPart(part, item.clip);
        if (const Json* g = member(o, "generate"); g && g->kind == Kind::Object) item.generate = readGeneration(*g);
        break;
    case ItemKind::generate: item.generate = readGeneration(part); break;
    case ItemKind::cadrell: readCadrellPart(part, item); break;
    case ItemKind::title: readTitlePart(part, item); break;
    case ItemKind::lottie: readLottiePart(part, item); break;
    case ItemKind::subtitle: readSubtitlePart(part, item); break;
    case ItemKind::fxregion: readFxPart(part, item); break;
    }

    Json extra = Json::makeObject();
    for (const auto& [k, value] : o.members) {
        static constexpr std::string_view common[] = {"id",    "kind",  "start", "duration", "enabled", "name",
                                                      "link",  "color", "group", "flags",    "markers"};
        if (std::find(std::begin(common), std::end(common), k) != std::end(common)) continue;
        if (k == key || (item.kind == ItemKind::clip && k == "generate")) continue;
        extra.members.emplace_back(k, value);
    }
    item.extra = std::move(extra);
    return true;
}

TextStyle readTextStyle(const Json& value) {
    TextStyle s;
    if (value.kind != Kind::Object) return s;
    auto str = [&](std::string_view key, std::string& field) {
        if (const Json* v = member(value, key); v && v->kind == Kind::String) field = v->text;
    };
    str("font", s.font);
    str("weight", s.weight);
    takeNumber(value, "size", s.size);
    str("color", s.color);
    takeNumber(value, "outline", s.outline);
    str("outlineColor", s.outlineColor);
    takeBool(value, "box", s.box);
    str("boxColor", s.boxColor);
    takeNumber(value, "boxOpacity", s.boxOpacity);
    str("align", s.align);
    takeNumber(value, "position", s.position);
    takeNumber(value, "margin", s.margin);
    Json extra = extraMembers(value, {"font", "weight", "size", "color", "outline", "outlineColor", "box", "boxColor",
                                      "boxOpacity", "align", "position", "margin"});
    if (!extra.members.empty()) s.extra = std::move(extra);
    return s;
}

Json writeTextStyle(const TextStyle& s) {
    static const TextStyle d;
    Json o = Json::makeObject();
    auto str = [&](std::string_view key, const std::string& v, const std::string& dv) {
        if (v != dv) addString(o, key, v);
    };
    str("font", s.font, d.font);
    str("weight", s.weight, d.weight);
    addNumberUnless(o, "size", s.size, d.size);
    str("color", s.color, d.color);
    addNumberUnless(o, "outline", s.outline, d.outline);
    str("outlineColor", s.outlineColor, d.outlineColor);
    if (s.box != d.box) addBool(o, "box", s.box);
    str("boxColor", s.boxColor, d.boxColor);
    addNumberUnless(o, "boxOpacity", s.boxOpacity, d.boxOpacity);
    str("align", s.align, d.align);
    addNumberUnless(o, "position", s.position, d.position);
    addNumberUnless(o, "margin", s.margin, d.margin);
    appendExtra(o, s.extra);
    return o;
}

GeneratePart readGeneration(const Json& value) {
    GeneratePart g;
    if (value.kind != Kind::Object) return g;
    g.provider = stringOf(value, "provider");
    g.model = stringOf(value, "model");
    g.prompt = stringOf(value, "prompt");
    takeInt(value, "seed", g.seed);
    if (const Json* v = member(value, "from")) g.from = readPath(*v);
    if (const Json* v = member(value, "result")) g.result = readPath(*v);
    g.params = copyOf(value, "params");
    return g;
}

Json writeGeneration(const GeneratePart& g, const std::string& base) {
    Json o = Json::makeObject();
    addString(o, "provider", g.provider);
    if (!g.model.empty()) addString(o, "model", g.model);
    addString(o, "prompt", g.prompt);
    if (g.seed != 0) addInt(o, "seed", g.seed);
    if (!g.from.path.empty()) add(o, "from", writePath(g.from, base));
    if (!g.result.path.empty()) add(o, "result", writePath(g.result, base));
    addIfNotNull(o, "params", g.params);
    return o;
}

Json writeCadrellPart(const Item& item, const std::string& base) {
    const CadrellPart& part = item.cadrell;
    Json o = Json::makeObject();
    addString(o, "audioRef", part.audioRef);
    addNumberUnless(o, "leadInSec", part.leadInSec, 0);
    if (!part.sourceGroup.empty()) addString(o, "sourceGroup", part.sourceGroup);
    Json settings = part.settings;
    refreshRelativePaths(settings, base);
    add(o, "settings", std::move(settings));
    addNumberUnless(o, "opacity", item.clip.opacity, 1);
    Json keys = writeAnimKeys(item.clip.keyframes);
    if (keys.kind != Kind::Null) add(o, "keyframes", std::move(keys));
    return o;
}

Json writeFxRegionPart(const FxPart& fx) {
    Json o = Json::makeObject();
    addIfNotNull(o, "effects", fx.effects);
    if (!fx.transition.empty()) {
        addString(o, "transition", fx.transition);
        addIfNotNull(o, "transitionParams", fx.transitionParams);
    }
    if (fx.hasSourceSec) {
        Json span = Json::makeArray();
        span.elements.push_back(Json::makeNumber(fx.sourceSec[0]));
        span.elements.push_back(Json::makeNumber(fx.sourceSec[1]));
        add(o, "sourceSec", std::move(span));
    }
    return o;
}

std::string audioPathOf(std::string_view text) {
    Json doc;
    std::string error;
    if (!Json::parse(text, doc, error) || doc.kind != Kind::Object) return {};
    const Json* audio = doc.find("audio");
    if (!audio || audio->kind != Kind::Object) return {};
    return stringOf(*audio, "path");
}

void writeClipTail(Json& o, const ClipPart& clip) {
    if (clip.in != 0) addInt(o, "in", clip.in);
    if (clip.tail != 0) addInt(o, "tail", clip.tail);
    addNativeEffects(o, clip.nativeEffects);
}

void readClipTail(const Json& o, ClipPart& clip) {
    auto frames = [&](std::string_view key) {
        const Json* v = member(o, key);
        if (!v || v->kind != Kind::Number) return int64_t{0};
        int64_t n = v->integer(0);
        return n < 1 ? int64_t{0} : n;
    };
    clip.in = frames("in");
    clip.tail = frames("tail");
    clip.nativeEffects.clear();
    if (const Json* v = member(o, "nativeEffects")) readNativeEffects(*v, clip.nativeEffects);
}

// ---- the clip part ----

Json writeClipPart(const ClipPart& c, const std::string& base) {
    Json o = Json::makeObject();
    o.members.reserve(8);
    JsonMembers members{o};
    clipPartMembers(members, c, base);
    return o;
}

void readClipPart(const Json& o, ClipPart& c) {
    c.timeline = stringOf(o, "timeline");
    if (c.timeline.empty())
        if (const Json* v = member(o, "source")) c.source = readPath(*v);
    takeBool(o, "picture", c.picture);
    takeBool(o, "sound", c.sound);
    c.soundApart = false;
    if (c.picture && !c.sound) takeBool(o, "soundApart", c.soundApart);
    takeInt(o, "in", c.in);
    takeNumber(o, "speed", c.speed);
    if (!(c.speed >= 0)) c.speed = 0;  // a negative speed or a NaN is a hold
    takeBool(o, "reverse", c.reverse);
    takeBool(o, "keepPitch", c.keepPitch);
    if (const Json* v = member(o, "transform")) readTransform(*v, c.transform);
    if (member(o, "fit")) c.fit = stringOf(o, "fit");
    takeNumber(o, "desqueeze", c.desqueeze);
    takeNumber(o, "opacity", c.opacity);
    if (member(o, "blend")) c.blend = stringOf(o, "blend");
    takeNumber(o, "gainDb", c.gainDb);
    takeNumber(o, "pan", c.pan);
    takeInt(o, "fadeIn", c.fadeIn);
    takeInt(o, "fadeOut", c.fadeOut);
    c.color = copyOf(o, "color");
    c.effects = copyOf(o, "effects");
    c.audioEffects = copyOf(o, "audioEffects");
    if (const Json* v = member(o, "nativeEffects")) readNativeEffects(*v, c.nativeEffects);
    c.fxOrder = readStringList(member(o, "fxOrder"));
    if (const Json* v = member(o, "beats"); v && v->kind == Kind::Object) readBeats(*v, c.beats);
    takeBool(o, "beatSource", c.beatSource);
    takeNumber(o, "beatDivision", c.beatDivision);
    if (!(c.beatDivision > 0 && c.beatDivision <= 64)) c.beatDivision = 1;
    c.inputSpace = stringOf(o, "inputSpace");
    c.inputLut = stringOf(o, "inputLut");
    if (const Json* v = member(o, "keyframes")) readAnimKeys(*v, c.keyframes);
}

void refreshRelativePaths(Json& value, const std::string& base) {
    if (base.empty()) return;
    if (value.kind == Kind::Object) {
        Json* relative = value.find("relative");
        if (relative && relative->kind == Kind::String) {
            const Json* path = value.find("path");
            const Json* folder = value.find("folder");
            if (path && path->kind == Kind::String)
                relative->text = relativePathTo(path->text, base);
            else if (!path && folder && folder->kind == Kind::String)
                relative->text = relativePathTo(folder->text, base);
        }
        for (auto& m : value.members) refreshRelativePaths(m.second, base);
    } else if (value.kind == Kind::Array) {
        for (Json& e : value.elements) refreshRelativePaths(e, base);
    }
}

// ---- document level ----

bool readSequence(const Json& object, Sequence& sequence, std::string& error) {
    return readTimeline(object, nullptr, sequence, error);
}

Json writeSequence(const Sequence& sequence, const std::string& base) { return writeTimeline(sequence, base, true); }

bool readProject(std::string_view text, Project& project, std::string& error) {
    project = Project();
    Json doc;
    std::string parseError;
    if (!Json::parse(text, doc, parseError)) {
        error = "not JSON: " + parseError;
        return false;
    }
    const Json* format = doc.find("format");
    if (doc.kind != Kind::Object || !format || format->kind != Kind::String || format->text != kProjectFormat) {
        error = std::string("not a Cadrell Quor sequence (no \"format\": \"") + kProjectFormat + "\")";
        return false;
    }
    int64_t version = 0;
    takeInt(doc, "version", version);
    if (version < kProjectVersion) {
        error = "made by an older build (sequence version " + std::to_string(version) + ", this build reads " +
                std::to_string(kProjectVersion) + "): open it there";
        return false;
    }
    if (version > kProjectVersion) {
        error = "sequence version " + std::to_string(version) + ": made by a newer build (this one reads " +
                std::to_string(kProjectVersion) + ")";
        return false;
    }
    const Json* timelines = doc.find("timelines");
    if (!timelines || timelines->kind != Kind::Array) {
        error = "no timeline in it";
        return false;
    }
    project.timelines.reserve(timelines->elements.size());
    for (const Json& e : timelines->elements) {
        if (e.kind != Kind::Object) continue;
        std::string id = stringOf(e, "id");
        if (id.empty() || project.find(id)) {
            error = "a timeline without an id of its own";
            return false;
        }
        Sequence seq;
        if (!readTimeline(e, &doc, seq, error)) return false;
        project.timelines.push_back(Project::Timeline{std::move(id), std::move(seq)});
    }
    if (project.timelines.empty()) {
        error = "no timeline in it";
        return false;
    }
    project.open = stringOf(doc, "open");
    if (!project.find(project.open)) project.open = project.timelines.front().id;
    project.cloudId = stringOf(doc, "cloudId");
    std::string cycle = nestingCycle(project);
    if (!cycle.empty()) {
        error = "a timeline inside itself (" + cycle + "): not a project this build can open";
        return false;
    }
    return true;
}

std::string writeProject(const Project& project, const std::string& path) {
    const std::string base = folderOf(path);
    const Project::Timeline* open = project.find(project.open);
    if (!open && !project.timelines.empty()) open = &project.timelines.front();

    std::string text;
    if (!open) {
        Json doc = Json::makeObject();
        addString(doc, "format", kProjectFormat);
        addInt(doc, "version", kProjectVersion);
        addString(doc, "generator", kGenerator);
        add(doc, "timelines", Json::makeArray());
        addString(doc, "open", std::string());
        if (!project.cloudId.empty()) addString(doc, "cloudId", project.cloudId);
        doc.writePretty(text, 0);
        text += '\n';
        return text;
    }
    // Room for the whole text up front: growing a text of megabytes step by
    // step copies it again at every step. Pages not written cost nothing.
    size_t items = 0;
    for (const Project::Timeline& t : project.timelines)
        for (const Track& track : t.sequence.tracks) items += track.items.size();
    text.reserve(65536 + 1024 * items);
    // With a timeline the document never fits on one line.
    Lines doc(text, 0, '{');
    doc.member("format", Json::makeString(kProjectFormat));
    doc.member("version", Json::makeInt(kProjectVersion));
    doc.member("generator", Json::makeString(kGenerator));
    // The project-wide lists stand once in the file, taken from the open timeline.
    Json lists = sharedLists(open->sequence, base);
    for (std::string_view key : kSharedKeys)
        if (const Json* v = lists.find(key)) doc.member(key, *v);
    doc.key("timelines");
    Lines timelines(text, doc.inner(), '[');
    for (const Project::Timeline& t : project.timelines) {
        timelines.element();
        writeTimelineText(text, timelines.inner(), t.id, t.sequence, base);
    }
    timelines.close(']');
    doc.member("open", Json::makeString(open->id));
    if (!project.cloudId.empty()) doc.member("cloudId", Json::makeString(project.cloudId));
    doc.close('}');
    text += '\n';
    // Undo steps keep these texts: never hold more than twice the room used.
    if (text.capacity() > 2 * text.size()) text.shrink_to_fit();
    return text;
}

std::string sequenceDocument(const Sequence& sequence, const std::string& path) {
    Project project;
    project.timelines.push_back(Project::Timeline{"tl1", sequence});
    project.open = "tl1";
    return writeProject(project, path);
}

}  // namespace dravkit::sequence
