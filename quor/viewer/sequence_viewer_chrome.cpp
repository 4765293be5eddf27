// The sequence viewer's top band and menus, its hand and Ctrl-scroll, and
// the caption row under the picture with the Play/Pause button.

#include <cmath>
#include <map>

#include "compat/nanovg/nanovg.h"
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/key_event.h"
#include "dravkit/ui/menu.h"
#include "dravkit/ui/ui.h"
#include "quor/app/cursor_kind.h"
#include "quor/app/quor_app.h"
#include "quor/audio/audio_output.h"
#include "quor/document/timecode.h"
#include "quor/viewer/sequence_viewer_app.h"

namespace quor {

namespace {

using dravkit::ui::Rect;

const NVGcolor kText = nvgRGB(218, 221, 226), kSecondary = nvgRGB(146, 151, 160), kDim = nvgRGB(92, 97, 106);

std::uint32_t idOf(const char* name) {
    const std::uint32_t id = dravkit::ui::widgetId(name);
    return id == 0 ? 1 : id;
}

bool bandButton(dravkit::ui::Ui& ui, NVGcontext* vg, const char* name, const Rect& r) {
    const auto act = ui.interactRect(idOf(name), r, true);
    const NVGcolor fill = act.active ? nvgRGB(64, 70, 80) : act.hovered ? nvgRGB(52, 57, 65) : nvgRGB(42, 46, 53);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1, 4);
    nvgFillColor(vg, fill);
    nvgFill(vg);
    nvgStrokeColor(vg, nvgRGB(58, 63, 72));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
    return act.clicked;
}

// The shell's native popup when it takes the menu (never in scripted steps),
// else the window's own, its right edge at `rightX` when it does not fit (below 0: none).
void showMenu(QuorApp& app, const dravkit::ui::Menu& menu, float x, float y, float rightX, bool native) {
    if (native && dravkit::showContextMenu(menu, x, y)) return;
    if (app.openPopupMenu) app.openPopupMenu(menu, x, y);
    else app.popupMenu().open(menu, x, y, Rect{0, 0, app.frame.windowWidth, app.frame.windowHeight}, rightX);
}

int frontViewer(const QuorApp& app) {
    return app.controls.clipView.shown && !app.controls.clipView.source.empty() ? kClipViewer : kSequenceViewer;
}

// When the pointer began to hover each window's Play/Pause button.
std::map<const QuorApp*, double>& hoverStarts() {
    static std::map<const QuorApp*, double> starts;
    return starts;
}

// The Play/Pause button at the row's left, its middle at y; answers its width.
float playPauseButton(QuorApp& app, float x, float y, bool untouched) {
    if (!app.ui || !app.vg) return kPlayPauseWidth;
    dravkit::ui::Ui& ui = *app.ui;
    NVGcontext* vg = app.vg;
    const Rect r{x, std::round(y - 12), 24, 24};
    const auto act = ui.interactRect(idOf("viewer.playpause"), r, !untouched);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, r.x, r.y, r.w, r.h, 4);
    nvgFillColor(vg, nvgRGBA(255, 255, 255, act.active ? 40 : act.hovered ? 24 : 10));
    nvgFill(vg);
    const NVGcolor icon = untouched ? kDim : act.hovered ? kText : kSecondary;
    const float cx = r.x + 12, cy = r.y + 12;
    const ClipViewState& cv = app.controls.clipView;
    const bool clip = cv.shown && !cv.source.empty();
    const bool showPlay = clip ? !slotOn(app.services.clipViewPlaying)
                               : !slotOn(app.services.audioPlaying) && !app.play.pending;
    nvgBeginPath(vg);
    if (showPlay) {
        nvgMoveTo(vg, cx - 4, cy - 6.5f);
        nvgLineTo(vg, cx + 6, cy);
        nvgLineTo(vg, cx - 4, cy + 6.5f);
        nvgClosePath(vg);
    } else {
        nvgRect(vg, cx - 5, cy - 6, 3.5f, 12);
        nvgRect(vg, cx + 1.5f, cy - 6, 3.5f, 12);
    }
    nvgFillColor(vg, icon);
    nvgFill(vg);
    auto& starts = hoverStarts();
    if (act.hovered) {
        const double began = starts.emplace(&app, ui.clock).first->second;
        const bool buttonDown = ui.input && (ui.input->leftDown || ui.input->rightDown || ui.input->middleDown);
        if (ui.clock - began >= 0.6 && !buttonDown) {
            const std::string tip = "Play / Pause  Space";
            const float w = ui.textWidth(tip, 11) + 14;
            const Rect box{x, r.y - 24, w, 20};
            nvgBeginPath(vg);
            nvgRoundedRect(vg, box.x, box.y, box.w, box.h, 4);
            nvgFillColor(vg, nvgRGBA(20, 20, 22, 235));
            nvgFill(vg);
            nvgStrokeColor(vg, nvgRGB(44, 48, 55));
            nvgStrokeWidth(vg, 1);
            nvgStroke(vg);
            ui.text(box.x + w / 2, box.y + 10, tip, kText, 11, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
        }
    } else {
        starts.erase(&app);
    }
    if (act.clicked) {
        dravkit::ui::KeyEvent space;
        space.key = 32;
        space.character = 32;
        const std::string answer = app.keyDown(space);
        dravkit::logMessage("viewer", "Play / Pause button: %s", answer.c_str());
    }
    return kPlayPauseWidth;
}

}  // namespace

