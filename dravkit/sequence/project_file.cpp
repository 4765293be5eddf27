#include "dravkit/sequence/project_file.h"

#include "dravkit/sequence/keyframe_members.h"
#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/paths.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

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

MediaRef readPathMembers(const Json& o) { return MediaRef{stringOf(o, "path"), stringOf(o, "relative")}; }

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

// ---- project lists ----

bool readMediaEntry(const Json& o, MediaEntry& m) {
    m.source = readPathMembers(o);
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

TimelineGroup readTimelineGroup(const Json& o) {
    TimelineGroup g;
    g.id = stringOf(o, "id");
    g.name = stringOf(o, "name");
    takeInt32(o, "color", g.color);
    g.members = readAllStrings(member(o, "members"));
    g.settings = copyOf(o, "settings");
    return g;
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
                 s.source = readPathMembers(e);
                 s.settings = copyOf(e, "settings");
                 return !s.source.path.empty();
             });
    readList(listObject("ranges"), "ranges", seq.ranges, [](const Json& e, SourceRange& r) {
        r.source = readPathMembers(e);
        takeInt(e, "in", r.in);
        if (r.in < 0) r.in = 0;
        takeInt(e, "out", r.out);
        return !r.source.path.empty() && r.out > r.in;
    });
    seq.state = copyOf(o, "state");
    seq.extra = extraExcept(o, std::begin(kTimelineKeys), std::end(kTimelineKeys));
    return true;
}

// ---- writing: one member list per record for every writer ----

// The project-wide lists in the order a timeline object holds them.
constexpr std::string_view kTimelineListOrder[6] = {"fxPresets", "sourceGroups", "media", "bookmarks",
                                                    "stabilization", "ranges"};

const TextStyle& defaultStyle() {
    static const TextStyle d;
    return d;
}

// A number is written when it differs from its default; a NaN always differs.
template <class Out>
void numberUnless(Out& o, std::string_view key, double d, double dflt) {
    if (!(d == dflt)) o.number(key, d);
}

template <class Out>
void notNull(Out& o, std::string_view key, const Json& v) {
    if (v.kind != Kind::Null) o.member(key, v);
}

template <class Out>
void stringsMember(Out& o, std::string_view key, const std::vector<std::string>& list) {
    o.array(key, [&](auto& a) {
        for (const std::string& s : list) a.string(s);
    });
}

template <class Out, class Record, class Members>
void objectsMember(Out& o, std::string_view key, const std::vector<Record>& list, Members members) {
    o.array(key, [&](auto& a) {
        for (const Record& r : list) a.object([&](auto& e) { members(e, r); });
    });
}

// The path pair as the first two members of its owner's object.
template <class Out>
void pathMembers(Out& o, const MediaRef& ref, const std::string& base) {
    o.string("path", ref.path);
    if (base.empty() || !Out::kNeedsValues)
        o.string("relative", ref.relative);
    else
        o.string("relative", relativePathTo(ref.path, base));
}

template <class Out>
void pathMember(Out& o, std::string_view key, const MediaRef& ref, const std::string& base) {
    o.flatObject(key, [&](auto& p) { pathMembers(p, ref, base); });
}

template <class Out>
void transformMembers(Out& o, const Transform& t) {
    o.number("scale", t.scale);
    o.number("x", t.x);
    o.number("y", t.y);
    o.number("rotationDeg", t.rotationDeg);
    o.boolean("flipH", t.flipH);
    o.boolean("flipV", t.flipV);
}

// None for the identity.
template <class Out>
void transformMember(Out& o, const Transform& t) {
    if (!isIdentity(t)) o.flatObject("transform", [&](auto& m) { transformMembers(m, t); });
}

template <class Out>
void numbersMember(Out& o, std::string_view key, const double* first, const double* last) {
    o.array(key, [&](auto& a) {
        for (const double* d = first; d != last; ++d) a.number(*d);
    });
}

template <class Out>
void beatsMembers(Out& o, const BeatInfo& beats) {
    numbersMember(o, "range", beats.range.data(), beats.range.data() + 2);
    o.number("bpm", beats.bpm);
    o.integer("downbeatPhase", beats.downbeatPhase);
    if (beats.beatsPerBar != 4) o.integer("beatsPerBar", beats.beatsPerBar);
    numbersMember(o, "times", beats.times.data(), beats.times.data() + beats.times.size());
}

