// Playback, the clip view, source edits, the viewer and the waveform scope,
// and the texts of the playhead, the selection and the view.

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/viewer/clip_view.h"
#include "quor/viewer/scope_settings.h"
#include "quor/document/timecode.h"
#include "quor/app/window_commands.h"

namespace quor {

const char* const kNoClipInClipView = "no clip in the clip view (skim a library tile, or drag across its range strip)";

bool& audioWhileScrubbing() {
    static bool on = true;
    return on;
}

std::string playheadText(const QuorApp& app) {
    const auto& seq = app.document.live;
    return "playhead " + formatTimecode(app.playhead + seq.startTimecode, seq.rate);
}

std::string clipViewText(const QuorApp& app) {
    const ClipViewState& cv = app.controls.clipView;
    return "clip " + cv.source + " at " + formatTimecode(cv.playhead, app.document.live.rate);
}

std::string positionText(const QuorApp& app, const char* word) {
    const ClipViewState& cv = app.controls.clipView;
    if (cv.shown && !cv.source.empty())
        return "clip " + cv.source + " " + word + " " + formatTimecode(cv.playhead, app.document.live.rate);
    return playheadText(app);
}

std::string selectionText(const QuorApp& app) {
    std::string ids;
    for (const std::string& id : app.timeline.selection) ids += (ids.empty() ? "" : ", ") + id;
    return "selection " + (ids.empty() ? std::string("none") : ids);
}

std::string viewText(const QuorApp& app) { return app.views.describeView ? app.views.describeView() : std::string(); }

bool isPlaying(const QuorApp& app) {
    return (app.services.audioPlaying && app.services.audioPlaying()) || app.controls.clipView.playing ||
           app.play.pending;
}

void startPlay(QuorApp& app, double speed, const std::string& via) {
    if (!app.views.play) return;
    app.views.play(speed, via);
    app.controls.speed = speed;
}

void stopPlay(QuorApp& app, const std::string& via) {
    if (app.services.stopPlayback) app.services.stopPlayback(via);
    app.controls.speed = 0;
    app.controls.clipView.playing = false;
}

std::string backToSequence(QuorApp& app, const std::string& via) {
    ClipViewState& cv = app.controls.clipView;
    if (!cv.shown) return {};
    if (app.clipViewer) {
        app.clipViewer->backToSequence(via);
        return {};
    }
    cv.shown = false;
    dravkit::logMessage("clipview", "back to the sequence (%s): the viewer at the playhead %s", via.c_str(),
                        playheadText(app).c_str());
    return {};
}

std::string switchViewer(QuorApp& app, const std::string& via, const std::string& logVia) {
    ClipViewState& cv = app.controls.clipView;
    if (cv.source.empty()) return kNoClipInClipView;
    if (cv.shown) {
        backToSequence(app, via);
    } else {
        if (isPlaying(app)) stopPlay(app, "the clip view");
        cv.shown = true;
    }
    if (!logVia.empty())
        dravkit::logMessage("source", "the viewer shows %s (%s)",
                            cv.shown ? ("the source " + cv.source).c_str() : "the timeline", logVia.c_str());
    return cv.shown ? "the clip view" : "the sequence view";
}

namespace {

using dravkit::sequence::Json;

Json& settingsObject(QuorApp& app) { return scopeState(app.document.live); }

std::string settingText(QuorApp& app, const char* key) {
    const Json* v = settingsObject(app).find(key);
    return v && v->kind == Json::Kind::String ? v->string() : std::string();
}


const char* measureText(bool before) {
    return before ? "before the output transform" : "after the output transform";
}

std::string waveformOnOff(QuorApp& app, const CommandCall& call) {
    const bool on = settingText(app, "scope") == "waveform";
    const bool want = call.name == "view.scope" ? !on : call.name == "view.scope.on";
    if (want == on) return std::string("Waveform Scope: ") + (on ? "on" : "off") + " already";
    settingsObject(app).set("scope", Json::makeString(want ? "waveform" : "off"));
    if (want) {
        const std::string gain = scopeGainLabel(scopeGainOf(settingsObject(app)));
        dravkit::logMessage("scope", "waveform on: %s, read back %d columns wide, its RGB waveform %s, gain %s (%s)",
                            measureText(settingText(app, "scopeMeasure") == "before"), 480, "over the viewer's corner",
                            gain.c_str(), call.via.c_str());
    } else {
        dravkit::logMessage("scope", "off (%s)", call.via.c_str());
        if (app.views.releaseWaveformReader) {
            const std::string stats = app.views.releaseWaveformReader();
            if (!stats.empty()) dravkit::logMessage("scope", "off: %s", stats.c_str());
        }
    }
    return std::string("Waveform Scope: ") + (want ? "on" : "off");
}

std::string measure(QuorApp& app, const CommandCall& call) {
    const bool before = call.name == "view.scope.before";
    if (before != (settingText(app, "scopeMeasure") == "before"))
        settingsObject(app).set("scopeMeasure", Json::makeString(before ? "before" : "after"));
    dravkit::logMessage("scope", "measures %s (%s)", measureText(before), call.via.c_str());
    return std::string("Waveform Scope: ") + measureText(before);
}

void applyGain(QuorApp& app) {
    if (app.views.setGain)
        app.views.setGain(app.monitorOn && !app.options.mute ? static_cast<float>(app.monitorVolume) : 0.0f);
}

std::string playOn(QuorApp& app, const std::string& via) {
    if (isPlaying(app)) return "playing already: " + positionText(app, "at");
    if (!app.views.play) return notInWindow("the player");
    if (app.controls.clipView.shown && app.views.clipViewFromLibrary)
        app.views.clipViewFromLibrary("Play on the library's selection");
    startPlay(app, 1, via);
    return "play: " + positionText(app, "from");
}

std::string playOff(QuorApp& app, const std::string& via) {
    if (!isPlaying(app)) return "stopped already: " + positionText(app, "at");
    stopPlay(app, via);
    return "stop: " + positionText(app, "at");
}

std::string viewerZoom(QuorApp& app, const CommandCall& call) {
    const std::string value = call.name.substr(std::strlen("viewer.zoom="));
    double zoom = 0;
    if (value != "fit") {
        const bool digits = !value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '.' ||
                                               value[0] == '+' || value[0] == '-');
        zoom = leadingReal(value) / 100;
        if (!digits || !(zoom > 0)) return "viewer.zoom expects fit or a percentage";
    }
    if (!app.views.viewerZoom) return notInWindow("the viewer");
    const ClipViewState& cv = app.controls.clipView;
    return app.views.viewerZoom(cv.shown && !cv.source.empty() ? 1 : 0, zoom, -1, -1, call.via);
}

std::string quality(QuorApp& app, const CommandCall& call) {
    const std::string value = call.name.substr(std::strlen("viewer.quality="));
    const int level = value == "full" ? 0 : value == "half" ? 1 : value == "quarter" ? 2 : -1;
    if (level < 0) return "viewer.quality expects full, half or quarter";
    if (!app.views.setPreviewQuality) return notInWindow("the viewer");
    return app.views.setPreviewQuality(level, call.via);
}

std::string audioSkim(const std::string& via) {
    bool& on = audioWhileScrubbing();
    on = !on;
    dravkit::logMessage("scrub",
                        "Audio While Scrubbing %s (%s; the library's skim, the ruler's scrub, the clip view's bar%s)",
                        on ? "on" : "off", via.c_str(), "");
    return std::string("Audio While Scrubbing ") + (on ? "on" : "off");
}

}  // namespace