void openViewerZoomMenu(QuorApp& app, SequenceViewer& v, float x, float y, bool native) {
    const int front = frontViewer(app);
    const dravkit::ui::Menu menu = viewerZoomMenu(v.zoom[front].zoom);
    dravkit::logMessage("viewer", "%s's zoom menu: %s", viewerName(front), dravkit::ui::describeMenu(menu).c_str());
    showMenu(app, menu, x, y, -1, native);
}

void openViewerScopesMenu(QuorApp& app, SequenceViewer& v, float x, float y, bool untouched, bool native) {
    ScopeChecks scopes;
    scopes.waveform = app.commandChecked("view.scope");
    scopes.parade = app.commandChecked("view.scope.parade");
    scopes.histogram = app.commandChecked("view.scope.histogram");
    scopes.vectorscope = app.commandChecked("view.scope.vectorscope");
    const bool still = !untouched && app.document.live.endFrame() >= 1 && !app.exporter;
    const int front = frontViewer(app);
    const dravkit::ui::Menu menu = viewerScopesMenu(scopes, v.quality, still);
    dravkit::logMessage("viewer", "%s's menu: %s", viewerName(front), dravkit::ui::describeMenu(menu).c_str());
    showMenu(app, menu, x, y, v.menuButton.right(), native);
}