template <class Out>
void integerPair(Out& o, std::string_view key, int64_t first, int64_t second) {
    o.array(key, [&](auto& a) {
        a.integer(first);
        a.integer(second);
    });
}

template <class Out>
void markerMembers(Out& o, const Marker& m) {
    o.integer("frame", m.frame);
    if (m.duration != 0) o.integer("duration", m.duration);
    if (!m.name.empty()) o.string("name", m.name);
    if (!m.note.empty()) o.string("note", m.note);
    if (!m.keyword.empty()) o.string("keyword", m.keyword);
    o.string("color", m.color);
    o.extra(m.extra);
}

template <class Out>
void markerElements(Out& a, const std::vector<Marker>& markers) {
    for (const Marker& m : markers) a.object([&](auto& e) { markerMembers(e, m); });
}

template <class Out>
void markersMember(Out& o, const std::vector<Marker>& markers) {
    o.array("markers", [&](auto& a) { markerElements(a, markers); });
}

template <class Out>
void textStyleMembers(Out& o, const TextStyle& s) {
    const TextStyle& d = defaultStyle();
    auto str = [&](std::string_view key, const std::string& v, const std::string& dv) {
        if (v != dv) o.string(key, v);
    };
    str("font", s.font, d.font);
    str("weight", s.weight, d.weight);
    numberUnless(o, "size", s.size, d.size);
    str("color", s.color, d.color);
    numberUnless(o, "outline", s.outline, d.outline);
    str("outlineColor", s.outlineColor, d.outlineColor);
    if (s.box != d.box) o.boolean("box", s.box);
    str("boxColor", s.boxColor, d.boxColor);
    numberUnless(o, "boxOpacity", s.boxOpacity, d.boxOpacity);
    str("align", s.align, d.align);
    numberUnless(o, "position", s.position, d.position);
    numberUnless(o, "margin", s.margin, d.margin);
    o.extra(s.extra);
}

template <class Out>
void generationMembers(Out& o, const GeneratePart& g, const std::string& base) {
    o.string("provider", g.provider);
    if (!g.model.empty()) o.string("model", g.model);
    o.string("prompt", g.prompt);
    if (g.seed != 0) o.integer("seed", g.seed);
    if (!g.from.path.empty()) pathMember(o, "from", g.from, base);
    if (!g.result.path.empty()) pathMember(o, "result", g.result, base);
    notNull(o, "params", g.params);
}

template <class Out>
void generationMember(Out& o, std::string_view key, const GeneratePart& g, const std::string& base) {
    o.object(key, [&](auto& m) { generationMembers(m, g, base); });
}

template <class Out>
void clipTailMembers(Out& o, const ClipPart& clip) {
    if (clip.in != 0) o.integer("in", clip.in);
    if (clip.tail != 0) o.integer("tail", clip.tail);
    nativeEffectsMember(o, clip.nativeEffects);
}

template <class Out>
void clipPartMembers(Out& o, const ClipPart& c, const std::string& base) {
    if (!c.timeline.empty())
        o.string("timeline", c.timeline);
    else
        pathMember(o, "source", c.source, base);
    if (!c.picture) o.boolean("picture", false);
    if (!c.sound) o.boolean("sound", false);
    if (c.soundApart) o.boolean("soundApart", true);
    o.integer("in", c.in);
    numberUnless(o, "speed", c.speed, 1);
    if (c.reverse) o.boolean("reverse", true);
    if (!c.keepPitch) o.boolean("keepPitch", false);
    transformMember(o, c.transform);
    if (c.fit != "movie") o.string("fit", c.fit);
    numberUnless(o, "desqueeze", c.desqueeze, 1);
    numberUnless(o, "opacity", c.opacity, 1);
    if (c.blend != "normal") o.string("blend", c.blend);
    numberUnless(o, "gainDb", c.gainDb, 0);
    numberUnless(o, "pan", c.pan, 0);
    if (c.fadeIn != 0) o.integer("fadeIn", c.fadeIn);
    if (c.fadeOut != 0) o.integer("fadeOut", c.fadeOut);
    notNull(o, "color", c.color);
    notNull(o, "effects", c.effects);
    notNull(o, "audioEffects", c.audioEffects);
    nativeEffectsMember(o, c.nativeEffects);
    if (!c.fxOrder.empty()) stringsMember(o, "fxOrder", c.fxOrder);
    if (c.beats.known()) o.flatObject("beats", [&](auto& b) { beatsMembers(b, c.beats); });
    if (c.beatSource) o.boolean("beatSource", true);
    numberUnless(o, "beatDivision", c.beatDivision, 1);
    if (!c.inputSpace.empty()) o.string("inputSpace", c.inputSpace);
    if (!c.inputLut.empty()) o.string("inputLut", c.inputLut);
    animKeysMember(o, c.keyframes);
}

