// The command line's steps, applied to the window's document once, in one
// frame and in a fixed order by kind; a refused step is logged, fails the
// run, and the next step still runs.
#include <algorithm>
#include <cmath>
#include <set>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/document/project_file.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr double kFrameLimit = 9007199254740992.0;  // 2^53

double fpsOf(const ds::Rate& rate) { return rate.den > 0 ? double(rate.num) / double(rate.den) : 25.0; }

bool startsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

}  // namespace

bool QuorApp::failStep(const std::string& line) {
    dravkit::logError("%s", line.c_str());
    progress.errorFlag = true;
    return false;
}

bool QuorApp::missingCallee(const char* option, const std::string& value) {
    return failStep(std::string(option) + (value.empty() ? "" : " " + value) + ": " + kNotInThisBuild);
}

void QuorApp::applyScriptedSteps() {
    const QuorOptions& o = options;
    ScriptedCallees& c = scriptedCallees;
    const double fps = fpsOf(document.live.rate);

    // 1, 2. LUTs and access grants.
    if (!o.installLuts.empty()) {
        std::string reason;
        if (!c.installLuts) missingCallee("--install-luts", o.installLuts);
        else if (!c.installLuts(absolutePathOf(o.installLuts), "--install-luts", reason))
            failStep("--install-luts " + o.installLuts + ": " + reason);
    }
    if (!o.grant.empty()) {
        std::vector<std::string> paths;
        for (const std::string& p : o.grant) paths.push_back(absolutePathOf(p));
        if (c.giveGrants) c.giveGrants(paths, "--grant");
        else missingCallee("--grant", o.grant.front());
    }

    // 3. Proxies always follow the timeline's frame.
    if (o.proxySize != 0)
        dravkit::logMessage("render",
                            "--proxy-size %d: ignored, the proxies at the timeline's %dx%d (each source fitted in it, "
                            "never larger than its own)",
                            o.proxySize, document.live.width, document.live.height);

    // 4. Projects imported into this one.
    for (const std::string& file : o.importProject) {
        const std::string text = importProject(file, "--import-project");
        dravkit::logMessage("import", "--import-project %s: %s", file.c_str(), text.c_str());
        if (startsWith(text, "not imported") || text == "cannot be read") progress.errorFlag = true;
    }

    // 5. Library settings and timelines.
    for (const std::string& v : o.librarySet) librarySetStep(v);

    // 6-11. Item, effect, track, master, audio-effect and stabilization setters.
    for (const std::string& v : o.cadrellSet)
        if (!applyItemSet(v, "--cadrell-set")) progress.errorFlag = true;
    for (const std::string& v : o.nativeFx)
        if (!c.nativeFx) missingCallee("--native-fx", v);
        else if (!c.nativeFx(v)) progress.errorFlag = true;
    for (const std::string& v : o.trackSet)
        if (!applyTrackSet(v)) progress.errorFlag = true;
    for (const std::string& v : o.masterSet)
        if (!applyMasterSet(v)) progress.errorFlag = true;
    for (const std::string& v : o.audioFx) {
        const bool add = startsWith(v, "add:");
        const std::string value = v.size() >= 4 ? v.substr(4) : std::string();
        if (!c.audioFx) missingCallee(add ? "--audio-fx-add" : "--audio-fx-set", value);
        else if (!c.audioFx(value, add)) progress.errorFlag = true;
    }
    for (const std::string& v : o.stabilize)
        if (!c.stabilize) missingCallee("--stabilize", v);
        else if (!c.stabilize(v)) progress.errorFlag = true;

    // 12-15. View, tracks' height, playhead and scope.
    if (o.view) {
        // A timeline not yet laid out (no width) keeps its view.
        timeline.showFrames(o.view->start * fps, o.view->end * fps);
        dravkit::logMessage("view", "--view %.3f-%.3f s", o.view->start, o.view->end);
    }
    if (o.timelineVzoom) {
        const std::string text = command("vzoom.set", "--timeline-vzoom", *o.timelineVzoom);
        dravkit::logMessage("zoom", "--timeline-vzoom %.2f: %s", *o.timelineVzoom, text.c_str());
    }
    if (o.seek) {
        const double frame = std::clamp(*o.seek * fps, 0.0, kFrameLimit);
        setPlayhead(static_cast<std::int64_t>(std::nearbyint(frame)));
        dravkit::logMessage("seek", "--seek %.3f s: frame %lld", *o.seek, static_cast<long long>(playhead));
    }
    if (!o.scope.empty()) scopeStep(o.scope);

    // 16. Selection and the destination track.
    if (!o.select.empty()) selectStep(o.select);

    // 17, 18. Person mattes and retimes.
    if (c.personMatte) c.personMatte();
    else if (!o.personMatte.empty()) missingCallee("--person-matte", o.personMatte.front());
    for (const std::string& v : o.retime)
        if (!c.retime) missingCallee("--retime", v);
        else if (!c.retime(v)) progress.errorFlag = true;

    // 19, 20. Beats and music.
    if (o.conformBeats >= 1) {
        const std::string text = command("conform.beats=" + std::to_string(o.conformBeats), "--conform-beats");
        dravkit::logMessage("menu", "Clip > Conform to Beat Track > %d (--conform-beats): %s", o.conformBeats,
                            text.c_str());
        if (!startsWith(text, "Conform to Beat Track: ")) progress.errorFlag = true;
    }
    if (!o.replaceMusic.empty()) {
        const std::string text = command("music.replace=" + o.replaceMusic, "--replace-music");
        dravkit::logMessage("menu", "Clip > Replace Music... (--replace-music %s): %s", o.replaceMusic.c_str(),
                            text.c_str());
        const bool pending = c.replaceMusicPending && c.replaceMusicPending();
        if (!startsWith(text, "Replace Music: ") || !pending) progress.errorFlag = true;
    }

    // 21-23. Browsers and the library's bin.
    if (c.browserFx) c.browserFx();
    else if (!o.browserFx.empty()) missingCallee("--browser-fx", o.browserFx);
    if (!o.browser.empty()) {
        static const char* const segments[] = {"effects", "transitions", "cadrell", "titles"};
        for (int i = 0; i < 4; ++i)
            if (o.browser == segments[i]) {
                if (c.showBrowser) c.showBrowser(i + 1, "--browser");
                else missingCallee("--browser", o.browser);
            }
    }
    if (!o.libraryBin.empty()) {
        if (c.showLibraryBin) c.showLibraryBin(o.libraryBin);
        else missingCallee("--library-bin", o.libraryBin);
        dravkit::logMessage("library", "bin %s (--library-bin)", o.libraryBin.c_str());
    }

    // 24, 25. Slips and an added clip.
    for (const std::string& v : o.slip) {
        if (!c.slip) {
            missingCallee("--slip", v);
            continue;
        }
        const std::string text = c.slip(v);
        dravkit::logMessage("edit", "--slip %s: %s", v.c_str(), text.c_str());
        if (!startsWith(text, "Slip Clip ")) progress.errorFlag = true;
    }
    if (!o.addClip.empty()) addClipStep(o.addClip);

    // 26. The menu, last.
    scriptedMenuStep();
}

