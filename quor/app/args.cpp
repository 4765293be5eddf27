#include "quor/app/args.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "quor/automation/snapshot_options.h"
#include "quor/export/export_scale.h"
#include "quor/app/typed_text.h"
#include "quor/beats/beat_grid.h"

namespace quor {
namespace {

using Next = std::function<std::string()>;
using Apply = void (*)(QuorOptions&, std::string_view name, const Next& next);

struct Option {
    std::string_view name;
    Apply apply;
};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool oneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

void check(bool ok, std::string_view refusal) {
    if (!ok) throw UsageError(std::string(refusal));
}

std::string nonEmpty(const Next& next, std::string_view refusal) {
    std::string value = next();
    check(!value.empty(), refusal);
    return value;
}

int onOff(const Next& next, std::string_view refusal) {
    const std::string value = next();
    check(value == "on" || value == "off", refusal);
    return value == "on" ? 1 : 0;
}

// START:END seconds, each read leading; END after START, START not negative.
std::optional<SecondsRange> secondsRange(std::string_view value) {
    const auto colon = value.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const SecondsRange range{readLeadingDouble(value), readLeadingDouble(value.substr(colon + 1))};
    // Non-finite seconds would reach frame conversions downstream.
    if (!std::isfinite(range.start) || !std::isfinite(range.end)) return std::nullopt;
    if (!(range.end > range.start) || !(range.start >= 0)) return std::nullopt;
    return range;
}

bool startsWithAny(std::string_view value, std::initializer_list<std::string_view> heads) {
    return std::any_of(heads.begin(), heads.end(), [&](std::string_view h) { return value.starts_with(h); });
}

template <auto Field>
void setText(QuorOptions& o, std::string_view, const Next& next) {
    o.*Field = next();
}

template <auto Field>
void setFlag(QuorOptions& o, std::string_view, const Next&) {
    o.*Field = true;
}

template <auto Field>
void appendText(QuorOptions& o, std::string_view, const Next& next) {
    (o.*Field).push_back(next());
}

void addAction(QuorOptions& o, ScriptedActionKind kind, std::string text) {
    o.actions.push_back({kind, std::move(text)});
}

// ---- Document, window and run ----

void windowSize(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    const auto x = value.find('x');
    const int w = x == std::string::npos ? 0 : readLeadingInt(std::string_view(value).substr(0, x));
    const int h = x == std::string::npos ? 0 : readLeadingInt(std::string_view(value).substr(x + 1));
    check(x != std::string::npos && w >= 1100 && w <= 8000 && h >= 620 && h <= 8000,
          "--window-size expects WxH points, 1100x620 at least");
    o.windowWidth = w;
    o.windowHeight = h;
}

void visibleFrame(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    constexpr std::string_view refusal =
        "--visible-frame expects X,Y,W,H points (a screen's visible frame: 0,54,1204,669)";
    std::array<int, 4> frame{};
    std::size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            check(pos < value.size() && value[pos] == ',', refusal);
            ++pos;
        }
        const auto v = readIntAt(value, pos);
        check(v.has_value(), refusal);
        frame[k] = *v;
    }
    check(frame[2] >= 320 && frame[2] <= 16000 && frame[3] >= 240 && frame[3] <= 16000, refusal);
    o.visibleFrame = frame;
}

void videoWindow(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    check(digits || value == "window" || value == "off",
          "--video-window expects a display's number (1: the first), window or off");
    o.videoWindow = value;
}

void volume(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    const auto db = readWholeDouble(value);
    check(db && std::isfinite(*db), "invalid number for --volume: '" + value + "'");
    o.volumeDb = *db;
}

void memoryBudget(QuorOptions& o, std::string_view, const Next& next) {
    const auto mb = readWholeInt(next());
    check(mb && *mb >= 128 && *mb <= 262144, "--memory-budget expects megabytes (128 at least)");
    o.memoryBudgetMb = *mb;
}

void cacheDir(QuorOptions& o, std::string_view, const Next& next) {
    o.cacheDir = absoluteNormalPath(nonEmpty(next, "--cache-dir expects a folder"));
}

void exitAfter(QuorOptions& o, std::string_view, const Next& next) {
    const auto seconds = readWholeDouble(next());
    check(seconds && std::isfinite(*seconds) && *seconds > 0, "--exit-after expects seconds");
    o.exitAfterSeconds = *seconds;
}

