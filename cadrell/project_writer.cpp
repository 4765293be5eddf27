#include <charconv>

#include "cadrell/effect_stack_json.h"
#include "cadrell/json.h"
#include "cadrell/project_data.h"
#include "cadrell/project_words.h"
#include "cadrell/relative_path.h"

namespace cadrell {

namespace {

using Project = ProjectData;

constexpr const char* kGenerator = "cadrell 27.0 (dravkit)";

// The folder of the file: up to its last separator, trailing separators
// dropped, the root kept.
std::string baseFolder(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return {};
    std::size_t end = slash;
    while (end > 0 && file[end - 1] == '/') --end;
    return end == 0 ? std::string("/") : file.substr(0, end);
}

// Composes the text: each member is written with its key after the
// separator the layout wants, so the member order reads top to bottom.
class Writer {
public:
    Writer(std::string& out, std::string base) : out_(out), base_(std::move(base)) {}

    // A member's key after ", " (or nothing for the first of an object);
    // keys are literals, so their length is known here.
    template <std::size_t N>
    Writer& key(const char (&name)[N], bool first = false) {
        char buffer[N + 5];
        char* p = buffer;
        if (!first) {
            *p++ = ',';
            *p++ = ' ';
        }
        *p++ = '"';
        for (std::size_t i = 0; i + 1 < N; ++i) *p++ = name[i];
        *p++ = '"';
        *p++ = ':';
        *p++ = ' ';
        out_.append(buffer, std::size_t(p - buffer));
        return *this;
    }
    // A member's key on a continuation line of the given indent.
    template <std::size_t N>
    Writer& line(const char (&name)[N], int indent) {
        out_ += ",\n";
        out_.append(std::size_t(indent), ' ');
        return key(name, true);
    }
    void number(double v) { appendNumber(out_, v); }
    template <class Int>
    void integer(Int v) {
        char buffer[24];
        out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    }
    void text(std::string_view v) { appendQuoted(out_, v); }
    void word(std::string_view v) { text(v); }
    void boolean(bool v) { out_ += v ? "true" : "false"; }
    void null() { out_ += "null"; }
    void relative(const std::string& path) { text(relativePath(path, base_)); }
    void raw(std::string_view v) { out_ += v; }
    std::string& out() { return out_; }