std::optional<std::string> scopeCommand(QuorApp& app, const CommandCall& call) {
    const std::string& n = call.name;
    if (n == "view.scope" || n == "view.scope.on" || n == "view.scope.off") return waveformOnOff(app, call);
    if (app.views.extraScopeCommand)
        if (std::optional<std::string> text = app.views.extraScopeCommand(n, call.via)) return text;
    if (n == "view.scope.before" || n == "view.scope.after") return measure(app, call);
    if (n == "view.scope.gain") return scopeGainTo(app, call.value, call.via);
    if (n == "view.scope.gain.up" || n == "view.scope.gain.down")
        return scopeGainTo(app, stepScopeGain(scopeGainOf(settingsObject(app)), n == "view.scope.gain.up" ? 1 : -1),
                           call.via);
    if (n == "view.scope.gain.reset") return scopeGainTo(app, 1, call.via);
    return std::nullopt;
}

std::optional<std::string> sourceEditCommand(QuorApp& app, const CommandCall& call) {
    static const char* const kEdits[] = {"edit.before",      "edit.cover", "edit.swap", "edit.ontop",
                                         "edit.ripplecover", "edit.fit",   "edit.end"};
    for (int kind = 0; kind < 7; ++kind)
        if (call.name == kEdits[kind])
            return app.views.sourceEdit ? app.views.sourceEdit(kind, call.via) : notInWindow("the clip view");
    struct Point {
        const char* name;
        bool in, clear;
    };
    static const Point kPoints[] = {{"point.in", true, false},
                                    {"point.out", false, false},
                                    {"point.clearIn", true, true},
                                    {"point.clearOut", false, true}};
    for (const Point& p : kPoints)
        if (call.name == p.name)
            return app.views.clipViewMark ? app.views.clipViewMark(p.in, p.clear, call.via)
                                          : notInWindow("the clip view");
    if (call.name == "point.clear") {
        if (!app.views.clipViewMark) return notInWindow("the clip view");
        app.views.clipViewMark(true, true, call.via);
        return app.views.clipViewMark(false, true, call.via);
    }
    if (call.name == "view.clip") return switchViewer(app, call.via, "");
    return std::nullopt;
}

std::optional<std::string> viewerCommand(QuorApp& app, const CommandCall& call) {
    const std::string& n = call.name;
    if (startsWith(n, "viewer.zoom=")) return viewerZoom(app, call);
    if (n == "viewer.still") {
        if (app.exporter)
            return std::string("a movie or a still is being exported already");
        const std::string refused = app.filePanel(12, "");
        return refused.empty() ? std::string("Export Still Frame...") : refused;
    }
    if (startsWith(n, "viewer.quality=")) return quality(app, call);
    if (n == "view.videowindow" || startsWith(n, "view.videowindow=")) return app.videoWindowCommand(n, call.via);
    if (n == "view.audioskim") return audioSkim(call.via);
    if (n == "play.on") return playOn(app, call.via);
    if (n == "play.off") return playOff(app, call.via);
    if (n == "sound.on" || n == "sound.off") {
        app.monitorOn = n == "sound.on";
        applyGain(app);
        return std::string(app.monitorOn ? "sound on" : "sound off");
    }
    if (n == "volume") {
        app.monitorVolume = std::clamp(call.value, 0.0, 1.0);
        applyGain(app);
        return dravkit::formatString("monitor volume %.0f%%", app.monitorVolume * 100);
    }
    return std::nullopt;
}

}  // namespace quor