template <class Out>
void cadrellPartMembers(Out& o, const Item& item, const std::string& base) {
    const CadrellPart& part = item.cadrell;
    o.string("audioRef", part.audioRef);
    numberUnless(o, "leadInSec", part.leadInSec, 0);
    if (!part.sourceGroup.empty()) o.string("sourceGroup", part.sourceGroup);
    if (base.empty() || !Out::kNeedsValues) {
        o.member("settings", part.settings);
    } else {
        Json settings = part.settings;
        refreshRelativePaths(settings, base);
        o.member("settings", settings);
    }
    numberUnless(o, "opacity", item.clip.opacity, 1);
    animKeysMember(o, item.clip.keyframes);
}

template <class Out>
void titlePartMembers(Out& o, const Item& item) {
    o.string("template", item.title.templateName);
    notNull(o, "params", item.title.params);
    notNull(o, "keyframes", item.title.keyframes);
    clipTailMembers(o, item.clip);
}

template <class Out>
void lottiePartMembers(Out& o, const Item& item, const std::string& base) {
    const LottiePart& part = item.lottie;
    pathMember(o, "file", part.file, base);
    notNull(o, "params", part.params);
    if (!part.loop) o.boolean("loop", false);
    if (part.segment[0] != 0 || part.segment[1] != -1) integerPair(o, "segment", part.segment[0], part.segment[1]);
    if (part.animation) o.raw("animation", *part.animation);
    clipTailMembers(o, item.clip);
}

template <class Out>
void subtitlePartMembers(Out& o, const SubtitlePart& part) {
    o.string("text", part.text);
    auto style = [&](auto& s) { textStyleMembers(s, part.style); };
    if (hasMembers(style)) o.object("style", style);
    if (part.cueMs[0] >= 0 && part.cueMs[1] >= 0) integerPair(o, "cueMs", part.cueMs[0], part.cueMs[1]);
}

template <class Out>
void fxRegionPartMembers(Out& o, const FxPart& fx) {
    notNull(o, "effects", fx.effects);
    if (!fx.transition.empty()) {
        o.string("transition", fx.transition);
        notNull(o, "transitionParams", fx.transitionParams);
    }
    if (fx.hasSourceSec) numbersMember(o, "sourceSec", fx.sourceSec.data(), fx.sourceSec.data() + 2);
}

template <class Out>
void itemMembers(Out& o, const Item& item, const std::string& base) {
    o.string("id", item.id);
    o.string("kind", itemKindName(item.kind));
    o.integer("start", item.start);
    o.integer("duration", item.duration);
    if (!item.enabled) o.boolean("enabled", false);
    if (!item.name.empty()) o.string("name", item.name);
    if (!item.link.empty()) o.string("link", item.link);
    if (!item.color.empty()) o.string("color", item.color);
    if (!item.group.empty()) o.string("group", item.group);
    if (!item.flags.empty()) stringsMember(o, "flags", item.flags);
    if (!item.markers.empty()) markersMember(o, item.markers);
    switch (item.kind) {
    case ItemKind::cadrell: o.object("cadrell", [&](auto& p) { cadrellPartMembers(p, item, base); }); break;
    case ItemKind::title: o.object("title", [&](auto& p) { titlePartMembers(p, item); }); break;
    case ItemKind::lottie: o.object("lottie", [&](auto& p) { lottiePartMembers(p, item, base); }); break;
    case ItemKind::subtitle: o.object("subtitle", [&](auto& p) { subtitlePartMembers(p, item.subtitle); }); break;
    case ItemKind::fxregion: o.object("fx", [&](auto& p) { fxRegionPartMembers(p, item.fx); }); break;
    case ItemKind::generate: generationMember(o, "generate", item.generate, base); break;
    case ItemKind::clip:
    default:
        o.object("clip", [&](auto& p) { clipPartMembers(p, item.clip, base); });
        if (!item.generate.provider.empty()) generationMember(o, "generate", item.generate, base);
        break;
    }
    o.extra(item.extra);
}