void proxySize(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    o.proxySize = value == "none" ? -1 : std::max(1, readLeadingInt(value));
}

// ---- Services, plug-ins, stabilization and side windows ----

void mcp(QuorOptions& o, std::string_view, const Next& next) {
    o.mcp = onOff(next, "--mcp expects on or off");
}

void autoBeatGrid(QuorOptions& o, std::string_view, const Next& next) {
    o.autoBeatGrid = onOff(next, "--auto-beat-grid expects on or off");
}

void sourcePreviews(QuorOptions& o, std::string_view, const Next& next) {
    o.sourcePreviews = onOff(next, "--source-previews expects on or off");
}

void cloudRequest(QuorOptions& o, std::string_view, const Next& next) {
    o.cloudRequest = absoluteNormalPath(nonEmpty(next, "--cloud-request expects a file"));
}

void ofxTimeout(QuorOptions& o, std::string_view, const Next& next) {
    const auto seconds = readWholeDouble(next());
    check(seconds && *seconds >= 1 && *seconds <= 3600, "--ofx-timeout expects seconds (1-3600)");
    o.ofxTimeoutSeconds = *seconds;
}

void stabilize(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    const auto eq = value.find('=');
    std::string_view word = "on";
    if (eq != std::string::npos) {
        const auto comma = value.find(',', eq + 1);
        word = std::string_view(value).substr(eq + 1, comma == std::string::npos ? std::string::npos : comma - eq - 1);
    }
    check(eq != 0 && !value.empty(), "--stabilize expects SOURCE[=on|off]");
    check(oneOf(word, {"on", "off", "gyro", "none"}),
          "--stabilize expects SOURCE[=on|off] (SOURCE=gyro[,smooth=N,...] and SOURCE=none still read)");
    o.stabilize.push_back(std::move(value));
}

void personMatte(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(!value.empty() && value[0] != ',' && value[0] != '@', "--person-matte expects ITEM[@TIME][,KEY=VALUE...]");
    o.personMatte.push_back(std::move(value));
}

void feedbackSend(QuorOptions& o, std::string_view, const Next& next) {
    o.feedbackSend = nonEmpty(next, "--feedback-send expects the message's text");
}

// ---- Edits and interface state ----

void trackSet(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(contains(value, ":") && contains(value, "="), "--track-set expects TRACK:CONTROL=VALUE (V1:lock=on)");
    o.trackSet.push_back(std::move(value));
}

void masterSet(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(contains(value, "="), "--master-set expects CONTROL=VALUE (opacity=0.5)");
    o.masterSet.push_back(std::move(value));
}

void cadrellSet(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(contains(value, ":"), "--cadrell-set expects ITEM:CONTROL[=VALUE] (i1:grid-offset=20)");
    o.cadrellSet.push_back(std::move(value));
}

void view(QuorOptions& o, std::string_view, const Next& next) {
    const auto range = secondsRange(next());
    check(range.has_value(), "--view expects START:END seconds");
    o.view = *range;
}

void timelineVzoom(QuorOptions& o, std::string_view, const Next& next) {
    const auto zoom = readWholeDouble(next());
    check(zoom && *zoom >= 0.5 && *zoom <= 4,
          "--timeline-vzoom expects the tracks' height zoom, 0.5 to 4 (1: their own heights)");
    o.timelineVzoom = *zoom;
}

void seek(QuorOptions& o, std::string_view, const Next& next) {
    const auto seconds = readWholeDouble(next());
    check(seconds && std::isfinite(*seconds) && *seconds >= 0, "--seek expects seconds");
    o.seek = *seconds;
}

bool scopeAccepted(std::string_view value) {
    if (value == "off") return true;
    if (!value.starts_with("waveform")) return false;
    std::size_t pos = 8;
    while (pos < value.size()) {
        if (value[pos] != ',') return false;
        const std::size_t begin = pos + 1;
        std::size_t end = value.find(',', begin);
        if (end == std::string_view::npos) end = value.size();
        const std::string_view part = value.substr(begin, end - begin);
        if (part != "before" && part != "after") {
            if (part.size() <= 5 || !part.starts_with("gain=")) return false;
            const auto gain = readWholeDouble(part.substr(5));
            if (!gain || !(*gain >= 0.25 && *gain <= 8)) return false;
        }
        pos = end;
    }
    return true;
}

