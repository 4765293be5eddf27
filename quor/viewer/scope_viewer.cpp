#include "quor/viewer/scope_viewer.h"

#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "cq/color/space.h"
#include "cq/gpu/viewer_pass.h"
#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"
#include "quor/app/tool_window_owners.h"
#include "quor/compositor/outputs.h"
#include "quor/document/timecode.h"
#include "quor/effects/readback_ring.h"
#include "quor/viewer/scope_settings.h"

namespace quor {

namespace {

using dravkit::sequence::Json;
using dravkit::ui::Rect;

constexpr int kScopeCopyWidth = 960;

std::string statsSuffix(const VideoScope* scope) {
    const std::string stats = scope ? scope->describeStats() : std::string();
    return stats.empty() ? std::string() : ": " + stats;
}

std::string rectText(const Rect& r) { return dravkit::formatString("at %.0f,%.0f %.0fx%.0f", r.x, r.y, r.w, r.h); }

cq::color::Space spaceOf(const std::string& key) {
    cq::color::Space space{};
    return cq::color::findSpace(key, space) ? space : cq::color::Space{};
}

}  // namespace

ScopePicture scopePictureOf(const CompositorOutputs* outputs) {
    ScopePicture picture;
    if (!outputs || !outputs->viewerPass || outputs->scopesTarget < 0 ||
        outputs->scopesTarget >= std::int32_t(outputs->viewerPass->targets.size()))
        return picture;
    const auto& t = outputs->viewerPass->targets[std::size_t(outputs->scopesTarget)];
    if (t.texture > 0 && t.width > 0 && t.height > 0) picture = {t.texture, t.width, t.height};
    return picture;
}

ViewerScopes::ViewerScopes(QuorApp& app, NVGcontext* vg) : app_(app), vg_(vg) {
    for (Palette& p : palettes_) resetPaletteInput(p);
}

ViewerScopes::~ViewerScopes() = default;

Json& ViewerScopes::state() const { return scopeState(app_.document.live); }

bool ViewerScopes::on(int kind) const { return kind == 0 ? scopeOn(state()) : extraScopeOn(state(), kind); }

bool ViewerScopes::active(int kind) const { return on(kind) || shownKind_ == kind; }

// A scripted run still has its screenshot or its frame dump to take: the scopes in it must be current.
bool ViewerScopes::shotPending() const {
    return (!app_.options.screenshot.empty() && !app_.progress.pictureTaken) ||
           (!app_.options.dumpFrame.empty() && app_.progress.dumpState < 2);
}

void ViewerScopes::make(int kind) {
    if (!scopes_[kind]) scopes_[kind] = std::make_unique<VideoScope>(vg_, kind);
}

void ViewerScopes::letGo(int kind) {
    scopes_[kind].reset();
    descriptions_[kind] = Description{};
}

// --- each frame ----------------------------------------------------------------

void ViewerScopes::updateCapture(CompositorOutputs* outputs, double now) {
    frameTime_ = now;
    if (palettesOffered) hosted_ = palettesOffered();
    const Json& st = state();
    // The measured side or the gain changed: the next result is described anew.
    const bool before = scopeMeasuresBefore(st);
    if (lastBefore_ >= 0 && int(before) != lastBefore_) {
        captureAtOnce_ = true;
        descriptions_[0] = Description{};
    }
    lastBefore_ = before;
    if (scopeGainOf(st) != lastGain_) descriptions_[0] = Description{};
    lastGain_ = scopeGainOf(st);

    bool anyExtra = false, due = captureAtOnce_ || shotPending();
    for (int kind = 1; kind <= 3; ++kind) {
        if (active(kind)) {
            make(kind);
            anyExtra = true;
            due = due || scopes_[kind]->captureDue(now);
        } else if (scopes_[kind]) {
            letGo(kind);
            if (palettes_[kind].ring) palettes_[kind].ring->release();
        }
    }
    const cq::color::Space working = spaceOf(app_.document.live.workingSpace);
    const cq::color::Space output = spaceOf(app_.document.live.outputSpace);
    if (active(0)) {
        make(0);
        due = due || scopes_[0]->captureDue(now);
    } else {
        if (scopes_[0]) {
            dravkit::logMessage("scope", "waveform let go (the open timeline's scope is off)%s",
                                statsSuffix(scopes_[0].get()).c_str());
            letGo(0);
        }
        if (!anyExtra) {
            if (outputs) outputs->setScopes(0, kScopeCopyWidth, false, working, output);
            return;
        }
    }
    if (outputs) outputs->setScopes(before ? 2 : 1, kScopeCopyWidth, due, working, output);
}

void ViewerScopes::feed(int kind, const ScopePicture& frame, bool immediate) {
    VideoScope* s = scopes_[kind].get();
    if (!s) return;
    s->setGain(scopeGainOf(state()));
    s->capture(frame.texture, frame.width, frame.height, frameTime_, immediate);
}

void ViewerScopes::drawOver(dravkit::ui::Ui& ui, const Rect& picture, const ScopePicture& frame, bool freshPicture) {
    const bool immediate = frame.texture != 0 && (captureAtOnce_ || shotPending());
    visible_ = picture;
    for (int kind = 1; kind <= 3; ++kind) {
        if (!active(kind) || !scopes_[kind]) continue;
        feed(kind, frame, immediate);
        if (!on(kind)) continue;  // shown for a drag: drawn beside the picture
        if (!hosted_) overViewer(ui, kind, picture);
        describe(kind, freshPicture);
    }
    if (on(0)) {
        make(0);
        feed(0, frame, immediate);
        if (!hosted_) overViewer(ui, 0, picture);
        describe(0, freshPicture);
    } else if (shownKind_ == 0) {
        feed(0, frame, immediate);
    }
    if (immediate) captureAtOnce_ = false;
}

void ViewerScopes::overViewer(dravkit::ui::Ui& ui, int kind, const Rect& picture) {
    const int corner = scopeCornerOf(state(), kind);
    int moved = corner;
    ScopeAction action;
    if (ui.input && scopes_[kind]->handleOverlayInput(*ui.input, picture, moved, action)) {
        if (act(kind, action) || !scopes_[kind]) return;
        if (moved != corner) {
            state().set(std::string(scopeStateKey(kind)) + "Corner", Json::makeInt(moved));
            dravkit::logMessage("scope", "%s moved to the viewer's %s corner", kind == 0 ? "waveform" : scopeKindName(kind),
                                scopeCornerName(moved));
        }
    }
    scopes_[kind]->drawOver(ui, picture, moved, scopeMarksOf(app_.document.live));
}

bool ViewerScopes::act(int kind, const ScopeAction& a) {
    if (a.close) {
        app_.command(kind == 0 ? "view.scope.off" : std::string(scopeCommandName(kind)) + ".off", "its close button");
        return true;
    }
    if (a.toggleSignal)
        app_.command(scopeMeasuresBefore(state()) ? "view.scope.after" : "view.scope.before", "its signal's button");
    if (a.resetGain)
        app_.command("view.scope.gain.reset", "a click on its gain");
    else if (a.steps != 0)
        app_.command("view.scope.gain", a.byWheel ? "the wheel over it" : a.steps > 0 ? "its + button" : "its - button",
                     stepScopeGain(scopeGainOf(state()), a.steps));
    return false;
}

std::string ViewerScopes::placement(int kind) const {
    const Palette& p = palettes_[kind];
    if (hosted_)
        return p.drawn ? dravkit::formatString("in its palette, its body %.0fx%.0f pt", p.width, p.height)
                       : std::string("its palette not open");
    const int corner = scopeCornerOf(state(), kind);
    return dravkit::formatString("over the viewer's %s corner ", scopeCornerName(corner)) +
           rectText(scopeRect(visible_, corner, kind));
}

void ViewerScopes::describe(int kind, bool freshPicture) {
    Description& d = descriptions_[kind];
    VideoScope* s = scopes_[kind].get();
    if (!s || d.done) return;
    if (d.target < 0) {
        if (freshPicture) d.target = s->resultsApplied() + 2;
        return;
    }
    if (s->resultsApplied() < d.target) return;
    d.done = true;
    const ScopeSummary sum = s->summary();
    const dravkit::sequence::Sequence& t = app_.document.live;
    const std::string timecode = formatTimecode(app_.playhead + t.startTimecode, t.rate);
    const std::string gain = scopeGainLabel(sum.stats.gain);
    const bool before = scopeMeasuresBefore(t.state);
    if (kind == 0) {
        std::string where = placement(0);
        if (hosted_ && palettes_[0].drawn) where += dravkit::formatString(" at scale %.1f", palettes_[0].scale);
        dravkit::logMessage(
            "scope",
            "waveform at %s, %s; read back %dx%d: mean level R %.1f %% G %.1f %% B %.1f %%, over 75 %%: R %.2f%% G "
            "%.2f%% B %.2f%%; gain %s: the plot %.1f %% lit, %.1f %% of that white, its mean light %.2f; histograms "
            "#%016llx; %s (its title bar %.0f high: %s)",
            timecode.c_str(), describeScopeSignal(t, before).c_str(), sum.stats.width, sum.stats.height,
            sum.stats.meanRed, sum.stats.meanGreen, sum.stats.meanBlue, sum.stats.overRed * 100,
            sum.stats.overGreen * 100, sum.stats.overBlue * 100, gain.c_str(), sum.stats.lit * 100,
            sum.stats.white * 100, sum.stats.meanLight, static_cast<unsigned long long>(sum.fingerprint),
            where.c_str(), 18.0, s->describeControls().c_str());
        return;
    }
    const std::string chroma =
        kind == kVectorscope ? dravkit::formatString("; the samples' mean chroma %.3f, the hue of their mean %.0f degrees",
                                                     sum.stats.meanChroma, sum.stats.meanHue)
                             : std::string();
    dravkit::logMessage("scope",
                        "%s at %s, %s the output transform; read back %dx%d: mean level R %.1f %% G %.1f %% B %.1f "
                        "%%%s; gain %s: the plot %.1f %% lit, its counts #%016llx; %s (%s)",
                        scopeKindName(kind), timecode.c_str(), before ? "before" : "after", sum.stats.width,
                        sum.stats.height, sum.stats.meanRed, sum.stats.meanGreen, sum.stats.meanBlue, chroma.c_str(),
                        gain.c_str(), sum.stats.lit * 100, static_cast<unsigned long long>(sum.fingerprint),
                        placement(kind).c_str(), s->describeControls().c_str());
}

// --- shown while a colour control is dragged -------------------------------------

void ViewerScopes::showWhileDragging(const std::string& label, const std::string& key) {
    if (shownKind_ >= 0) return;
    const int kind = scopeKindForControl(key.empty() ? label : key);
    if (on(kind)) return;
    shownKind_ = kind;
    shownLabel_ = label;
    shownLogged_ = false;
}

void ViewerScopes::drawWhileDragging(dravkit::ui::Ui& ui, const Rect& library, const Rect& viewer) {
    if (shownKind_ < 0) return;
    const bool dragging = (ui.activeId != 0 && ui.input && ui.input->leftDown) || stillDragging_;
    stillDragging_ = false;
    const int kind = shownKind_;
    const char* name = scopeKindName(kind);
    if (on(kind)) {
        dravkit::logMessage("scope", "%s turned on while shown temporarily (%s): it stays", name, shownLabel_.c_str());
        shownKind_ = -1;
        return;
    }
    if (!dragging) {
        dravkit::logMessage("scope", "%s hidden when the drag ended (%s, shown temporarily)%s", name,
                            shownLabel_.c_str(), statsSuffix(scopes_[kind].get()).c_str());
        shownKind_ = -1;
        if (kind == 0) letGo(0);
        return;
    }
    VideoScope* s = scopes_[kind].get();
    if (!s) return;
    const Rect& p = visible_;
    const struct {
        Rect region;
        int corner;
        const char* text;
    } regions[] = {
        {library, 1, "the library column"},
        {{viewer.x, viewer.y, p.x - viewer.x, viewer.h}, 1, "the viewer's band left of the picture"},
        {{p.right(), viewer.y, viewer.right() - p.right(), viewer.h}, 0, "the viewer's band right of the picture"},
        {{viewer.x, viewer.y, viewer.w, p.y - viewer.y}, 1, "the viewer's band over the picture"},
        {{viewer.x, p.bottom(), viewer.w, viewer.bottom() - p.bottom()}, 2, "the viewer's band under the picture"},
    };
    for (const auto& r : regions) {
        if (r.region.w < 120 || r.region.h < 80) continue;
        const Rect place = scopeRect(r.region, r.corner, kind);
        if (place.x < r.region.x || place.y < r.region.y || place.right() > r.region.right() ||
            place.bottom() > r.region.bottom())
            continue;
        if (ui.vg) dravkit::ui::fillRoundedRect(ui.vg, place.x, place.y, place.w, place.h, 6, nvgRGBA(10, 10, 12, 255));
        s->drawOver(ui, r.region, r.corner, scopeMarksOf(app_.document.live));
        if (!shownLogged_)
            dravkit::logMessage("scope",
                                "%s shown temporarily (%s dragged, the %s off): over %s %s, the picture untouched; "
                                "hidden when the drag ends",
                                name, shownLabel_.c_str(), name, r.text, rectText(place).c_str());
        shownLogged_ = true;
        return;
    }
    if (!shownLogged_)
        dravkit::logMessage("scope",
                            "%s not shown temporarily (%s dragged): no room beside the picture (the library hidden, "
                            "no band)",
                            name, shownLabel_.c_str());
    shownLogged_ = true;
}

// --- commands ----------------------------------------------------------------------

std::optional<std::string> ViewerScopes::command(const std::string& name, const std::string& via) {
    for (int kind = 1; kind <= 3; ++kind) {
        const std::string base = scopeCommandName(kind);
        if (name != base && name != base + ".on" && name != base + ".off") continue;
        const bool current = on(kind);
        const bool wanted = name == base ? !current : name == base + ".on";
        const std::string title = scopeKindName(kind);
        if (wanted == current) return title + (current ? ": on already" : ": off already");
        state().set(scopeStateKey(kind), Json::makeString(wanted ? "on" : "off"));
        if (wanted) {
            const std::string where =
                hosted_ ? std::string("in a palette of its own")
                        : std::string("over the viewer's ") + scopeCornerName(scopeCornerOf(state(), kind)) + " corner";
            dravkit::logMessage("scope", "%s on (%s): read back %d columns wide, %s; %s", title.c_str(), via.c_str(),
                                480,
                                scopeMeasuresBefore(state()) ? "before the output transform"
                                                             : "after the output transform",
                                where.c_str());
            descriptions_[kind] = Description{};
        } else {
            if (scopes_[kind]) {
                const std::string stats = scopes_[kind]->describeStats();
                if (!stats.empty()) dravkit::logMessage("scope", "%s off: %s", title.c_str(), stats.c_str());
                letGo(kind);
            }
            dravkit::logMessage("scope", "%s off (%s)", title.c_str(), via.c_str());
        }
        return title + (wanted ? ": on" : ": off");
    }
    return std::nullopt;
}

std::string ViewerScopes::releaseWaveform() {
    const std::string stats = scopes_[0] ? scopes_[0]->describeStats() : std::string();
    if (shownKind_ != 0) letGo(0);
    descriptions_[0] = Description{};
    return stats;
}

std::string ViewerScopes::palettesText() const {
    std::string text;
    for (int kind = 0; kind <= 3; ++kind) {
        if (!on(kind)) continue;
        if (!text.empty()) text += ", ";
        text += std::string(scopeKindName(kind)) + " " + placement(kind);
    }
    return text;
}

// --- palettes ------------------------------------------------------------------------

void ViewerScopes::resetPaletteInput(Palette& p) {
    p.input = dravkit::ui::Input{};
    p.input.pointerX = p.input.pointerY = -1;
}

bool ViewerScopes::paletteWanted(int kind) const { return kind >= 0 && kind <= 3 && hosted_ && on(kind); }

void ViewerScopes::paletteChanged(int kind, bool open, float width, float height, float scale) {
    if (kind < 0 || kind > 3) return;
    Palette& p = palettes_[kind];
    const bool drawn = open && width >= 1 && height >= 1;
    p.width = width;
    p.height = height;
    p.scale = scale > 0 ? scale : 1;
    if (!drawn) {
        if (p.ring) p.ring->release();
        resetPaletteInput(p);
    }
    if (drawn == p.drawn) return;
    p.drawn = drawn;
    if (kind == 0) {
        dravkit::logMessage("scope", "%s",
                            drawn ? dravkit::formatString("palette open: the waveform drawn into it after each frame, "
                                                          "its body %.0fx%.0f pt at scale %.1f (%ldx%ld px)",
                                                          width, height, p.scale, std::lround(width * p.scale),
                                                          std::lround(height * p.scale))
                                        .c_str()
                                  : "palette closed");
        return;
    }
    dravkit::logMessage("scope", "%s's palette %s", scopeKindName(kind),
                        drawn ? dravkit::formatString("open, its body %.0fx%.0f pt at scale %.1f", width, height,
                                                      p.scale)
                                    .c_str()
                              : "closed");
}

void ViewerScopes::paletteInput(int kind, int event, float x, float y, float wheel) {
    if (kind < 0 || kind > 3) return;
    dravkit::ui::Input& in = palettes_[kind].input;
    in.pointerX = event == 4 ? -1 : x;
    in.pointerY = event == 4 ? -1 : y;
    if (event == 1) {
        in.leftDown = in.leftPressed = true;
        in.pressX = x;
        in.pressY = y;
    } else if (event == 2) {
        in.leftDown = false;
        in.leftReleased = true;
    } else if (event == 3) {
        in.wheelY += wheel;
    } else if (event == 4) {
        in.leftDown = false;
    }
}

void ViewerScopes::drawPalettes() {
    if (!hosted_) return;
    for (int kind = 0; kind <= 3; ++kind) {
        Palette& p = palettes_[kind];
        if (!p.drawn || !scopes_[kind] || !on(kind)) continue;
        if (!p.ring) p.ring = std::make_unique<ReadbackRing>();
        if (!p.ring->begin(int(std::lround(p.width * p.scale)), int(std::lround(p.height * p.scale)))) continue;
        ScopeAction action;
        if (scopes_[kind]->handlePaletteInput(p.input, action)) act(kind, action);
        if (scopes_[kind] && on(kind) && vg_) {
            dravkit::ui::Ui ui;
            ui.beginPanel(vg_, &p.input, frameTime_);
            nvgBeginFrame(vg_, p.width, p.height, p.scale);
            // Frame buffers are drawn bottom row first.
            nvgTranslate(vg_, 0, p.height);
            nvgScale(vg_, 1, -1);
            scopes_[kind]->drawInPalette(ui, {0, 0, p.width, p.height}, scopeMarksOf(app_.document.live));
            nvgEndFrame(vg_);
            ui.endPanel();
        }
        p.ring->submit();
        p.input.beginFrame();
    }
}

bool ViewerScopes::paletteSurface(int kind, ToolPicture& picture) const {
    if (kind < 0 || kind > 3) return false;
    const Palette& p = palettes_[kind];
    if (!p.drawn || !p.ring) return false;
    int w = 0, h = 0;
    const std::int32_t texture = p.ring->latest(w, h);
    if (!texture) return false;
    picture = {texture, w, h};
    return true;
}

void ViewerScopes::closePalette(int kind, const std::string& why) {
    if (kind < 0 || kind > 3 || !on(kind)) return;
    app_.command(kind == 0 ? "view.scope.off" : std::string(scopeCommandName(kind)) + ".off", why);
}

}  // namespace quor