// Every item written where it stands.
struct ItemsInPlace {
    const std::string& base;
    template <class Out>
    void operator()(Out& a, const Track& t) const {
        for (const Item& item : t.items) a.object([&](auto& e) { itemMembers(e, item, base); });
    }
};

// items writes the elements of the track's "items".
template <class Out, class Items>
void trackMembers(Out& o, const Track& t, const Items& items) {
    o.string("id", t.id);
    if (!t.name.empty()) o.string("name", t.name);
    if (t.compound) o.boolean("compound", true);
    if (!t.enabled) o.boolean("enabled", false);
    if (t.locked) o.boolean("locked", true);
    if (!t.autoSelect) o.boolean("autoSelect", false);
    if (t.solo) o.boolean("solo", true);
    if (t.mute) o.boolean("mute", true);
    numberUnless(o, "volumeDb", t.volumeDb, 0);
    numberUnless(o, "pan", t.pan, 0);
    if (t.height != 0) o.integer("height", t.height);
    if (t.burn) o.boolean("burn", true);
    numberUnless(o, "opacity", t.opacity, 1);
    if (t.blend != "normal") o.string("blend", t.blend);
    transformMember(o, t.transform);
    notNull(o, "grade", t.grade);
    notNull(o, "effects", t.effects);
    notNull(o, "audioEffects", t.audioEffects);
    nativeEffectsMember(o, t.nativeEffects);
    if (!t.fxOrder.empty()) stringsMember(o, "fxOrder", t.fxOrder);
    keyframeMapMember(o, t.keyframes);
    o.array("items", [&](auto& a) { items(a, t); });
    o.extra(t.extra);
}

// ---- writing the project lists ----

template <class Out>
void mediaEntryMembers(Out& o, const MediaEntry& m, const std::string& base) {
    pathMembers(o, m.source, base);
    if (m.rejected) o.boolean("rejected", true);
    if (!m.generated.provider.empty()) generationMember(o, "generated", m.generated, base);
    if (m.size >= 0) o.integer("size", m.size);
    if (m.duration >= 0) o.number("duration", m.duration);
    if (!m.mtime.empty()) o.string("mtime", m.mtime);
    if (!m.bookmark.empty()) o.string("bookmark", m.bookmark);
    if (!m.renders.path.empty())
        o.flatObject("renders", [&](auto& r) {
            r.string("path", m.renders.path);
            r.integer("size", m.renders.size);
            r.string("mtime", m.renders.mtime);
        });
    if (!m.music.status.empty())
        o.flatObject("music", [&](auto& mu) {
            mu.string("status", m.music.status);
            if (!m.music.source.empty()) mu.string("source", m.music.source);
            if (!m.music.licenseURL.empty()) mu.string("licenseURL", m.music.licenseURL);
            if (!m.music.reason.empty()) mu.string("reason", m.music.reason);
            if (!m.music.attribution.empty()) mu.string("attribution", m.music.attribution);
        });
}

template <class Out>
void sourceGroupMembers(Out& o, const SourceGroup& g) {
    o.string("id", g.id);
    o.string("name", g.name);
    if (!g.color.empty()) o.string("color", g.color);
    numberUnless(o, "opacity", g.opacity, 1);
    if (g.blend != "normal" && !g.blend.empty()) o.string("blend", g.blend);
    notNull(o, "effects", g.effects);
    nativeEffectsMember(o, g.nativeEffects);
    numberUnless(o, "volumeDb", g.volumeDb, 0);
    numberUnless(o, "pan", g.pan, 0);
    notNull(o, "audioEffects", g.audioEffects);
    keyframeMapMember(o, g.keyframes);
}

template <class Out>
void timelineGroupMembers(Out& o, const TimelineGroup& g) {
    o.string("id", g.id);
    o.string("name", g.name);
    o.integer("color", g.color);
    stringsMember(o, "members", g.members);
    notNull(o, "settings", g.settings);
}