void scope(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(scopeAccepted(value), "--scope expects waveform[,before|after][,gain=0.25-8] or off");
    o.scope = std::move(value);
}

void select(QuorOptions& o, std::string_view, const Next& next) {
    for (std::string& id : commaPieces(next())) o.select.push_back(std::move(id));
}

void slip(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    const auto colon = value.rfind(':');
    const bool ok = colon != std::string::npos && colon != 0 && [&] {
        const auto frames = readWholeInt(std::string_view(value).substr(colon + 1));
        return frames && *frames != 0;
    }();
    check(ok, "--slip expects ID:FRAMES (i53:+12) or ID#K:FRAMES (an Auto Cadrell's clip K)");
    o.slip.push_back(std::move(value));
}

void addClip(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    const auto colon = value.find(':');
    const std::string_view kind = std::string_view(value).substr(0, colon);
    const bool takesArg = kind == "motion" || kind == "template";
    const bool ok = oneOf(kind, {"text", "fx", "motion", "composition", "prompt", "template"}) &&
                    (takesArg ? colon != std::string::npos && colon + 1 < value.size() : colon == std::string::npos);
    check(ok, "--add-clip expects text, fx, motion:PATH (the animation: a .json file), composition, prompt or "
              "template:ID[:VARIANT]");
    o.addClip = std::move(value);
}

void conformBeats(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    check(oneOf(value, {"1", "2", "4", "8", "16", "32", "48", "96"}),
          "--conform-beats expects 1, 2, 4, 8, 16, 32, 48 or 96 (beats a clip)");
    o.conformBeats = readLeadingInt(value);
}

void replaceMusic(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(!value.empty() && value[0] != '@', "--replace-music expects FILE[@ITEM]");
    o.replaceMusic = std::move(value);
}

void retime(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(contains(value, "speed=") || contains(value, "duration=") || contains(value, "reverse=") ||
              contains(value, "pitch="),
          "--retime expects speed=P, duration=TC, reverse=on|off and pitch=on|off, separated by commas");
    o.retime.push_back(std::move(value));
}

constexpr std::string_view kMenuRefusal =
    R"(--menu expects header:TRACK (header:V1), item:ID (item:i1), library:NAME (a tile of the library), )"
    R"(library-view, library-sort, library-filter (the library header's popups), viewer-zoom, viewer-menu )"
    R"((the viewer header's), pattern:ITEM:N (a Cadrell item's pattern lane at its clip N), fx-add (the )"
    R"(inspector's Add plugin... of the selected effects region or clips), audio-fx-add[:TARGET] (the )"
    R"(inspector's AUDIO EFFECTS Add effect...: --menu-choose Compressor, "Parametric EQ", )"
    R"("Audio Units>Apple>AUDelay"), palette-menu:NAME (an effect palette's corner menu, NAME afx.TARGET.ID )"
    R"(or nfx.UID: --menu-choose a preset, "Save Preset=NAME", "Delete>NAME", "Reset to Default", )"
    R"("Copy Settings", "Paste Settings"), native-fx-add[:OWNER] (the inspector's VIDEO EFFECTS Add )"
    R"(effect...: --menu-choose "Light>Vignette", "OpenFX>GROUP>NAME"), analyse-beats (Timeline > Analyse )"
    R"(Beats on the selected sounds), cut-at-beats (Clip > Cut at Beats, --menu-choose Downbeats or Beats), )"
    R"(beat-grid (View > Beat Grid, --menu-choose Off, Downbeats or Beats, or Division>4 Beats), )"
    R"(paste-settings (Clip > Paste Settings onto the selected clips), transcribe (Timeline > Transcribe )"
    R"(Audio, --menu-choose LOCALE), input-space (the selected clips' input colour space, --menu-choose Auto )"
    R"(or a space's name), delete-ripples (Timeline > Delete Ripples), cadrell-settings (Clip > Cadrell )"
    R"(Settings...), tag-colour (the colour new tags take, --menu-choose a colour's name; mark-colour: marks )"
    R"(are blue), MENU>ITEM (a menu bar item: Clip>Add Text Clip), bar:MENU (a menu of the menu bar drawn in )"
    R"(the window: bar:Track); header:, item:, library:, library-group:, pattern: or bar: with >SUB: that )"
    R"(menu with its item SUB's submenu shown (header:T1>Track Height))";

