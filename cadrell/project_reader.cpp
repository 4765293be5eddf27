#include <algorithm>

#include "cadrell/effect_stack_json.h"
#include "cadrell/json.h"
#include "cadrell/project_data.h"
#include "cadrell/project_words.h"
#include "dravkit/sequence/cadrell_project.h"

namespace cadrell {

namespace {

using Project = ProjectData;

// The Number elements of an array, those that pass keep.
template <class Keep>
std::vector<double> numbersOf(const Json* value, Keep keep) {
    std::vector<double> out;
    if (value && value->kind == Json::Array)
        for (const Json& e : value->elements)
            if (e.kind == Json::Number && keep(e.number)) out.push_back(e.number);
    return out;
}

std::vector<double> numbersOf(const Json* value) {
    return numbersOf(value, [](double) { return true; });
}

const std::vector<Json>& elementsOf(const Json* value) {
    static const std::vector<Json> none;
    return value && value->kind == Json::Array ? value->elements : none;
}

// The pattern, n and range of the cut or of one region.
void readPattern(const Json& from, int32_t& pattern, int32_t& n, double& minSec, double& maxSec,
                 std::vector<double>& subdivisions, int32_t& mode, uint64_t& seed) {
    pattern = wordCode(from.find("pattern"), kCutPatternWords, Project::kRange);
    n = intOr(from.find("n"), 1);
    const Json* range = from.find("range");
    if (!range) return;
    minSec = numberOr(range->find("minSec"), minSec);
    maxSec = numberOr(range->find("maxSec"), maxSec);
    mode = wordCode(range->find("mode"), kRangeModeWords, Project::kEnergy);
    seed = seedOr(range->find("seed"), 1);
    if (const Json* s = range->find("subdivisionsBeats"); s && s->kind == Json::Array) subdivisions = numbersOf(s);
}

void readCut(const Json* cut, Project& p) {
    if (!cut) return;
    readPattern(*cut, p.cutPattern, p.n, p.minSec, p.maxSec, p.subdivisionsBeats, p.rangeMode, p.cutSeed);
    p.cutFps = numberOr(cut->find("fps"), 25);
    if (const Json* t = cut->find("targetClips"); t && t->kind == Json::Number) p.targetClips = intOr(t, 0);
    p.startOffsetBeats = roundedIntOr(cut->find("startOffsetBeats"), 0);
    for (const Json& e : elementsOf(cut->find("forcedCuts"))) {
        const double sec = numberOr(e.find("sec"), -1);
        if (!(sec > 0)) continue;
        p.forcedCuts.push_back({sec, boolOr(e.find("anchor"), false), numberOr(e.find("replaces"), NAN)});
    }
    p.suppressedCuts = numbersOf(cut->find("suppressedCuts"), [](double v) { return v > 0; });
    const Json* regions = cut->find("regions");
    if (!regions || regions->kind != Json::Array) return;
    p.hasRegions = true;
    for (const Json& e : regions->elements) {
        Project::Region r;
        r.startSec = std::max(0.0, numberOr(e.find("startSec"), 0));
        r.endSec = numberOr(e.find("endSec"), NAN);
        readPattern(e, r.pattern, r.n, r.minSec, r.maxSec, r.subdivisionsBeats, r.rangeMode, r.seed);
        p.regions.push_back(std::move(r));
    }
    p.selectedRegion = intOr(cut->find("selectedRegion"), 0);
}

void readLook(const Json* look, Project& p) {
    if (!look) return;
    p.cover = stringOr(look->find("fit"), "cover") != "fit";
    p.scope = stringOr(look->find("scope")) == "waveform" ? 1 : 0;
    p.scopeCorner = std::clamp(roundedIntOr(look->find("scopeCorner"), 0), 0, 3);
    p.kenBurns = boolOr(look->find("kenBurns"), false);
    p.kenBurnsIntensity = numberOr(look->find("kenBurnsIntensity"), 0.08);
    p.crossfade = stringOr(look->find("transition")) == "crossfade";
    p.crossfadeMs = numberOr(look->find("crossfadeMs"), 0);
    p.flash = boolOr(look->find("flash"), false);
    p.liveVideo = stringOr(look->find("video"), "live") != "poster";
    p.movieColor = readColorGrade(look->find("color"));
}

void readPool(const Json& top, Project& p) {
    if (const Json* pool = top.find("pool")) {
        p.poolFolder = stringOr(pool->find("folder"));
        p.poolRelative = stringOr(pool->find("relative"));
        p.poolOrder = wordCode(pool->find("order"), kPoolOrderWords, 0);
        p.poolStrategy = wordCode(pool->find("strategy"), kPoolStrategyWords, 0);
        p.poolSeed = seedOr(pool->find("seed"), 1);
        p.imageSize = intOr(pool->find("imageSize"), 1600);
        p.again = boolOr(pool->find("again"), false);
        p.view = boolOr(pool->find("view"), true);
        p.skipHeadSec = numberOr(pool->find("skipHeadSec"), 0);
    }
    for (const Json& e : elementsOf(top.find("poolSources"))) {
        Project::PoolSource s;
        s.path = stringOr(e.find("path"));
        if (s.path.empty()) continue;
        s.relative = stringOr(e.find("relative"));
        s.video = stringOr(e.find("kind")) == "video";
        s.enabled = boolOr(e.find("enabled"), true) && !boolOr(e.find("rejected"), false);
        s.removed = boolOr(e.find("removed"), false);
        s.durationSec = numberOr(e.find("durationSec"), 0);
        s.fps = numberOr(e.find("fps"), 0);
        s.durationValue = int64Or(e.find("durationValue"), 0);
        s.frameDurationNum = int64Or(e.find("frameDurationNum"), 0);
        s.frameDurationDen = int64Or(e.find("frameDurationDen"), 0);
        s.durationTimescale = intOr(e.find("durationTimescale"), 0);
        s.width = intOr(e.find("width"), 0);
        s.height = intOr(e.find("height"), 0);
        p.poolSources.push_back(std::move(s));
    }
}

void readSettings(const Json& top, Project& p) {
    if (const Json* audio = top.find("audio")) {
        p.songPath = stringOr(audio->find("path"));
        p.songRelative = stringOr(audio->find("relative"));
    }
    if (const Json* renders = top.find("renders")) {
        p.renderSize = intOr(renders->find("size"), 1920);
        p.renderCodec = wordCode(renders->find("codec"), kCodecWords, 0);
        p.proxiesOverPx = intOr(renders->find("proxiesOverPx"), 0);
        for (const Json& e : elementsOf(renders->find("proxySources")))
            if (e.kind == Json::String) p.proxySources.push_back(e.text);
        p.exportStabilized = boolOr(renders->find("exportStabilized"), true);
    }
    p.outputWidth = intOr(top.findPath("output", "width"), 1920);
    p.outputHeight = intOr(top.findPath("output", "height"), 1080);
    p.forceBpm = optionalNumber(top.findPath("tracking", "forceBpm"));
    if (const Json* phase = top.findPath("tracking", "forcePhase"); phase && phase->kind == Json::Number)
        p.forcePhase = intOr(phase, 0);
    p.gridOffsetSec = numberOr(top.findPath("tracking", "gridOffsetSec"), 0);
    p.bpm = numberOr(top.findPath("analysis", "bpm"), 0);
    p.downbeatPhase = intOr(top.findPath("analysis", "downbeatPhase"), 0);
    p.clipCount = intOr(top.findPath("analysis", "clipCount"), 0);
}

void readEditing(const Json& top, Project& p) {
    p.blanks = numbersOf(top.find("blanks"));
    p.locked = numbersOf(top.find("locked"));
    if (const Json* editing = top.find("editing")) {
        p.rippleDelete = stringOr(editing->find("deleteMode")) == "ripple";
        p.deleteModeChosen = boolOr(editing->find("deleteModeChosen"), false);
        for (const Json& e : elementsOf(editing->find("rippledSlots")))
            if (e.kind == Json::Number && e.number >= 0) p.rippledSlots.push_back(intOr(&e, 0));
        std::sort(p.rippledSlots.begin(), p.rippledSlots.end());
        p.rippledSlots.erase(std::unique(p.rippledSlots.begin(), p.rippledSlots.end()), p.rippledSlots.end());
    }
    for (const Json& e : elementsOf(top.find("bookmarks"))) {
        const Json* path = e.find("path");
        const Json* data = e.find("data");
        if (path && data && path->kind == Json::String && data->kind == Json::String && !path->text.empty() &&
            !data->text.empty())
            p.bookmarks.push_back({path->text, data->text});
    }
    for (const Json& e : elementsOf(top.find("manual"))) {
        Project::ManualChoice m;
        m.clip = intOr(e.find("clip"), -1);
        m.path = stringOr(e.find("path"));
        if (m.clip < 0 || m.path.empty()) continue;
        m.clipStartSec = numberOr(e.find("clipStartSec"), -1);
        m.relative = stringOr(e.find("relative"));
        m.inFrame = int64Or(e.find("inFrame"), 0);
        m.inSec = numberOr(e.find("inSec"), 0);
        p.manual.push_back(std::move(m));
    }
}

void readClips(const Json& top, Project& p) {
    for (const Json& e : elementsOf(top.find("groups"))) {
        if (e.kind != Json::Object) continue;
        Project::Group g;
        g.name = stringOr(e.find("name"));
        g.color = intOr(e.find("color"), 0);
        for (const Json& m : elementsOf(e.find("clips"))) {
            const Json* clip = m.find("clip");
            if (!clip || clip->kind != Json::Number || intOr(clip, -1) < 0) continue;
            g.members.push_back({intOr(clip, 0), numberOr(m.find("clipStartSec"), -1)});
        }
        if (g.name.empty() || g.members.empty()) continue;
        g.look = readClipLook(e.find("look"));
        g.stack = readEffectStack(e.find("effects"));
        g.stack.off = boolOr(e.find("effectsOff"), false);
        p.groups.push_back(std::move(g));
    }
    for (const Json& e : elementsOf(top.find("clips"))) {
        Project::ClipLookEntry c;
        c.clip = intOr(e.find("clip"), -1);
        if (c.clip < 0) continue;
        c.clipStartSec = numberOr(e.find("clipStartSec"), -1);
        c.look = readClipLook(&e);
        c.stab = readStabSettings(e.find("stab"));
        if (!isPlain(c.look) || c.stab.mode != StabSettings::kNone) p.clipLooks.push_back(std::move(c));
    }
    for (const Json& e : elementsOf(top.find("stabilization"))) {
        Project::Stabilization s{stringOr(e.find("path")), stringOr(e.find("name")), readStabSettings(&e)};
        if ((!s.path.empty() || !s.name.empty()) && s.settings.mode != StabSettings::kNone)
            p.stabilization.push_back(std::move(s));
    }
    if (const Json* effects = top.find("effects"); effects && effects->kind == Json::Object) {
        p.trackEffects = readEffectStack(effects->find("track"));
        p.trackEffects.off = boolOr(effects->find("trackOff"), false);
        if (const Json* live = effects->find("live"); live && live->kind == Json::Bool) p.liveEffects = live->boolean;
        for (const Json& e : elementsOf(effects->find("clips"))) {
            Project::ClipStack c;
            c.clip = intOr(e.find("clip"), -1);
            c.stack = readEffectStack(e.find("stack"));
            if (c.clip < 0 || c.stack.stack.empty()) continue;
            c.clipStartSec = numberOr(e.find("clipStartSec"), -1);
            c.stack.off = boolOr(e.find("off"), false);
            p.clipEffects.push_back(std::move(c));
        }
    }
    for (const Json& e : elementsOf(top.find("effectRanges"))) {
        Project::EffectRange r;
        r.start = numberOr(e.find("start"), -1);
        r.end = numberOr(e.find("end"), -1);
        if (!(r.start >= 0 && r.start < r.end)) continue;
        r.stack = readEffectStack(e.find("stack"));
        r.stack.off = boolOr(e.find("off"), false);
        p.effectRanges.push_back(std::move(r));
    }
}

void readState(const Json* state, Project& p) {
    if (!state) return;
    p.selectedClip = intOr(state->find("selectedClip"), -1);
    p.selectedClipStartSec = numberOr(state->find("selectedClipStartSec"), 0);
    p.playheadSec = numberOr(state->find("playheadSec"), 0);
    p.selectionStartSecs = numbersOf(state->find("selectionStartSecs"));
    p.viewStartSec = numberOr(state->findPath("view", "startSec"), 0);
    p.viewSpanSec = numberOr(state->findPath("view", "spanSec"), 0);
    p.loop = boolOr(state->find("loop"), false);
    p.click = boolOr(state->find("click"), false);
    p.mute = boolOr(state->find("mute"), false);
    p.panelTab = std::max(0, panelTabOf(stringOr(state->find("panelTab"), "movie")));
}

}  // namespace

bool readProject(const std::string& text, ProjectData& out, std::string& error) {
    Json top;
    if (!parseJson(text, top, error)) return false;
    if (!dravkit::sequence::checkCadrellHeader(top, error)) return false;
    ProjectData p;
    readSettings(top, p);
    readPool(top, p);
    readCut(top.find("cut"), p);
    readLook(top.find("look"), p);
    readEditing(top, p);
    readClips(top, p);
    readState(top.find("state"), p);
    out = std::move(p);
    return true;
}

}  // namespace cadrell