template <class Out>
void fxPresetMembers(Out& o, const FxPreset& p) {
    o.string("id", p.id);
    o.string("name", p.name);
    o.string("effect", p.effect);
    if (!p.values.empty()) o.object("values", [&](auto& v) { valuesMembers(v, p.values); });
    auto keys = [&](auto& k) {
        for (const auto& [key, pairs] : p.keyframes) {
            if (pairs.empty()) continue;
            k.array(key, [&](auto& list) {
                for (const auto& [t, v] : pairs)
                    list.array([&](auto& pair) {
                        pair.number(t);
                        pair.number(v);
                    });
            });
        }
    };
    if (hasMembers(keys)) o.object("keyframes", keys);
}

template <class Out>
void stabilizationMembers(Out& o, const StabilizationEntry& s, const std::string& base) {
    pathMembers(o, s.source, base);
    if (s.settings.kind == Kind::Null)
        o.object("settings", [](auto&) {});
    else
        o.member("settings", s.settings);
}

template <class Out>
void rangeMembers(Out& o, const SourceRange& r, const std::string& base) {
    pathMembers(o, r.source, base);
    o.integer("in", r.in);
    o.integer("out", r.out);
}

// The project-wide lists of a timeline in the given order; only
// "bookmarks" is written when empty.
template <class Out>
void sharedListMembers(Out& o, const Sequence& seq, const std::string& base, const std::string_view (&order)[6]) {
    for (std::string_view key : order) {
        if (key == "fxPresets" && !seq.fxPresets.empty())
            objectsMember(o, key, seq.fxPresets, [](auto& e, const FxPreset& p) { fxPresetMembers(e, p); });
        else if (key == "sourceGroups" && !seq.sourceGroups.empty())
            objectsMember(o, key, seq.sourceGroups, [](auto& e, const SourceGroup& g) { sourceGroupMembers(e, g); });
        else if (key == "media" && !seq.media.empty())
            objectsMember(o, key, seq.media, [&](auto& e, const MediaEntry& m) { mediaEntryMembers(e, m, base); });
        else if (key == "bookmarks")
            objectsMember(o, key, seq.bookmarks, [](auto& e, const Bookmark& b) {
                e.string("path", b.path);
                e.string("data", b.data);
            });
        else if (key == "stabilization" && !seq.stabilization.empty())
            objectsMember(o, key, seq.stabilization,
                          [&](auto& e, const StabilizationEntry& s) { stabilizationMembers(e, s, base); });
        else if (key == "ranges" && !seq.ranges.empty())
            objectsMember(o, key, seq.ranges, [&](auto& e, const SourceRange& r) { rangeMembers(e, r, base); });
    }
}

// ---- writing timelines and the document ----

template <class Out>
void videoMembers(Out& o, const Sequence& seq) {
    o.integer("width", seq.width);
    o.integer("height", seq.height);
    integerPair(o, "rate", seq.rate.num, seq.rate.den);
    o.integer("startTimecode", seq.startTimecode);
    if (!seq.workingSpace.empty()) o.string("workingSpace", seq.workingSpace);
    if (!seq.outputSpace.empty()) o.string("outputSpace", seq.outputSpace);
    if (!seq.toneMap.empty()) o.string("toneMap", seq.toneMap);
}

template <class Out>
void masterMembers(Out& o, const MasterOutput& m) {
    numberUnless(o, "opacity", m.opacity, 1);
    transformMember(o, m.transform);
    notNull(o, "grade", m.grade);
    notNull(o, "effects", m.effects);
    numberUnless(o, "volumeDb", m.volumeDb, 0);
    numberUnless(o, "pan", m.pan, 0);
    if (m.mute) o.boolean("mute", true);
    notNull(o, "audioEffects", m.audioEffects);
    nativeEffectsMember(o, m.nativeEffects);
    if (!m.fxOrder.empty()) stringsMember(o, "fxOrder", m.fxOrder);
    keyframeMapMember(o, m.keyframes);
}