bool menuAccepted(std::string_view v) {
    return startsWithAny(v, {"header:", "item:", "library:", "library-group:", "library-timeline:", "lane:", "bar:"}) ||
           oneOf(v, {"library-view", "library-sort", "library-filter", "viewer-zoom", "viewer-menu", "track-blend"}) ||
           startsWithAny(v, {"track-blend:", "pattern:"}) || oneOf(v, {"fx-add", "audio-fx-add"}) ||
           startsWithAny(v, {"audio-fx-add:", "effect-row:", "palette-menu:"}) || v == "native-fx-add" ||
           v.starts_with("native-fx-add:") ||
           oneOf(v, {"analyse-beats", "cut-at-beats", "split-at-marks", "template-font"}) ||
           v.starts_with("template-font:") ||
           oneOf(v, {"beat-grid", "paste-settings", "transcribe", "input-space", "delete-ripples", "cadrell-settings",
                     "movie-settings", "mark-colour", "tag-colour"}) ||
           contains(v, ">");
}

void menu(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(menuAccepted(value), kMenuRefusal);
    o.menu = std::move(value);
}

void palette(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    constexpr std::string_view refusal =
        "--palette expects clip:IDS:I, region:ID:I or item:ID:I (I: the stack entry, 1-based)";
    const auto a = value.find(':');
    const auto b = value.rfind(':');
    check(a != std::string::npos && a < b, refusal);
    const std::string_view v = value;
    PaletteTarget target;
    target.kind = std::string(v.substr(0, a));
    const std::string_view middle = v.substr(a + 1, b - a - 1);
    if (target.kind == "nfx" || target.kind == "afx") {
        check(!middle.empty() && b + 1 < v.size(), "--palette expects nfx:OWNER:UID or afx:TARGET:ID");
        target.ids.emplace_back(middle);
        target.id = std::string(v.substr(b + 1));
    } else {
        target.ids = commaPieces(middle);
        const auto entry = readWholeInt(v.substr(b + 1));
        const bool single = target.kind == "region" || target.kind == "item";
        check(oneOf(target.kind, {"clip", "region", "item"}) && !target.ids.empty() && entry && *entry >= 1 &&
                  (!single || target.ids.size() == 1),
              refusal);
        target.entry = *entry;
    }
    o.palette = std::move(target);
}

void paletteSet(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    const auto eq = value.find('=');
    check(eq != std::string::npos && eq != 0, "--palette-set expects NAME=VALUE");
    o.paletteSet.emplace_back(value.substr(0, eq), value.substr(eq + 1));
}

void paletteDrag(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    const auto eq = value.find('=');
    const auto dots = eq == std::string::npos ? std::string::npos : value.find("..", eq);
    const auto at = value.find('@');
    const bool ok = eq != std::string::npos && eq != 0 && dots != std::string::npos && at != std::string::npos &&
                    at >= dots && readLeadingInt(std::string_view(value).substr(at + 1)) >= 1;
    check(ok, "--palette-drag expects NAME=FROM..TO@N (N steps, at least 1)");
    o.paletteDrag = std::move(value);
}

void browser(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(oneOf(value, {"effects", "transitions", "cadrell", "titles"}),
          "--browser expects effects, transitions, cadrell or titles");
    o.browser = std::move(value);
}

void browserFx(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(value == "video" || value == "audio", "--browser-fx expects video or audio");
    o.browserFx = std::move(value);
}

void nativeFx(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(contains(value, "="), "--native-fx expects ID=EFFECT[,PARAM=V...]");
    o.nativeFx.push_back(std::move(value));
}

void importProject(QuorOptions& o, std::string_view, const Next& next) {
    o.importProject.push_back(nonEmpty(next, "--import-project expects a .cquor file"));
}

void audioFxAdd(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    check(contains(value, ":"), "--audio-fx-add expects TARGET:KIND[/PRESET] (master:limiter/master, T2:eq, i24:compressor)");
    o.audioFx.push_back("add:" + value);
}

void audioFxSet(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    check(contains(value, ":"), "--audio-fx-set expects TARGET:ID:PARAM=VALUE[@SECONDS] (master:a1:ceiling=-2)");
    o.audioFx.push_back("set:" + value);
}

