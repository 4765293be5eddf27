// The window's sequence viewer: each frame it lays out the viewer's region,
// asks the compositor for the frame at the playhead, draws the picture with
// its badges, the top band, the hand and the caption row, and keeps its
// description; its zoom, menus and preview quality answer the window's slots.

#include <algorithm>
#include <cmath>
#include <iterator>

#include "compat/nanovg/nanovg.h"
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "dravkit/ui/ui.h"
#include "quor/app/cursor_kind.h"
#include "quor/app/quor_app.h"
#include "quor/audio/audio_output.h"
#include "quor/compositor/compositor.h"
#include "quor/document/timecode.h"
#include "quor/viewer/clip_view_draw.h"
#include "quor/viewer/clip_view_scrub.h"
#include "quor/viewer/scope_viewer.h"
#include "quor/viewer/sequence_viewer_app.h"

namespace quor {

namespace {

using dravkit::ui::Rect;

const NVGcolor kSecondary = nvgRGB(146, 151, 160), kDim = nvgRGB(92, 97, 106),
               kAccent = nvgRGB(240, 162, 52), kFrameLine = nvgRGB(44, 48, 55), kAlarm = nvgRGB(255, 96, 96);


double fpsOf(const dravkit::sequence::Rate& rate) { return rate.den > 0 ? double(rate.num) / double(rate.den) : 25.0; }

void fillRect(NVGcontext* vg, const Rect& r, NVGcolor colour) {
    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.w, r.h);
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

void frameLine(NVGcontext* vg, const Rect& r, NVGcolor colour, float width) {
    nvgBeginPath(vg);
    nvgRect(vg, r.x - 0.5f, r.y - 0.5f, r.w + 1, r.h + 1);
    nvgStrokeColor(vg, colour);
    nvgStrokeWidth(vg, width);
    nvgStroke(vg);
}

}  // namespace

// A text badge at (x, y): black box outlined in the colour, the text centred.
void viewerBadge(dravkit::ui::Ui& ui, NVGcontext* vg, float x, float y, const std::string& text, NVGcolor colour) {
    ui.setFont("sans");
    const float w = ui.textWidth(text, 11) + 12;
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x, y, w, 17, 4);
    nvgFillColor(vg, nvgRGBA(0, 0, 0, 170));
    nvgFill(vg);
    nvgStrokeColor(vg, colour);
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
    ui.text(x + w / 2, y + 8.5f, text, colour, 11, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
}

float viewerBadgeWidth(dravkit::ui::Ui& ui, const std::string& text) {
    ui.setFont("sans");
    return ui.textWidth(text, 11) + 12;
}

namespace {

NVGcolor mixed(NVGcolor a, NVGcolor b, float t) {
    return nvgRGBAf(a.r * (1 - t) + b.r * t, a.g * (1 - t) + b.g * t, a.b * (1 - t) + b.b * t, a.a * (1 - t) + b.a * t);
}

// Every layer that decodes has its reader's picture; offline layers decode nothing.
bool readersReady(const Compositor& c, const std::vector<Layer>& layers) {
    if (std::none_of(layers.begin(), layers.end(), [](const Layer& l) { return l.placeholder; }))
        return c.allReadersReady(layers);
    std::vector<Layer> decoding;
    std::copy_if(layers.begin(), layers.end(), std::back_inserter(decoding), [](const Layer& l) { return !l.placeholder; });
    return c.allReadersReady(decoding);
}

// Up to four frames around an edit, each composited alone, in place of the picture.
void drawTrimPreview(QuorApp& app, SequenceViewer& v, const Rect& r, const TrimPreview& preview) {
    const Sequence& seq = app.timeline.draft ? *app.timeline.draft : app.document.live;
    const std::vector<Rect> tiles = trimTileRects(r, preview.tiles.size(), seq.width, seq.height);
    const std::string folder = mediaFolderOf(app.document);
    Compositor& c = *app.compositor;
    bool all = true;
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        const TrimTile& tile = preview.tiles[k];
        const bool hi = tile.highlighted;
        if (app.vg) fillRect(app.vg, tiles[k], nvgRGB(0, 0, 0));
        std::vector<Layer> layers = c.compositeForRender(seq, folder, app.cadrellItems, tile.frame);
        if (!tile.itemId.empty())
            std::erase_if(layers, [&](const Layer& l) {
                return l.key != tile.itemId && l.key.rfind(tile.itemId + "#", 0) != 0;
            });
        bool made = false;
        if (app.vg) {
            if (!c.gpu()) c.useGpu(app.vg);
            made = c.producePicture(layers, {tiles[k].x, tiles[k].y, tiles[k].w, tiles[k].h}, seq.width,
                                    app.frame.uiScale > 0 ? app.frame.uiScale : 1, false);
            frameLine(app.vg, tiles[k], hi ? kAccent : kFrameLine, hi ? 2.0f : 1.0f);
        }
        all = all && made;
        if (!app.ui) continue;
        // A clip's tile reads its media timecode; others the sequence's.
        std::int64_t code = seq.startTimecode + tile.frame;
        if (const auto* item = tile.itemId.empty() ? nullptr : seq.findItem(tile.itemId);
            item && item->kind == dravkit::sequence::ItemKind::clip)
            code = item->clip.in + (tile.frame - item->start);
        std::string label = tile.label + "  " + formatTimecode(code, seq.rate);
        if (hi) label += dravkit::formatString("  %+lld", static_cast<long long>(preview.offset));
        app.ui->setFont(app.hasMono ? "mono" : "sans");
        app.ui->text(tiles[k].x + tiles[k].w / 2, tiles[k].bottom() + 9 + 2, label, hi ? kAccent : kSecondary, 11,
                     NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
        app.ui->setFont("sans");
    }
    v.newPicture = all;
    v.stageTag.clear();
    v.description = dravkit::formatString("trim preview (%s, %d-up, %+lld)", preview.editName.c_str(),
                                          int(preview.tiles.size()), static_cast<long long>(preview.offset));
}

}  // namespace

TrimPreview trimPreviewOf(const Timeline::TrimFrames& frames) {
    TrimPreview preview;
    if (!frames.valid) return preview;
    preview.editName = frames.kind;
    preview.offset = frames.offset;
    // A gap's frame shows the whole frame there: what the other tracks give.
    for (const Timeline::TrimFrame& f : frames.frames) preview.tiles.push_back({f.itemId, f.frame, f.label, f.moves});
    return preview;
}

void logViewerFrameMade(QuorApp& app, SequenceViewer& v, int viewer) {
    if (v.deferredLogAt < 0 || v.framesDrawn < v.deferredLogAt) return;
    v.deferredLogAt = -1;
    const std::string& made = app.compositor->viewText;
    dravkit::logMessage("viewer", "%s at %s: %s; %s", viewerName(viewer), zoomShownText(v.zoom[viewer].zoom).c_str(),
                        made.empty() ? "the whole frame made" : made.c_str(), app.memoryReport().c_str());
}

bool documentUntouched(const Document& d) { return d.filePath.empty() && d.sourcePath.empty() && d.generation == 0; }

void QuorApp::connectSequenceViewer() {
    sequenceViewer = std::make_shared<SequenceViewer>();
    SequenceViewer& v = *sequenceViewer;
    views.viewerZoom = [this, &v](int viewer, double factor, float x, float y, const std::string& why) {
        const int which = std::clamp(viewer, 0, 1);
        const std::string line = zoomViewer(v.zoom[which], v.geometry[which], frame.uiScale > 0 ? frame.uiScale : 1,
                                            which, factor, x, y, why);
        if (v.geometry[which].pixels > 0) v.deferredLogAt = v.framesDrawn + 20;
        return line;
    };
    views.setPreviewQuality = [&v](int level, const std::string& why) {
        v.quality = std::clamp(level, 0, 2);
        const std::string line = qualityLine(v.quality, why);
        dravkit::logMessage("viewer", "%s", line.c_str());
        return line;
    };
    views.pointerOverViewer = [this, &v] {
        const bool clip = controls.clipView.shown && !controls.clipView.source.empty();
        return v.geometry[clip ? 1 : 0].area.contains(controls.pointerX, controls.pointerY);
    };
    views.viewerZoomedIn = [this, &v] {
        const int which = controls.clipView.shown && !controls.clipView.source.empty() ? 1 : 0;
        Rect view;
        ViewerZoomState state = v.zoom[which];
        return v.zoom[which].zoom > 0 &&
               largerThanArea(placeZoomed(state, v.geometry[which], frame.uiScale > 0 ? frame.uiScale : 1, view),
                              v.geometry[which].area);
    };
    // A pending play starts once the viewer has drawn the frame from its
    // readers; a window that draws no pictures has none to wait for.
    services.frameReadyAt = [this, &v](std::int64_t frame) { return !vg || v.readyFrame == frame; };
    v.trimTiles = [this] { return trimPreviewOf(timeline.trimFrames()); };
    services.viewerStatus = [&v] {
        std::string text = dravkit::formatString("%lld frames drawn, %lld pictures made",
                                                 static_cast<long long>(v.framesDrawn),
                                                 static_cast<long long>(v.picturesMade));
        if (!v.description.empty()) text += "; " + v.description;
        return text;
    };
}

bool QuorApp::viewerMenuChosen(int id) {
    if (id < kViewerMenuFirst || id > kViewerMenuLast || !sequenceViewer) return false;
    const int front = controls.clipView.shown && !controls.clipView.source.empty() ? 1 : 0;
    const std::string why = id <= kMenuFit + 8 ? "the zoom menu" : "the viewer's menu";
    if (id == kMenuFit) views.viewerZoom(front, 0, -1, -1, why);
    else if (id <= kMenuFit + 8) views.viewerZoom(front, kZoomLevels[id - kMenuFit - 1], -1, -1, why);
    else if (id >= kMenuQualityFull && id <= kMenuQualityFull + 2) views.setPreviewQuality(id - kMenuQualityFull, why);
    else if (id == kMenuWaveform) command("view.scope", why);
    else if (id == kMenuParade) command("view.scope.parade", why);
    else if (id == kMenuHistogram) command("view.scope.histogram", why);
    else if (id == kMenuVectorscope) command("view.scope.vectorscope", why);
    else if (id == kMenuStill) command("viewer.still", why);
    return true;
}

void QuorApp::drawViewer(const Rect& r) {
    if (!sequenceViewer) return;
    // Whatever the viewer shows, the ruler's and the scrub bar's grains follow it.
    struct ScrubAfter {
        QuorApp& app;
        ~ScrubAfter() { updateScrubSound(app); }
    } scrubAfter{*this};
    SequenceViewer& v = *sequenceViewer;
    const float scale = frame.uiScale > 0 ? frame.uiScale : 1;
    const Sequence& seq = document.live;
    ++v.framesDrawn;
    if (!(r.w > 0) || !(r.h > 0)) return;
    if (controls.clipView.shown && !controls.clipView.source.empty()) {
        drawClipView(*this, v, r);
        return;
    }
    if (controls.trimPreview && !(controls.modifiers & dravkit::ui::kModShift) && v.trimTiles) {
        const TrimPreview preview = v.trimTiles();
        if (!preview.tiles.empty()) {
            drawTrimPreview(*this, v, r, preview);
            return;
        }
    }

    // Layout: the top band, the picture's room over the caption row, the fitted picture.
    Rect inset{r.x + 16, r.y + 12, std::max(r.w - 32, 0.0f), std::max(r.h - 24, 0.0f)};
    const ViewerTopBar bar = viewerTopBarLayout(inset);
    v.zoomButton = bar.zoomButton;
    v.menuButton = bar.menuButton;
    v.room = {bar.rest.x, bar.rest.y, bar.rest.w, std::max(bar.rest.h - 22, 0.0f)};
    v.fitted = fitPicture(v.room, seq.width, seq.height);
    const bool fresh = documentUntouched(document);
    ViewerGeometry& g = v.geometry[kSequenceViewer];
    g = {v.room, v.fitted, fresh ? 0 : seq.width};
    Rect view;
    v.picture = placeZoomed(v.zoom[kSequenceViewer], g, scale, view);
    v.zoomedIn = viewIsPart(v.picture, view);
    v.visible = v.zoomedIn ? view : v.picture;
    if (vg) fillRect(vg, v.visible, nvgRGB(0, 0, 0));

    const bool playing = (audioOutput && audioOutput->playing()) || play.pending;
    const double fps = fpsOf(seq.rate);
    const std::int64_t shownFrame = playhead;
    const std::int32_t pixels = std::int32_t(std::max(v.picture.w, v.picture.h) * scale);

    // The frame at the playhead.
    Compositor& c = *compositor;
    c.previewQuality = previewScale(v.quality, true);
    const std::string folder = mediaFolderOf(document);
    c.syncEngine(seq, folder, cadrellItems, double(shownFrame) / fps, playing, pixels);
    const std::vector<Layer> layers =
        c.compositeFrame(seq, folder, cadrellItems, shownFrame, c.showEffects, false, true);
    if (options.scripted()) {
        const std::string line = automationLine(layers, seq);
        if (line != v.lastAutomation) {
            v.lastAutomation = line;
            if (!line.empty())
                dravkit::logMessage("automation", "viewer at %s%s: %s",
                                    formatTimecode(seq.startTimecode + shownFrame, seq.rate).c_str(),
                                    playing ? " (playing)" : "", line.c_str());
        }
    }
    if (v.zoomedIn) c.viewRect = {view.x, view.y, view.w, view.h};
    v.newPicture = false;
    if (vg) {
        if (!c.gpu()) c.useGpu(vg);
        if (v.scopes) v.scopes->updateCapture(c.gpu(), steadyNowSeconds());
        v.newPicture = c.producePicture(layers, {v.picture.x, v.picture.y, v.picture.w, v.picture.h}, seq.width,
                                        scale, playing);
    }

    v.readyFrame = playing && readersReady(c, layers) ? shownFrame : -1;

    // The offline placeholder, logged when its media changes.
    if (const Layer* off = placeholderLayer(layers)) {
        if (off->mediaName != v.lastPlaceholder) {
            v.lastPlaceholder = off->mediaName;
            dravkit::logMessage("viewer", "%s: %s, its placeholder shown (%s)", off->mediaName.c_str(),
                                off->denied ? "no access given to the app (as an offline clip)" : "offline",
                                off->label.c_str());
        }
        if (vg && ui) {
            ui->text(v.visible.x + v.visible.w / 2, v.visible.y + v.visible.h / 2, off->mediaName + " — offline",
                     kSecondary, 13, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
        }
    }
    if (c.viewText != v.lastZoomText) {
        v.lastZoomText = c.viewText;
        if (!v.lastZoomText.empty())
            dravkit::logMessage("viewer", "the sequence's viewer zoomed in: %s", v.lastZoomText.c_str());
    }
    v.stats.update(playing && !slotOn(services.clipViewPlaying), shownFrame, v.newPicture,
                   audioOutput ? audioOutput->speed() : 1.0, fps, steadyNowSeconds());
    const std::string hdr = "HDR picture off (this host shows none): the viewer as the interface draws it";
    if (hdr != v.lastHdr) {
        v.lastHdr = hdr;
        dravkit::logMessage("viewer", "%s", hdr.c_str());
    }

    // Badges over the picture: preview quality, then the effects and stage tag.
    const std::string quality = qualityBadgeText(v.quality, playing, v.visible.w);
    if (vg && ui && !quality.empty())
        viewerBadge(*ui, vg, v.visible.right() - 8 - viewerBadgeWidth(*ui, quality), v.visible.y + 8, quality, kAccent);
    const SpanRender span{c.spanPending, c.spanFailed, c.viewerFrameUsed, c.spanProgress};
    const EffectsBadge effects = effectsBadge(layers, span, playing);
    const Layer* top = topOpaqueLayer(layers);
    const std::string topTag = top ? top->badge : std::string();
    v.stageTag = joinStageTag({effects.text, c.proxyBadge, topTag});
    if (options.scripted()) {
        std::string key = v.stageTag + "|" + (top ? top->freshText : std::string());
        key.erase(std::remove_if(key.begin(), key.end(), [](char ch) { return ch >= '0' && ch <= '9'; }), key.end());
        if (key != v.tagKey) {
            v.tagKey = key;
            const std::string source = top ? top->freshText : std::string();
            dravkit::logMessage("viewer", "the stage's tag at %s: %s%s",
                                formatTimecode(seq.startTimecode + shownFrame, seq.rate).c_str(),
                                v.stageTag.empty() ? "none" : v.stageTag.c_str(),
                                source.empty() ? "" : (" (its picture " + source + ": done, not written)").c_str());
        }
    }
    if (vg && ui && !v.stageTag.empty()) {
        const bool alarm = (effects.status && !effects.onThisFrame) || topTag.rfind("NOT ", 0) == 0;
        viewerBadge(*ui, vg, v.visible.x + 8, v.visible.y + 8, v.stageTag, alarm ? kAlarm : mixed(kSecondary, kAccent, 0.55f));
    }

    if (const int light = downbeatLight(seq, shownFrame, cadrellItems); light > 0 && vg) {
        const Rect box{v.visible.right() - 14 - 40, v.visible.y + 14, 40, 40};
        nvgBeginPath(vg);
        nvgRoundedRect(vg, box.x, box.y, box.w, box.h, 6);
        if (light == 2) {
            nvgFillColor(vg, nvgRGBAf(1, 1, 1, 0.25f));
            nvgFill(vg);
        }
        nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 40));
        nvgStrokeWidth(vg, 1);
        nvgStroke(vg);
    }

    if (v.scopes && ui) v.scopes->drawOver(*ui, v.visible, scopePictureOf(c.gpu()), v.newPicture);
    if (v.newPicture) ++v.picturesMade;
    v.description = describeLayers(layers);
    if (vg) frameLine(vg, v.visible, kFrameLine, 1);
    if (fresh && ui)
        ui->text(v.fitted.x + v.fitted.w / 2, v.fitted.y + v.fitted.h / 2,
                 "Open a sequence (.cquor) or a cadrell project: ⌘O", kDim, 13, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);

    drawViewerChrome(*this, v, bar, fresh);
    viewerHand(*this, v, kSequenceViewer);
    logViewerFrameMade(*this, v, kSequenceViewer);
    drawCaptionRow(*this, v, playing, fresh);
}

}  // namespace quor