// The timeline object, "id" first when given; the project-wide lists only
// when asked. A plain timeline has no "master".
template <class Out, class Items>
void timelineMembers(Out& o, const std::string* id, const Sequence& seq, const std::string& base, bool withShared,
                     const Items& items) {
    if (id) o.string("id", *id);
    o.string("name", seq.name);
    o.flatObject("video", [&](auto& v) { videoMembers(v, seq); });
    objectsMember(o, "tracks", seq.tracks, [&](auto& e, const Track& t) { trackMembers(e, t, items); });
    auto master = [&](auto& m) { masterMembers(m, seq.master); };
    if (hasMembers(master)) o.object("master", master);
    markersMember(o, seq.markers);
    objectsMember(o, "groups", seq.groups, [](auto& e, const TimelineGroup& g) { timelineGroupMembers(e, g); });
    if (withShared) sharedListMembers(o, seq, base, kTimelineListOrder);
    if (seq.state.kind == Kind::Null)
        o.object("state", [](auto&) {});
    else
        o.member("state", seq.state);
    o.extra(seq.extra, [&](std::string_view k) { return !withShared && isSharedKey(k); });
}

// The project-wide lists stand once in the file, taken from the open timeline.
template <class Out, class Items>
void documentMembers(Out& o, const ProjectView& project, const std::string& base, const Items& items) {
    const ProjectView::Timeline* open = nullptr;
    for (const auto& t : project.timelines)
        if (!open && *t.id == project.open) open = &t;
    if (!open && !project.timelines.empty()) open = &project.timelines.front();
    o.string("format", kProjectFormat);
    o.integer("version", kProjectVersion);
    o.string("generator", kGenerator);
    if (open) sharedListMembers(o, *open->sequence, base, kSharedKeys);
    objectsMember(o, "timelines", project.timelines, [&](auto& e, const ProjectView::Timeline& t) {
        timelineMembers(e, t.id, *t.sequence, base, false, items);
    });
    o.string("open", open ? std::string_view(*open->id) : std::string_view());
    if (!project.cloudId.empty()) o.string("cloudId", project.cloudId);
}

// Where an item stands in a project document: the indent its object text is
// written at and the nesting depth of its object (document, "timelines",
// timeline, "tracks", track, "items", item).
constexpr int kItemIndent = 12;
constexpr int kItemDepth = 6;

template <class Fn>
std::string textOf(int indent, Fn&& members) {
    std::string text;
    {
        TextSink sink(text);
        TextOut::object(sink, indent, members);
    }
    return text;
}

ProjectView viewOf(const Project& project) {
    ProjectView view;
    view.timelines.reserve(project.timelines.size());
    for (const Project::Timeline& t : project.timelines) view.timelines.push_back({&t.id, &t.sequence});
    view.open = project.open;
    view.cloudId = project.cloudId;
    return view;
}

}  // namespace

// ---- the Json writers ----

Json writePath(const MediaRef& ref, const std::string& base) {
    return jsonObject([&](auto& o) { pathMembers(o, ref, base); });
}

Json writeTransform(const Transform& t) {
    return jsonObject([&](auto& o) { transformMembers(o, t); });
}

Json writeMarkers(const std::vector<Marker>& markers) {
    return jsonArray([&](auto& a) { markerElements(a, markers); });
}

Json writeTrack(const Track& t, const std::string& base) {
    return jsonObject([&](auto& o) { trackMembers(o, t, ItemsInPlace{base}); });
}

Json writeItem(const Item& item, const std::string& base) {
    return jsonObject([&](auto& o) { itemMembers(o, item, base); });
}

Json writeTextStyle(const TextStyle& s) {
    return jsonObject([&](auto& o) { textStyleMembers(o, s); });
}

Json writeGeneration(const GeneratePart& g, const std::string& base) {
    return jsonObject([&](auto& o) { generationMembers(o, g, base); });
}

Json writeCadrellPart(const Item& item, const std::string& base) {
    return jsonObject([&](auto& o) { cadrellPartMembers(o, item, base); });
}

Json writeFxRegionPart(const FxPart& fx) {
    return jsonObject([&](auto& o) { fxRegionPartMembers(o, fx); });
}

void writeClipTail(Json& o, const ClipPart& clip) {
    JsonOut out(o);
    clipTailMembers(out, clip);
}

Json writeClipPart(const ClipPart& c, const std::string& base) {
    return jsonObject([&](auto& o) { clipPartMembers(o, c, base); });
}