void librarySet(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(contains(value, "=") || value == "timeline-new",
          "--library-set expects KEY=VALUE (group-new=Tokyo) or timeline-new");
    o.librarySet.push_back(std::move(value));
}

void colorPanel(QuorOptions& o, std::string_view, const Next& next) {
    std::vector<std::string> colours = commaPieces(next() + ",");
    for (std::string& colour : colours) {
        if (colour[0] != '#') colour.insert(colour.begin(), '#');
        const bool hex = colour.size() == 7 && std::all_of(colour.begin() + 1, colour.end(), [](char c) {
                             return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                         });
        check(hex, "--color-panel expects #RRGGBB[,#RRGGBB...]: " + colour);
    }
    check(!colours.empty(), "--color-panel expects #RRGGBB[,#RRGGBB...]");
    o.colorPanel.push_back(std::move(colours));
}

void alert(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    for (char& c : value)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    check(value == "remove" || value == "cancel", "--alert expects remove or cancel (the alert's button)");
    o.alert.push_back(std::move(value));
}

// ---- Ordered scripted actions ----

// The refusal of an action whose value must not be empty.
constexpr std::string_view nonEmptyRefusal(ScriptedActionKind kind) {
    switch (kind) {
        case ScriptedActionKind::Keys: return "--keys expects key chords: right,shift+right,cmd+=";
        case ScriptedActionKind::Type: return "--type expects a text";
        case ScriptedActionKind::Generate:
            return "--generate expects an item (i5: an AI Prompt Clip, a still) or library:NAME";
        case ScriptedActionKind::Relink:
            return "--relink expects [NAME=]PATH[;PATH] (a folder, files; NAME: the offline file asked about)";
        case ScriptedActionKind::MotionEditor:
            return "--motion-editor expects open ITEM, select LAYER, set LAYER:CHANNEL=V[,V][@SEC]...";
        case ScriptedActionKind::VideoWindowKeys:
            return "--video-window-keys expects key chords: space,l,k,shift+left";
        case ScriptedActionKind::VideoWindowStill: return "--video-window-still expects a .png file";
        default: return {};
    }
}

template <ScriptedActionKind Kind>
void actionNonEmpty(QuorOptions& o, std::string_view, const Next& next) {
    addAction(o, Kind, nonEmpty(next, nonEmptyRefusal(Kind)));
}

void drag(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(contains(value, ">"), "--drag expects P1>P2[,mods][,hold] (X,Y or V1@31s)");
    addAction(o, ScriptedActionKind::Drag, std::move(value));
}

void drop(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(contains(value, "@"), "--drop expects PATH@P[,mods] (P: X,Y or V1@31s)");
    addAction(o, ScriptedActionKind::Drop, std::move(value));
}

void wait(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    const double seconds = readLeadingDouble(value);
    check(std::isfinite(seconds) && seconds > 0, "--wait expects seconds");
    addAction(o, ScriptedActionKind::Wait, std::move(value));
}

void subtitleSet(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(contains(value, ":") && value[0] != ':',
          "--subtitle-set expects TARGET:KEY[=VALUE] (i7:text=Hello, ST1:burn=on)");
    addAction(o, ScriptedActionKind::SubtitleSet, std::move(value));
}

void transcribe(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(!value.empty() && value[0] != ':', "--transcribe expects ITEM or TRACK[:LOCALE] (i2, A1:it-IT)");
    addAction(o, ScriptedActionKind::Transcribe, std::move(value));
}

template <ScriptedActionKind Kind>
void subtitleFile(QuorOptions& o, std::string_view name, const Next& next) {
    std::string value = next();
    check(!value.empty() && value[0] != '@',
          std::string(name) + " expects FILE.srt or FILE.vtt[@TRACK] (subs.srt@ST1)");
    addAction(o, Kind, std::move(value));
}

void aiKeySet(QuorOptions& o, std::string_view, const Next& next) {
    addAction(o, ScriptedActionKind::AiKey, "set=" + nonEmpty(next, "--ai-key-set expects the Google Gemini API key's text"));
}

void aiKeyRemove(QuorOptions& o, std::string_view, const Next&) {
    addAction(o, ScriptedActionKind::AiKey, "remove");
}

void aiKeyTest(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    check(value == "run" || value == "user",
          "--ai-key-test expects run (this run's own key) or user (the key Settings saved)");
    addAction(o, ScriptedActionKind::AiKey, "test=" + value);
}