    void numbers(const std::vector<double>& list) {
        out_ += '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out_ += ", ";
            number(list[i]);
        }
        out_ += ']';
    }
    // An array of record objects: one per line at four spaces, the closing
    // bracket at two.
    template <class T, class Write>
    void records(const std::vector<T>& list, Write write) {
        if (list.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            out_ += i ? ",\n    {" : "\n    {";
            write(list[i]);
            out_ += '}';
        }
        out_ += "\n  ]";
    }
    // A top-level member: its line, key and value; every one but the last
    // ends with a comma.
    template <std::size_t N, class Write>
    void top(const char (&name)[N], Write write) {
        if (!firstTop_) out_ += ",\n";
        firstTop_ = false;
        out_ += "  ";
        key(name, true);
        write();
    }
    void stack(const EffectStack& s, std::string_view scope, std::string_view indent) {
        quor::appendEffectStackListing(out_, s, scope, indent);
    }

private:
    std::string& out_;
    std::string base_;
    bool firstTop_ = true;
};

void writeRange(Writer& w, double minSec, double maxSec, int32_t mode, const std::vector<double>& subdivisions,
                uint64_t seed) {
    w.raw("{");
    w.key("minSec", true).number(minSec);
    w.key("maxSec").number(maxSec);
    w.key("mode").word(wordOf(mode, kRangeModeWords, Project::kEnergy));
    w.key("subdivisionsBeats").numbers(subdivisions);
    w.key("seed").integer(seed);
    w.raw("}");
}

void writeCut(Writer& w, const Project& p) {
    w.raw("{");
    w.key("pattern", true).word(wordOf(p.cutPattern, kCutPatternWords, Project::kRange));
    w.key("n").integer(p.n);
    w.key("fps").number(p.cutFps);
    w.key("targetClips");
    if (p.targetClips) w.integer(*p.targetClips);
    else w.null();
    w.key("startOffsetBeats").integer(p.startOffsetBeats);
    w.line("range", 10);
    writeRange(w, p.minSec, p.maxSec, p.rangeMode, p.subdivisionsBeats, p.cutSeed);
    if (p.hasRegions) {
        w.line("selectedRegion", 10).integer(p.selectedRegion);
        w.key("regions").raw("[");
        for (std::size_t i = 0; i < p.regions.size(); ++i) {
            const Project::Region& r = p.regions[i];
            w.raw(i ? ",\n            {" : "\n            {");
            w.key("startSec", true).number(r.startSec);
            if (std::isfinite(r.endSec)) w.key("endSec").number(r.endSec);
            w.key("pattern").word(wordOf(r.pattern, kCutPatternWords, Project::kRange));
            w.key("n").integer(r.n);
            w.key("range");
            writeRange(w, r.minSec, r.maxSec, r.rangeMode, r.subdivisionsBeats, r.seed);
            w.raw("}");
        }
        w.raw("]");
    }
    if (!p.forcedCuts.empty()) {
        w.line("forcedCuts", 10).raw("[");
        for (std::size_t i = 0; i < p.forcedCuts.size(); ++i) {
            const Project::ForcedCut& c = p.forcedCuts[i];
            w.raw(i ? ", {" : "{");
            w.key("sec", true).number(c.sec);
            if (c.anchor) w.key("anchor").boolean(true);
            if (std::isfinite(c.replaces)) w.key("replaces").number(c.replaces);
            w.raw("}");
        }
        w.raw("]");
    }
    if (!p.suppressedCuts.empty()) w.line("suppressedCuts", 10).numbers(p.suppressedCuts);
    w.raw("}");
}

void writeEffects(Writer& w, const Project& p) {
    w.raw("{");
    w.key("live", true);
    if (p.liveEffects) w.boolean(*p.liveEffects);
    else w.null();
    w.key("track").stack(p.trackEffects, "track", "    ");
    if (p.trackEffects.off) w.key("trackOff").boolean(true);
    w.line("clips", 14).records(p.clipEffects, [&](const Project::ClipStack& c) {
        w.key("clip", true).integer(c.clip);
        w.key("clipStartSec").number(c.clipStartSec);
        w.key("stack").stack(c.stack, "clip", "    ");
        if (c.stack.off) w.key("off").boolean(true);
    });
    w.raw("}");
}

void writeState(Writer& w, const Project& p) {
    w.raw("{");
    w.key("selectedClip", true).integer(p.selectedClip);
    w.key("selectedClipStartSec").number(p.selectedClipStartSec);
    w.key("playheadSec").number(p.playheadSec);
    w.line("selectionStartSecs", 12).numbers(p.selectionStartSecs);
    w.line("view", 12).raw("{");
    w.key("startSec", true).number(p.viewStartSec);
    w.key("spanSec").number(p.viewSpanSec);
    w.raw("}");
    w.key("loop").boolean(p.loop);
    w.key("click").boolean(p.click);
    w.key("mute").boolean(p.mute);
    w.key("panelTab").word(panelTabName(p.panelTab));
    w.raw("}");
}

}  // namespace