Json writeSequence(const Sequence& sequence, const std::string& base) {
    return jsonObject([&](auto& o) { timelineMembers(o, nullptr, sequence, base, true, ItemsInPlace{base}); });
}

std::string writeProject(const Project& project, const std::string& path) {
    return writeProject(viewOf(project), path);
}

std::string writeProject(const ProjectView& project, const std::string& path) {
    const std::string base = folderOf(path);
    // Room for the whole text up front: growing a text of megabytes step by
    // step copies it again at every step. Pages not written cost nothing; a
    // clip item with keyframes and an effect takes some 1,200 bytes.
    size_t items = 0;
    for (const ProjectView::Timeline& t : project.timelines)
        for (const Track& track : t.sequence->tracks) items += track.items.size();
    std::string text;
    text.reserve(65536 + 1536 * items);
    {
        TextSink sink(text);
        TextOut::object(sink, 0, [&](auto& o) { documentMembers(o, project, base, ItemsInPlace{base}); });
        sink.put('\n');
    }
    // Undo steps keep these texts: never hold more than twice the room used.
    if (text.capacity() > 2 * text.size()) text.shrink_to_fit();
    return text;
}

// ---- the project text in a frame and its items ----

void writeProjectFrame(const ProjectView& project, ProjectFrame& frame, std::vector<const Item*>& items) {
    frame.text.clear();
    frame.runs.clear();
    items.clear();
    const std::string base;
    auto leftOut = [&](auto& a, const Track& t) {
        a.elsewhere(t.items.size(), [&](std::size_t at, int indent) {
            if (indent != kItemIndent) throw std::logic_error("an item away from its place in the document");
            frame.runs.push_back({at, t.items.size()});
            for (const Item& item : t.items) items.push_back(&item);
        });
    };
    {
        TextSink sink(frame.text);
        TextOut::object(sink, 0, [&](auto& o) { documentMembers(o, project, base, leftOut); });
        sink.put('\n');
    }
}

std::string itemText(const Item& item) {
    const std::string base;
    return textOf(kItemIndent, [&](auto& o) { itemMembers(o, item, base); });
}

bool readItemText(std::string_view text, Item& item, std::string& error) {
    Json object;
    if (!Json::parse(text, object, error, kItemDepth)) return false;
    if (object.kind != Kind::Object) {
        error = "an item that is not an object";
        return false;
    }
    return readItem(object, item, error);
}

std::size_t joinedSize(const ProjectFrame& frame, std::size_t itemBytes) {
    std::size_t n = frame.text.size() + itemBytes;
    for (const ProjectFrame::Run& run : frame.runs)
        if (run.count > 0) n += run.count * (2 + kItemIndent) - 1;
    return n;
}

std::string joinProject(const ProjectFrame& frame, const std::function<std::string_view(std::size_t)>& item) {
    std::string text;
    std::size_t next = 0, from = 0;
    for (const ProjectFrame::Run& run : frame.runs) {
        text.append(frame.text, from, run.at - from);
        from = run.at;
        for (std::size_t i = 0; i < run.count; ++i) {
            char separator[2 + kItemIndent + 8];
            char* end = TextOut::elementSeparator(separator, i == 0, kItemIndent);
            text.append(separator, std::size_t(end - separator));
            text.append(item(next++));
        }
    }
    text.append(frame.text, from, std::string::npos);
    return text;
}

// ---- shared member objects ----

MediaRef readPath(const Json& value) {
    if (value.kind != Kind::Object) return {};
    return readPathMembers(value);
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

Json extraMembers(const Json& object, std::initializer_list<std::string_view> known) {
    return extraExcept(object, known.begin(), known.end());
}

// ---- tracks and items ----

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

std::string audioPathOf(std::string_view text) {
    Json doc;
    std::string error;
    if (!Json::parse(text, doc, error) || doc.kind != Kind::Object) return {};
    const Json* audio = doc.find("audio");
    if (!audio || audio->kind != Kind::Object) return {};
    return stringOf(*audio, "path");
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

std::string sequenceDocument(const Sequence& sequence, const std::string& path) {
    Project project;
    project.timelines.push_back(Project::Timeline{"tl1", sequence});
    project.open = "tl1";
    return writeProject(project, path);
}

}  // namespace dravkit::sequence