// Where a colon is looked for: past the "library:" prefix when the value has it.
std::size_t targetColon(std::string_view value) {
    return value.find(':', value.starts_with("library:") ? 8 : 0);
}

void generateSet(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(contains(value, "=") && targetColon(value) != std::string_view::npos,
          "--generate-set expects TARGET:KEY=VALUE (i5:prompt=TEXT, i5:duration=6)");
    addAction(o, ScriptedActionKind::GenerateSet, std::move(value));
}

bool itemColonFile(std::string_view value, std::size_t colon) {
    return colon != std::string_view::npos && colon != 0 && colon + 1 != value.size();
}

void generateAdopt(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(itemColonFile(value, value.find(':')), "--generate-adopt expects ITEM:FILE (i5:/path/video.mp4)");
    addAction(o, ScriptedActionKind::GenerateAdopt, std::move(value));
}

void generateRequest(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(itemColonFile(value, targetColon(value)), "--generate-request expects ITEM:FILE (i5:/path/request.json)");
    addAction(o, ScriptedActionKind::GenerateRequest, std::move(value));
}

void thenSet(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(contains(value, ":"), "--then-set expects ITEM:CONTROL[=VALUE]");
    addAction(o, ScriptedActionKind::ThenSet, std::move(value));
}

void clipGrade(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(value == "reset" || contains(value, "=") || contains(value, ":reset"),
          "--clip-grade expects [IDS:]FIELD=VALUE[,FIELD=VALUE...] (lift=0.05,gammaR=1.1) or [IDS:]reset");
    addAction(o, ScriptedActionKind::ClipGrade, std::move(value));
}

void beatGrid(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    const auto colon = value.rfind(':');
    const std::string_view division = colon == std::string::npos ? std::string_view(value)
                                                                 : std::string_view(value).substr(colon + 1);
    double parsed = 0;
    check(parseBeatDivision(std::string(division), parsed),
          "--beat-grid expects [IDS:]DIVISION (1/4, 1/2, 1, 2, 4, 8, 16, 32, 48; A3:4, i24:1/2)");
    addAction(o, ScriptedActionKind::BeatGrid, std::move(value));
}

void ofxAllow(QuorOptions& o, std::string_view, const Next& next) {
    addAction(o, ScriptedActionKind::OfxAllow, next());
}

void interchange(QuorOptions& o, std::string_view name, const Next& next) {
    const std::string file = nonEmpty(next, std::string(name) + " expects a file");
    const std::string_view word = name == "--export-timeline" ? "export-fcpxml" : name.substr(2);
    addAction(o, ScriptedActionKind::Interchange, std::string(word) + "=" + file);
    o.interchange = true;
}

// ---- Exports ----

void exportRange(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(oneOf(value, {"all", "selection", "in-out", "clips"}), "--export-range expects all, selection, in-out or clips");
    o.exportRange = std::move(value);
}

void exportAudio(QuorOptions& o, std::string_view, const Next& next) {
    o.exportAudio = onOff(next, "--export-audio expects on or off") == 1;
}

void movieRange(QuorOptions& o, std::string_view, const Next& next) {
    const auto range = secondsRange(next());
    check(range.has_value(), "--movie-range expects START:END seconds");
    o.movieRange = *range;
}

void movieCodec(QuorOptions& o, std::string_view, const Next& next) {
    std::string value = next();
    check(oneOf(value, {"prores", "prores-lt", "prores-4444", "hevc", "h264", "proxy", "wav", "wav-16", "aac"}),
          "--movie-codec expects prores, prores-lt, prores-4444, hevc, h264, proxy, or (Sound only) wav, wav-16 or aac");
    o.movieCodec = std::move(value);
}

void exportScale(QuorOptions& o, std::string_view, const Next& next) {
    std::string reason;
    if (!parseExportScale(next(), o.exportScale, reason)) throw UsageError("--export-scale expects " + reason);
}

void movieFrame(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    check(value == "direct" || value == "copy", "--movie-frame expects direct or copy");
    o.movieFrameDirect = value == "direct";
}

void moviePictures(QuorOptions& o, std::string_view, const Next& next) {
    const std::string value = next();
    check(value == "gpu" || value == "cpu", "--movie-pictures expects gpu or cpu");
    o.moviePicturesGpu = value == "gpu";
}