void drawViewerChrome(QuorApp& app, SequenceViewer& v, const ViewerTopBar& bar, bool untouched) {
    if (!app.ui || !app.vg) return;
    dravkit::ui::Ui& ui = *app.ui;
    ui.setFont("sans");
    const Rect& z = bar.zoomButton;
    if (z.w > 0 && z.h > 0) {
        const bool clicked = bandButton(ui, app.vg, "viewer.zoom", z);
        ui.text(z.x + 8, z.y + z.h / 2 + 0.5f, zoomShownText(v.zoom[frontViewer(app)].zoom), kText, 11,
                NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        ui.text(z.right() - 6, z.y + z.h / 2 + 0.5f, "▾", kSecondary, 11, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
        if (clicked) openViewerZoomMenu(app, v, z.x, z.bottom() + 2, true);
    }
    const Rect& m = bar.menuButton;
    if (m.w > 0 && m.h > 0) {
        const bool clicked = bandButton(ui, app.vg, "viewer.menu", m);
        const float cx = m.x + m.w / 2, cy = m.y + m.h / 2;
        nvgBeginPath(app.vg);
        for (float dx : {-5.0f, 0.0f, 5.0f}) nvgCircle(app.vg, cx + dx, cy, 1.6f);
        nvgFillColor(app.vg, kText);
        nvgFill(app.vg);
        if (clicked) openViewerScopesMenu(app, v, m.x, m.bottom() + 2, untouched, true);
    }
}

void viewerHand(QuorApp& app, SequenceViewer& v, int viewer) {
    const ViewerGeometry& g = v.geometry[viewer];
    const bool popupOpen = app.menus.window && app.menus.window->isOpen;
    if (!(g.area.w > 0) || popupOpen || !app.ui || !app.ui->input) return;
    dravkit::ui::Input& in = *app.ui->input;
    const float scale = app.frame.uiScale > 0 ? app.frame.uiScale : 1;
    ViewerZoomState& zs = v.zoom[viewer];
    if (g.area.contains(in.pointerX, in.pointerY) && in.wheelY != 0 && (in.modifiers & dravkit::ui::kCtrl) &&
        g.pixels > 0) {
        const double factor = effectiveZoom(zs, g, scale) * std::pow(1.1, double(in.wheelY));
        app.views.viewerZoom(viewer, factor, in.pointerX, in.pointerY, "Cmd-scroll");
        in.wheelY = 0;
    }
    Rect view;
    ViewerZoomState probe = zs;
    const Rect picture = placeZoomed(probe, g, scale, view);
    const bool live = zs.zoom > 0 && largerThanArea(picture, g.area);
    const auto act = app.ui->interactRect(idOf(viewer == kClipViewer ? "viewer.hand.clip" : "viewer.hand"), g.area, live);
    if (live && (act.hovered || act.active)) {
        app.frame.cursorKind = act.active ? kCursorClosedHand : kCursorOpenHand;
        app.frame.cursorText = "the zoomed viewer's hand";
    }
    if (live && act.pressed) {
        v.dragged = viewer;
        v.pressPanX = zs.panX;
        v.pressPanY = zs.panY;
        v.pressX = in.pointerX;
        v.pressY = in.pointerY;
    }
    if (v.dragged != viewer) return;
    const float dx = in.pointerX - v.pressX, dy = in.pointerY - v.pressY;
    if (act.active) {
        zs.panX = v.pressPanX + dx;
        zs.panY = v.pressPanY + dy;
        if (app.controls.spaceHeld && (dx != 0 || dy != 0)) app.controls.spaceDragged = true;
    }
    if (!in.leftDown || in.leftReleased) {
        const Rect placed = placeZoomed(zs, g, scale, view);
        dravkit::logMessage("viewer", "%s: the picture dragged by %+.0f, %+.0f pt%s: its view %.0fx%.0f pt from %.0f,%.0f of it",
                            viewerName(viewer), dx, dy, app.controls.spaceHeld ? " (Space held)" : "", view.w, view.h,
                            view.x - placed.x, view.y - placed.y);
        v.dragged = -1;
    }
}

bool openViewerMenuAtItsButton(QuorApp& app, bool zoomMenu) {
    if (!app.sequenceViewer) return false;
    SequenceViewer& v = *app.sequenceViewer;
    const Rect& button = zoomMenu ? v.zoomButton : v.menuButton;
    if (!(button.w > 0)) return false;
    if (zoomMenu) openViewerZoomMenu(app, v, button.x, button.bottom() + 2, false);
    else openViewerScopesMenu(app, v, button.x, button.bottom() + 2, documentUntouched(app.document), false);
    return app.popupMenu().isOpen;
}

void drawCaptionRow(QuorApp& app, SequenceViewer& v, bool playing, bool untouched) {
    (void)playing;
    if (!app.ui) return;
    dravkit::ui::Ui& ui = *app.ui;
    const auto& seq = app.document.live;
    const bool mono = app.hasMono;
    const double now = steadyNowSeconds();
    CaptionRowInput in;
    in.visible = v.visible;
    in.fitted = v.fitted;
    in.room = v.room;
    in.caption = captionAt(seq, app.playhead, app.cadrellItems);
    const std::string timecode = formatTimecode(seq.startTimecode + app.playhead, seq.rate);
    ui.setFont(mono ? "mono" : "sans");
    in.timecodeWidth = ui.textWidth(timecode, 13);
    in.counterWidth = v.stats.width(ui, mono, now);
    in.reservedWidth = PlayStats::reservedWidth(ui, mono);
    ui.setFont("sans");
    in.captionWidth = ui.textWidth(in.caption, 11);
    in.elide = [&ui](const std::string& text, float width) { return ui.elide(text, width, 11); };
    in.width = [&ui](const std::string& text) { return ui.textWidth(text, 11); };
    const CaptionRow row = captionRowLayout(in);
    v.captionRow = {row.x, row.y - 12, row.w, 24};
    playPauseButton(app, row.x, row.y, untouched);
    ui.setFont(mono ? "mono" : "sans");
    ui.text(row.timecodeX, row.y, timecode, kText, 13, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    if (row.counterState == 1) v.stats.draw(ui, row.counterX, row.y + 0.5f, mono, now);
    ui.setFont("sans");
    if (!row.captionShown.empty())
        ui.text(row.x + row.w, row.y, row.captionShown, kSecondary, 11, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
    if (row.key != v.captionKey) {
        v.captionKey = row.key;
        dravkit::logMessage("viewer", "%s", row.line.c_str());
    }
}

}  // namespace quor