std::string writeProject(const ProjectData& p, const std::string& projectFile) {
    // Roughly what each record takes, so the text grows in place.
    std::size_t entries = 0;
    for (const ProjectData::ClipStack& c : p.clipEffects) entries += c.stack.stack.size();
    std::string out;
    out.reserve(4096 + 400 * (p.clipLooks.size() + p.groups.size() + p.regions.size()) +
                200 * (p.manual.size() + p.poolSources.size() + p.stabilization.size() + p.effectRanges.size()) +
                250 * entries);
    out = "{\n";
    Writer w(out, baseFolder(projectFile));
    w.top("format", [&] { w.text("cadrell-project"); });
    w.top("version", [&] { w.integer(1); });
    w.top("generator", [&] { w.text(kGenerator); });
    w.top("audio", [&] {
        w.raw("{");
        w.key("path", true).text(p.songPath);
        w.key("relative").relative(p.songPath);
        w.raw("}");
    });
    w.top("pool", [&] {
        w.raw("{");
        w.key("folder", true).text(p.poolFolder);
        w.key("relative").relative(p.poolFolder);
        w.line("order", 11).word(wordOf(p.poolOrder, kPoolOrderWords, 0));
        w.key("strategy").word(wordOf(p.poolStrategy, kPoolStrategyWords, 0));
        w.key("seed").integer(p.poolSeed);
        w.key("imageSize").integer(p.imageSize);
        w.key("skipHeadSec").number(p.skipHeadSec);
        w.key("view").boolean(p.view);
        if (p.again) w.key("again").boolean(true);
        w.raw("}");
    });
    w.top("poolSources", [&] {
        w.records(p.poolSources, [&](const Project::PoolSource& s) {
            w.key("path", true).text(s.path);
            w.key("relative").relative(s.path);
            w.key("kind").word(s.video ? "video" : "still");
            w.key("enabled").boolean(s.enabled);
            if (!s.enabled) w.key("rejected").boolean(true);
            w.key("removed").boolean(s.removed);
            if (!(s.removed && s.video)) return;
            w.key("durationSec").number(s.durationSec);
            w.key("durationValue").integer(s.durationValue);
            w.key("durationTimescale").integer(s.durationTimescale);
            w.key("frameDurationNum").integer(s.frameDurationNum);
            w.key("frameDurationDen").integer(s.frameDurationDen);
            w.key("fps").number(s.fps);
            w.key("width").integer(s.width);
            w.key("height").integer(s.height);
        });
    });
    w.top("output", [&] {
        w.raw("{");
        w.key("width", true).integer(p.outputWidth);
        w.key("height").integer(p.outputHeight);
        w.raw("}");
    });
    w.top("renders", [&] {
        w.raw("{");
        w.key("size", true).integer(p.renderSize);
        w.key("codec").word(wordOf(p.renderCodec, kCodecWords, 0));
        w.key("proxiesOverPx").integer(p.proxiesOverPx);
        w.key("exportStabilized").boolean(p.exportStabilized);
        w.key("proxySources").raw("[");
        for (std::size_t i = 0; i < p.proxySources.size(); ++i) {
            if (i) w.raw(", ");
            w.text(p.proxySources[i]);
        }
        w.raw("]}");
    });
    w.top("tracking", [&] {
        w.raw("{");
        w.key("forceBpm", true);
        if (p.forceBpm) w.number(*p.forceBpm);
        else w.null();
        w.key("forcePhase");
        if (p.forcePhase) w.integer(*p.forcePhase);
        else w.null();
        w.key("gridOffsetSec").number(p.gridOffsetSec);
        w.raw("}");
    });
    w.top("cut", [&] { writeCut(w, p); });
    w.top("look", [&] {
        w.raw("{");
        w.key("fit", true).word(p.cover ? "cover" : "fit");
        w.key("scope").word(p.scope == 1 ? "waveform" : "off");
        w.key("scopeCorner").integer(p.scopeCorner);
        w.key("kenBurns").boolean(p.kenBurns);
        w.key("kenBurnsIntensity").number(p.kenBurnsIntensity);
        w.key("transition").word(p.crossfade ? "crossfade" : "cut");
        w.key("crossfadeMs").number(p.crossfadeMs);
        w.key("flash").boolean(p.flash);
        w.key("video").word(p.liveVideo ? "live" : "poster");
        w.line("color", 11);
        appendColorGrade(w.out(), p.movieColor);
        w.raw("}");
    });
    if (!p.blanks.empty()) w.top("blanks", [&] { w.numbers(p.blanks); });
    if (!p.locked.empty()) w.top("locked", [&] { w.numbers(p.locked); });
    if (p.rippleDelete || p.deleteModeChosen || !p.rippledSlots.empty())
        w.top("editing", [&] {
            w.raw("{");
            w.key("deleteMode", true).word(p.rippleDelete ? "ripple" : "blank");
            if (p.deleteModeChosen) w.key("deleteModeChosen").boolean(true);
            w.key("rippledSlots").raw("[");
            for (std::size_t i = 0; i < p.rippledSlots.size(); ++i) {
                if (i) w.raw(", ");
                w.integer(p.rippledSlots[i]);
            }
            w.raw("]}");
        });
    w.top("manual", [&] {
        w.records(p.manual, [&](const Project::ManualChoice& m) {
            w.key("clip", true).integer(m.clip);
            w.key("clipStartSec").number(m.clipStartSec);
            w.key("path").text(m.path);
            w.key("relative").relative(m.path);
            w.key("inFrame").integer(m.inFrame);
            w.key("inSec").number(m.inSec);
        });
    });
    w.top("clips", [&] {
        w.records(p.clipLooks, [&](const Project::ClipLookEntry& c) {
            w.key("clip", true).integer(c.clip);
            w.key("clipStartSec").number(c.clipStartSec);
            w.raw(", ");
            appendClipLook(w.out(), c.look);
            // Without it a clip's stabilization would be lost on the next read.
            if (c.stab.mode == StabSettings::kNone) return;
            w.key("stab").raw("{");
            appendStabSettings(w.out(), c.stab);
            w.raw("}");
        });
    });
    if (!p.groups.empty())
        w.top("groups", [&] {
            w.records(p.groups, [&](const Project::Group& g) {
                w.key("name", true).text(g.name);
                w.key("color").integer(g.color);
                w.key("clips").raw("[");
                for (std::size_t i = 0; i < g.members.size(); ++i) {
                    w.raw(i ? ", {" : "{");
                    w.key("clip", true).integer(g.members[i].clip);
                    w.key("clipStartSec").number(g.members[i].clipStartSec);
                    w.raw("}");
                }
                w.raw("]");
                w.line("look", 5).raw("{");
                appendClipLook(w.out(), g.look);
                w.raw("}");
                w.line("effects", 5).stack(g.stack, "group", "     ");
                if (g.stack.off) w.key("effectsOff").boolean(true);
            });
        });
    if (!p.stabilization.empty())
        w.top("stabilization", [&] {
            w.records(p.stabilization, [&](const Project::Stabilization& s) {
                w.key("path", true).text(s.path);
                w.key("name").text(s.name);
                w.raw(", ");
                appendStabSettings(w.out(), s.settings);
            });
        });
    w.top("effects", [&] { writeEffects(w, p); });
    w.top("effectRanges", [&] {
        w.records(p.effectRanges, [&](const Project::EffectRange& r) {
            w.key("start", true).number(r.start);
            w.key("end").number(r.end);
            w.key("stack").stack(r.stack, "lane", "    ");
            if (r.stack.off) w.key("off").boolean(true);
        });
    });
    w.top("state", [&] { writeState(w, p); });
    if (!p.bookmarks.empty())
        w.top("bookmarks", [&] {
            w.records(p.bookmarks, [&](const Project::Bookmark& b) {
                w.key("path", true).text(b.path);
                w.key("data").text(b.data);
            });
        });
    w.top("analysis", [&] {
        w.raw("{");
        w.key("bpm", true).number(p.bpm);
        w.key("downbeatPhase").integer(p.downbeatPhase);
        w.key("clipCount").integer(p.clipCount);
        w.raw("}");
    });
    out += "\n}\n";
    return out;
}

}  // namespace cadrell