void noBurnSubtitles(QuorOptions& o, std::string_view, const Next&) {
    o.burnSubtitles = false;
}

void exportPanelScreenshot(QuorOptions& o, std::string_view, const Next& next) {
    o.exportPanelScreenshot = nonEmpty(next, "--export-panel-screenshot expects a file (.png)");
}

using Q = QuorOptions;
using K = ScriptedActionKind;

constexpr Option kOptions[] = {
    // Document, window and run.
    {"--save", setText<&Q::save>},
    {"--template", setText<&Q::templateName>},
    {"--save-template", setText<&Q::saveTemplate>},
    {"--screenshot", setText<&Q::screenshot>},
    {"--dump-frame", setText<&Q::dumpFrame>},
    {"--exit-after-render", setFlag<&Q::exitAfterRender>},
    {"--show-window", setFlag<&Q::showWindow>},
    {"--hide-window", setFlag<&Q::hideWindow>},
    {"--window-size", windowSize},
    {"--visible-frame", visibleFrame},
    {"--video-window", videoWindow},
    {"--mute", setFlag<&Q::mute>},
    {"--volume", volume},
    {"--memory-budget", memoryBudget},
    {"--cache-dir", cacheDir},
    {"--render-wait", setFlag<&Q::renderWait>},
    {"--play", setFlag<&Q::play>},
    {"--exit-after", exitAfter},
    {"--proxy-size", proxySize},
    // Services, plug-ins, stabilization and side windows.
    {"--mcp", mcp},
    {"--auto-beat-grid", autoBeatGrid},
    {"--source-previews", sourcePreviews},
    {"--cloud-request", cloudRequest},
    {"--ofx-inproc", setFlag<&Q::ofxInproc>},
    {"--ofx-timeout", ofxTimeout},
    {"--ofx-child", setFlag<&Q::ofxChild>},
    {"--ofx-scan", setText<&Q::ofxScan>},
    {"--gyro-info", setText<&Q::gyroInfo>},
    {"--stabilize", stabilize},
    {"--person-matte", personMatte},
    {"--install-luts", setText<&Q::installLuts>},
    {"--grant", appendText<&Q::grant>},
    {"--feedback-open", setFlag<&Q::feedbackOpen>},
    {"--feedback-attach", appendText<&Q::feedbackAttach>},
    {"--feedback-send", feedbackSend},
    {"--feedback-screenshot", setText<&Q::feedbackScreenshot>},
    {"--about-screenshot", setText<&Q::aboutScreenshot>},
    {"--welcome-screenshot", setText<&Q::welcomeScreenshot>},
    {"--music-screenshot", setText<&Q::musicScreenshot>},
    {"--settings-screenshot", setText<&Q::settingsScreenshot>},
    // Edits and interface state.
    {"--track-set", trackSet},
    {"--master-set", masterSet},
    {"--cadrell-set", cadrellSet},
    {"--view", view},
    {"--timeline-vzoom", timelineVzoom},
    {"--seek", seek},
    {"--scope", scope},
    {"--select", select},
    {"--slip", slip},
    {"--add-clip", addClip},
    {"--conform-beats", conformBeats},
    {"--replace-music", replaceMusic},
    {"--retime", retime},
    {"--menu", menu},
    {"--menu-choose", appendText<&Q::menuChoose>},
    {"--palette", palette},
    {"--palette-set", paletteSet},
    {"--palette-drag", paletteDrag},
    {"--library-bin", setText<&Q::libraryBin>},
    {"--browser", browser},
    {"--browser-fx", browserFx},
    {"--native-fx", nativeFx},
    {"--import-project", importProject},
    {"--audio-fx-add", audioFxAdd},
    {"--audio-fx-set", audioFxSet},
    {"--library-set", librarySet},
    {"--color-panel", colorPanel},
    {"--alert", alert},
    // Ordered scripted actions.
    {"--keys", actionNonEmpty<K::Keys>},
    {"--drag", drag},
    {"--drop", drop},
    {"--wait", wait},
    {"--type", actionNonEmpty<K::Type>},
    {"--subtitle-set", subtitleSet},
    {"--transcribe", transcribe},
    {"--export-subtitles", subtitleFile<K::ExportSubtitles>},
    {"--import-subtitles", subtitleFile<K::ImportSubtitles>},
    {"--ai-key-set", aiKeySet},
    {"--ai-key-remove", aiKeyRemove},
    {"--ai-key-test", aiKeyTest},
    {"--generate-set", generateSet},
    {"--generate", actionNonEmpty<K::Generate>},
    {"--generate-adopt", generateAdopt},
    {"--generate-request", generateRequest},
    {"--then-set", thenSet},
    {"--clip-grade", clipGrade},
    {"--beat-grid", beatGrid},
    {"--relink", actionNonEmpty<K::Relink>},
    {"--ofx-allow", ofxAllow},
    {"--motion-editor", actionNonEmpty<K::MotionEditor>},
    {"--export-fcpxml", interchange},
    {"--export-timeline", interchange},
    {"--import-fcpxml", interchange},
    {"--export-edl", interchange},
    {"--video-window-keys", actionNonEmpty<K::VideoWindowKeys>},
    {"--video-window-still", actionNonEmpty<K::VideoWindowStill>},
    // Exports.
    {"--export-movie", setText<&Q::exportMovie>},
    {"--export-range", exportRange},
    {"--export-audio", exportAudio},
    {"--export-no-music", setFlag<&Q::exportNoMusic>},
    {"--export-selected", setText<&Q::exportSelected>},
    {"--movie-per-clip", setFlag<&Q::moviePerClip>},
    {"--movie-range", movieRange},
    {"--movie-codec", movieCodec},
    {"--export-scale", exportScale},
    {"--movie-frame", movieFrame},
    {"--movie-hashes", setFlag<&Q::movieHashes>},
    {"--movie-pictures", moviePictures},
    {"--burn-subtitles", setFlag<&Q::burnSubtitles>},
    {"--no-burn-subtitles", noBurnSubtitles},
    {"--export-still", setText<&Q::exportStill>},
    {"--export-panel-screenshot", exportPanelScreenshot},
};