void QuorApp::librarySetStep(const std::string& v) {
    std::string text;
    bool done = false;
    if (v == "timeline-new") {
        text = newTimeline("--library-set");
        done = true;
    } else if (startsWith(v, "timeline-open=")) {
        const std::string name = v.substr(14);
        const std::string id = timelineIdOf(name);
        text = switchTimeline(name, "--library-set");
        // Done only when the window shows that timeline now: the switch may
        // refuse one that another window has open.
        done = !id.empty() && document.openId == id;
    } else if (startsWith(v, "timeline-rename=")) {
        const std::string rest = v.substr(16);
        const std::size_t colon = rest.rfind(':');
        if (colon != std::string::npos && !timelineIdOf(rest.substr(0, colon)).empty()) {
            text = renameTimeline(rest.substr(0, colon), rest.substr(colon + 1), "--library-set");
            done = true;
        } else {
            text = "expects NAME:NEW";
        }
    } else if (!scriptedCallees.librarySet) {
        missingCallee("--library-set", v);
        return;
    } else {
        done = scriptedCallees.librarySet(v, text);
    }
    if (done) dravkit::logMessage("library", "%s (--library-set %s)", text.c_str(), v.c_str());
    else failStep("--library-set " + v + ": " + text);
}

void QuorApp::scopeStep(const std::string& scope) {
    std::size_t comma = scope.find(',');
    command(scope.substr(0, comma) == "waveform" ? "view.scope.on" : "view.scope.off", "--scope");
    while (comma != std::string::npos) {
        const std::size_t next = scope.find(',', comma + 1);
        const std::string piece = scope.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
        if (piece == "before" || piece == "after") {
            command("view.scope." + piece, "--scope");
        } else if (piece.size() >= 5 && startsWith(piece, "gain=")) {
            char* end = nullptr;
            const double gain = std::strtod(piece.c_str() + 5, &end);
            command("view.scope.gain", "--scope", std::isfinite(gain) ? gain : 0);
        }
        comma = next;
    }
}

void QuorApp::selectStep(const std::vector<std::string>& ids) {
    std::set<std::string> found;
    for (const std::string& id : ids) {
        if (document.live.findItem(id)) found.insert(id);
        else failStep("--select: no item " + id);
    }
    const std::string& first = ids.front();
    std::string list;
    for (const std::string& id : found) list += (list.empty() ? "" : ", ") + id;
    timeline.setSelection(found, first);
    std::string trackText = "none";
    if (const ds::Track* track = document.live.trackOfItem(first)) {
        timeline.currentTrack = track->id;
        trackText = document.live.trackLabel(*track);
    }
    dravkit::logMessage("select", "%s (--select; the track %s selected: the destination)", list.c_str(),
                        trackText.c_str());
}

void QuorApp::addClipStep(const std::string& v) {
    const std::string via = "--add-clip " + v;
    const std::string text = addClipBySpec(v, via);
    const char* menu = startsWith(v, "text")          ? "Add Text"
                       : startsWith(v, "fx")          ? "Add FX"
                       : startsWith(v, "prompt")      ? "Add AI Prompt"
                       : startsWith(v, "composition") ? "New Motion Graphics"
                       : startsWith(v, "template:")   ? "Add Title"
                                                      : "Add Motion Graphics";
    dravkit::logMessage("menu", "Clip > %s Clip (%s): %s", menu, via.c_str(), text.c_str());
    const bool failed = startsWith(v, "template:")
                            ? startsWith(text, "Add Title: ") || text.find(kNotInThisBuild) != std::string::npos ||
                                  text.find("in this build") != std::string::npos
                            : !(startsWith(text, "region ") || startsWith(text, "Text Clip ") ||
                                startsWith(text, "Motion Graphics Clip ") || startsWith(text, "AI Prompt Clip "));
    if (failed) progress.errorFlag = true;
}

}  // namespace quor