const Option* findOption(std::string_view arg) {
    for (const Option& option : kOptions)
        if (option.name == arg) return &option;
    return nullptr;
}

// The checks that need the whole command line, in this order.
void checkAfterWalk(QuorOptions& o) {
    check(o.menuChoose.empty() || !o.menu.empty(), "--menu-choose needs --menu");
    check(!o.exitAfterSeconds || o.play, "--exit-after needs --play");
    check((o.paletteSet.empty() && o.paletteDrag.empty()) || o.palette,
          "--palette-set and --palette-drag need --palette");
    check(o.templateName.empty() || o.file.empty(), "--template makes a new sequence: no FILE with it");
    finishSnapshotOptions(o.snapshot);
    if (!o.snapshot.dir.empty()) {
        check(o.windowWidth <= 0,
              "--snapshot sizes the window itself (--snapshot-size WxH pixels): no --window-size with it");
        check(!o.file.empty(), "--snapshot needs FILE: the sequence its pictures show");
        const int scale = snapshotScale(o.snapshot);
        o.windowWidth = o.snapshot.width / scale;
        o.windowHeight = o.snapshot.height / scale;
    }
}

}  // namespace

bool QuorOptions::scripted() const {
    return exitAfterRender || !screenshot.empty() || !dumpFrame.empty() || !save.empty() ||
           exitAfterSeconds.has_value() || !exportMovie.empty() || !saveTemplate.empty() || !exportSelected.empty() ||
           interchange || !snapshot.dir.empty();
}

QuorOptions parseArgs(int argc, const char* const* argv, bool& usageOnly) {
    usageOnly = false;
    QuorOptions o;
    int i = 1;
    std::string arg;
    const Next next = [&]() -> std::string {
        if (i + 1 >= argc) throw UsageError(arg + " needs a value");
        ++i;
        return argv[i] ? argv[i] : "";
    };
    for (; i < argc; ++i) {
        arg = argv[i] ? argv[i] : "";
        if (arg == "-h" || arg == "--help") {
            usageOnly = true;
        } else if (const Option* option = findOption(arg)) {
            option->apply(o, option->name, next);
        } else if (readSnapshotOption(arg, next, o.snapshot)) {
        } else if (!arg.empty() && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else if (!o.file.empty()) {
            throw UsageError("one file at a time (" + o.file + ", then " + arg + ")");
        } else {
            o.file = arg;
        }
    }
    checkAfterWalk(o);
    return o;
}

std::string appIdentifier() {
    return "com.pm.cadrell";
}

}  // namespace quor
