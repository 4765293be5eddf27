// The clip view drawn where the sequence's viewer is: the shared top band
// and zoom, the source's picture from the compositor (or a sound file's
// waveform), the scrub bar with the source's sound, its marks and playhead,
// and the timecode row with the caption of the marks.

#include <algorithm>
#include <cmath>
#include <optional>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/audio/audio_cache.h"
#include "cadrell/media_pool.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/pass_runner.h"
#include "quor/compositor/viewer_picture.h"
#include "quor/document/timecode.h"
#include "quor/library/media_cache.h"
#include "quor/library/media_kind.h"
#include "quor/viewer/clip_view.h"
#include "quor/viewer/clip_view_draw.h"
#include "quor/viewer/sequence_viewer_app.h"

namespace quor {

namespace {

using dravkit::ui::Rect;

const NVGcolor kAccent = nvgRGB(240, 162, 52), kText = nvgRGB(218, 221, 226), kSecondary = nvgRGB(146, 151, 160),
               kDarkest = nvgRGB(10, 11, 13), kWhite = nvgRGB(255, 255, 255);
const char* const kSeparator = "  ·  ";

void fill(NVGcontext* vg, const Rect& r, NVGcolor colour) {
    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.w, r.h);
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

// Columns [from, to) of the levels (the first of them column `first`) about the middle line.
void drawColumns(NVGcontext* vg, const std::vector<float>& levels, std::int64_t first, std::int64_t from,
                 std::int64_t to, float x, float middle, float half, float scale, NVGcolor colour) {
    nvgBeginPath(vg);
    const float least = 0.5f / scale;
    for (std::int64_t j = std::max(from, first); j < to && j - first < std::int64_t(levels.size()); ++j) {
        const float h = std::max(levels[std::size_t(j - first)] * half, least);
        nvgRect(vg, x + float(j) / scale, middle - h, 1 / scale, 2 * h);
    }
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

std::string lengthsText(std::int64_t playhead, std::int64_t length, const dravkit::sequence::Rate& rate) {
    return formatTimecode(playhead, rate) + " / " + formatTimecode(length, rate);
}

}  // namespace

ClipViewCaption clipViewCaption(const ClipViewState& clip, const dravkit::sequence::Rate& rate, float width,
                                bool secondRow, float timecodeWidth,
                                const std::function<float(const std::string&)>& width11) {
    const std::string in = clip.markIn >= 0 ? "In " + formatTimecode(clip.markIn, rate) : "no In";
    // The Out mark is exclusive: the caption names the last frame inside.
    const std::string out =
        clip.markOut >= 0 ? "Out " + formatTimecode(std::max<std::int64_t>(clip.markOut - 1, 0), rate) : "no Out";
    const long long frames = (clip.markOut >= 0 ? clip.markOut : clip.length) - std::max<std::int64_t>(clip.markIn, 0);
    const std::string marks = in + kSeparator + out;
    const std::string withFrames = marks + kSeparator + dravkit::formatString("%lld frames", frames);
    const std::string all = withFrames + kSeparator + "Q: the sequence";
    if (!secondRow) {
        if (width >= width11(all) + timecodeWidth + 16) return {false, all, "one row"};
        return {true, {}, {}};
    }
    const std::pair<const std::string*, const char*> candidates[] = {
        {&all, "the marks on a row of their own"},
        {&withFrames, "the marks on a row of their own, without Q's"},
        {&marks, "In and Out alone on a row of their own"}};
    for (const auto& [text, description] : candidates)
        if (width11(*text) <= width) return {false, *text, description};
    return {false, {}, "the marks left out (the picture too narrow)"};
}

ClipViewLayout clipViewLayout(const Rect& content, std::int32_t width, std::int32_t height,
                              const std::function<ClipViewCaption(float, bool)>& caption) {
    // Under the picture: the scrub bar (6 + 16) and one timecode row (22), or two (37).
    const auto placed = [&](float rows) {
        ClipViewLayout l;
        l.area = {content.x, content.y, content.w, std::max(content.h - rows - 16 - 6, 0.0f)};
        l.picture = fitPicture(l.area, width, height);
        return l;
    };
    ClipViewLayout one = placed(22);
    one.caption = caption(one.picture.w, false);
    if (!one.caption.twoRows) return one;
    ClipViewLayout two = placed(37);
    two.caption = caption(two.picture.w, true);
    if (two.caption.text.empty()) {
        one.caption = two.caption;
        return one;
    }
    two.twoRows = true;
    return two;
}

float soundLevel(float peak) {
    const double db = peak > 1e-6 ? 20 * std::log10(double(peak)) : -120.0;
    return float(std::clamp((db + 48) / 48, 0.0, 1.0));
}

std::vector<float> columnLevels(const dravkit::ui::WaveColumns& columns, std::int64_t end) {
    std::vector<float> levels;
    for (std::int64_t j = columns.first; j < std::min(end, columns.end); ++j) {
        float peak = 0;
        for (int lane = 0; lane < std::min(columns.lanes, 2); ++lane)
            peak = std::max({peak, std::fabs(columns.minAt(lane, j)), std::fabs(columns.maxAt(lane, j))});
        levels.push_back(soundLevel(peak));
    }
    return levels;
}

ScrubRange scrubRange(const Rect& bar, const ClipViewState& clip) {
    if (clip.markIn < 0 && clip.markOut < 0) return {bar.x, bar.right()};
    const double d = double(std::max<std::int64_t>(clip.length, 1));
    const double in = double(std::max<std::int64_t>(clip.markIn, 0));
    const double out = double(clip.markOut >= 0 ? clip.markOut : clip.length);
    return {float(bar.x + in * bar.w / d), float(bar.x + out * bar.w / d)};
}

BrightColumns brightColumns(const Rect& bar, const ScrubRange& range, float scale, std::int64_t first,
                            std::int64_t count) {
    const auto column = [&](float x) {
        return std::clamp<std::int64_t>(std::llrint((x - bar.x) * scale), std::min(first, count), count);
    };
    const std::int64_t c0 = column(range.x0);
    return {c0, std::max(c0, column(range.x1))};
}

std::int64_t scrubFrame(const Rect& bar, float pointerX, std::int64_t length) {
    const double t = std::clamp(double(pointerX - bar.x) / std::max(double(bar.w), 1.0), 0.0, 1.0);
    return std::clamp<std::int64_t>(std::int64_t(std::trunc(double(length) * t)), 0,
                                    std::max<std::int64_t>(length - 1, 0));
}

std::optional<PictureImage> clipViewPoolPicture(const PictureSources& pictures, const cadrell::MediaPool* pool,
                                                const FrameRef& key, bool skimmedAndMoving) {
    if (skimmedAndMoving || !pool || key.source < 0) return std::nullopt;
    const auto usable = [](const std::optional<PictureImage>& p) { return p && p->usable() ? p : std::nullopt; };
    if (pictures.poolRequest) pictures.poolRequest(pool, key, true, false, 0.0);
    if (auto full = usable(pictures.poolFull ? pictures.poolFull(pool, key) : std::nullopt)) return full;
    // A picture with colour work of its own must not stand in with another's.
    if (key.colourWork != 0) return std::nullopt;
    if (auto ready = usable(pictures.poolThumb ? pictures.poolThumb(pool, key) : std::nullopt)) return ready;
    if (pictures.poolRequest) pictures.poolRequest(pool, key, false, true, 0.5);
    return std::nullopt;
}

SourceColours sourceColours(const Compositor& c, const dravkit::sequence::Sequence& timeline, const std::string& path) {
    SourceColours out;
    const std::int32_t index = c.services.indexOf ? c.services.indexOf(path) : -1;
    const cadrell::MediaSource* source = c.services.pool && index >= 0 ? c.services.pool->source(index) : nullptr;
    cq::color::PictureColour input;
    if (source && c.services.inputColourOf) {
        dravkit::sequence::ClipPart clip;
        clip.source.path = path;
        input = c.services.inputColourOf(timeline, clip, *source);
    }
    out.colour = c.pictureColourOf(timeline, input.input, input.flag);
    out.colour.lut = input.lut;
    out.colour.lutGamut = input.lut ? input.lutGamut : -1;
    out.work = !plainColour(out.colour);
    if (source && out.work && c.services.isHdrStill && c.services.isHdrStill(*source))
        out.poolColour = c.pictureColourOf(timeline, 0, false);
    return out;
}

void drawClipView(QuorApp& app, SequenceViewer& v, const Rect& r) {
    if (!v.clipDrawing) v.clipDrawing = std::make_shared<ClipViewDrawing>();
    ClipViewDrawing& d = *v.clipDrawing;
    ClipViewState& cv = app.controls.clipView;
    const dravkit::sequence::Sequence& seq = app.document.live;
    const float scale = app.frame.uiScale > 0 ? app.frame.uiScale : 1;
    const double fps = seq.rate.den > 0 ? double(seq.rate.num) / double(seq.rate.den) : 25.0;
    NVGcontext* vg = app.vg;
    dravkit::ui::Ui* ui = app.ui;

    const Rect inset{r.x + 16, r.y + 12, std::max(r.w - 32, 0.0f), std::max(r.h - 24, 0.0f)};
    const ViewerTopBar bar = viewerTopBarLayout(inset);
    v.zoomButton = bar.zoomButton;
    v.menuButton = bar.menuButton;

    // The source's own shape when the media cache knows it, else the timeline's.
    const bool sound = cv.kind == kAudioMedia || !cv.hasPicture;
    std::int32_t width = 0, height = 0;
    if (!sound && app.mediaCache) {
        double seconds = 0;
        bool hasSound = false;
        app.mediaCache->info(cv.source, seconds, width, height, hasSound);
    }
    const bool sized = width > 0 && height > 0;

    const char* timecodeFace = app.hasMono ? "mono" : "sans";
    float timecodeWidth = 0;
    if (ui) {
        ui->setFont(timecodeFace);
        timecodeWidth = ui->textWidth(lengthsText(cv.length, cv.length, seq.rate), 13);
        ui->setFont("sans");
    }
    const auto width11 = [ui](const std::string& text) { return ui ? ui->textWidth(text, 11) : 0.0f; };
    const ClipViewLayout layout =
        clipViewLayout(bar.rest, sized ? width : seq.width, sized ? height : seq.height, [&](float w, bool second) {
            return clipViewCaption(cv, seq.rate, w, second, timecodeWidth, width11);
        });
    if (!layout.caption.description.empty() && layout.caption.description != d.lastCaption) {
        d.lastCaption = layout.caption.description;
        dravkit::logMessage("clipview", "the caption: %s (the timecode %.0f pt, under the picture %.0f pt wide)",
                            d.lastCaption.c_str(), double(timecodeWidth), double(layout.picture.w));
    }
    d.area = layout.area;
    d.picture = layout.picture;
    d.pictureWidth = !sound && sized ? width : 0;
    ViewerGeometry& g = v.geometry[kClipViewer];
    g = {d.area, d.picture, d.pictureWidth};
    Rect view;
    const Rect shown = placeZoomed(v.zoom[kClipViewer], g, scale, view);
    const bool part = viewIsPart(shown, view);
    const Rect frame = part ? view : shown;
    if (vg) fill(vg, frame, nvgRGB(0, 0, 0));

    // The picture, or a sound file's waveform.
    d.pictureReady = false;
    Compositor& c = *app.compositor;
    const bool playing = app.clipViewer && app.clipViewer->playing();
    if (!sound && sized) {
        if (vg && !c.gpu()) c.useGpu(vg);
        if (part) c.viewRect = {view.x, view.y, view.w, view.h};
        if (playing) {
            const dravkit::sequence::Sequence& one = app.clipViewer->clipSequenceInTimelineColour();
            const std::string folder = mediaFolderOf(app.document);
            c.previewQuality = previewScale(v.quality, true);
            c.syncEngine(one, folder, app.cadrellItems, double(cv.playhead) / fps, true,
                         std::int32_t(std::max(shown.w, shown.h) * scale));
            const std::vector<Layer> layers =
                c.compositeFrame(one, folder, app.cadrellItems, cv.playhead, c.showEffects, false, true);
            if (vg)
                d.pictureReady =
                    c.producePicture(layers, {shown.x, shown.y, shown.w, shown.h}, one.width, scale, true);
            const std::string quality = qualityBadgeText(v.quality, true, frame.w);
            if (vg && ui && !quality.empty())
                viewerBadge(*ui, vg, frame.right() - 8 - viewerBadgeWidth(*ui, quality), frame.y + 8, quality, kAccent);
        } else {
            const std::int64_t value = cv.still ? 0 : cv.playhead * std::max<std::int64_t>(seq.rate.den, 1);
            // A still goes to the still reader under time 0 and timescale 0: the movie reader would take
            // its RGB through YCbCr with no matrix of its own and tint it.
            const std::int32_t timescale = cv.still ? 0 : std::int32_t(std::max<std::int64_t>(seq.rate.num, 1));
            const SourceColours colours = sourceColours(c, seq, cv.source);
            const std::int32_t index = c.services.indexOf ? c.services.indexOf(cv.source) : -1;
            const FrameRef key{index, value, timescale, std::uint8_t(colours.work ? 1 : 0), 0};
            const bool skimmedAndMoving = app.clipViewer && app.clipViewer->skimHold() && !cv.still;
            const std::optional<PictureImage> pooled =
                clipViewPoolPicture(c.pictures, c.services.pool, key, skimmedAndMoving);
            d.pictureReady = c.produceSourcePicture(cv.source, value, timescale, width, height,
                                                    {shown.x, shown.y, shown.w, shown.h}, scale, pooled,
                                                    colours.colour, colours.poolColour);
        }
        if (c.viewText != d.lastZoomText) {
            d.lastZoomText = c.viewText;
            if (!d.lastZoomText.empty())
                dravkit::logMessage("viewer", "the clip view zoomed in: %s", d.lastZoomText.c_str());
        }
    } else if (sound && app.audioCache) {
        const SourceSound decoded = app.audioCache->request(cv.source, false);
        if (decoded) {
            d.pictureReady = true;
            if (vg) {
                dravkit::ui::WaveView w;
                w.x = shown.x;
                w.y = shown.y + shown.h * 0.15f;
                w.w = shown.w;
                w.h = shown.h * 0.7f;
                w.pixelRatio = scale;
                w.secondsPerPoint = decoded->buffer.seconds() / std::max(double(shown.w), 1.0);
                dravkit::ui::drawBufferWaveform(vg, w, decoded->buffer, decoded->peaks,
                                                std::hash<std::string>{}(cv.source), d.waveColumns,
                                                nvgRGBA(190, 235, 205, 220), nvgRGBA(0, 0, 0, 60));
            }
        }
    }

    // The window settles on the viewer's picture, whichever view it shows.
    v.newPicture = d.pictureReady;
    if (d.pictureReady) ++v.picturesMade;

    if (vg && ui) {
        ui->setFont("sans");
        const std::string label = "CLIP · " + cv.name;
        const float w = ui->textWidth(label, 11) + 12;
        nvgBeginPath(vg);
        nvgRoundedRect(vg, frame.x + 8, frame.y + 8, w, 17, 4);
        nvgFillColor(vg, nvgRGBA(0, 0, 0, 170));
        nvgFill(vg);
        ui->text(frame.x + 14, frame.y + 16.5f, label, kAccent, 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    }

    // The scrub bar under the picture.
    const Rect scrub{layout.picture.x, frame.bottom() + 6, layout.picture.w, 16};
    d.scrubBar = scrub;
    const std::int64_t length = cv.length;
    const double divisor = double(std::max<std::int64_t>(length, 1));
    const ScrubRange range = scrubRange(scrub, cv);
    const bool marked = cv.markIn >= 0 || cv.markOut >= 0;
    if (vg) {
        nvgBeginPath(vg);
        nvgRoundedRect(vg, scrub.x, scrub.y, scrub.w, scrub.h, 3);
        nvgFillColor(vg, kDarkest);
        nvgFill(vg);
        if (marked)
            fill(vg, {range.x0, scrub.y, std::max(range.x1 - range.x0, 1.0f), scrub.h},
                 nvgRGBAf(kAccent.r, kAccent.g, kAccent.b, kAccent.a * 0.35f));
    }
    const SourceSound heard = cv.hasSound && app.audioCache ? app.audioCache->request(cv.source, false) : nullptr;
    if (heard && heard->buffer.frames() > 0) {
        const std::int64_t n = std::max<std::int64_t>(1, std::int64_t(std::ceil(scrub.w * scale)));
        const double span = double(length) / std::max(fps, 1.0);
        d.barColumns.updateFromBuffer(heard->buffer, heard->peaks, std::hash<std::string>{}(cv.source),
                                      span * heard->buffer.sampleRate / double(n), 0, n);
        const std::string key = cv.source + "|" + std::to_string(d.barColumns.generation) + "|" + std::to_string(n);
        if (key != d.levelsKey) {
            d.levelsKey = key;
            d.levels = columnLevels(d.barColumns, n);
            dravkit::logMessage("clipview",
                                "%s: its sound across the scrub bar (%.2f s of its %.2f s, %lld column(s) across "
                                "%.0f pt, from its peaks: the bar's columns made %llu time(s) so far), dim outside "
                                "its range, bright inside",
                                cv.name.c_str(), span, heard->buffer.seconds(), static_cast<long long>(d.levels.size()),
                                double(scrub.w), static_cast<unsigned long long>(d.barColumns.generation));
        }
        const std::int64_t first = d.barColumns.first;
        if (vg && std::int64_t(d.levels.size()) == std::min(n, d.barColumns.end) - first) {
            const BrightColumns bright = brightColumns(scrub, range, scale, first, n);
            const float middle = scrub.y + scrub.h / 2, half = scrub.h / 2 - 2;
            const NVGcolor dim = nvgRGBA(190, 235, 205, 80), lit = nvgRGBA(215, 250, 225, 235);
            drawColumns(vg, d.levels, first, first, bright.c0, scrub.x, middle, half, scale, dim);
            drawColumns(vg, d.levels, first, bright.c1, n, scrub.x, middle, half, scale, dim);
            drawColumns(vg, d.levels, first, bright.c0, bright.c1, scrub.x, middle, half, scale, lit);
        }
    }
    if (vg) {
        if (cv.markIn >= 0) fill(vg, {range.x0, scrub.y, 2, scrub.h}, kAccent);
        if (cv.markOut >= 0) fill(vg, {range.x1 - 2, scrub.y, 2, scrub.h}, kAccent);
        fill(vg, {float(scrub.x + double(cv.playhead) * scrub.w / divisor - 1), scrub.y - 2, 2, scrub.h + 4}, kWhite);
    }
    d.scrubbed = false;
    if (ui && ui->input) {
        const dravkit::ui::Ui::Interaction it = ui->interact(dravkit::ui::widgetId("source.scrub"), scrub, true);
        // A pending play is stopped too, so that it cannot start from the old position.
        if (it.pressed && app.clipViewer && app.clipViewer->busy()) app.clipViewer->stopClipView("the scrub bar");
        if (it.active) {
            d.scrubbed = true;
            cv.playhead = scrubFrame(scrub, ui->input->pointerX, length);
        }
    }

    // The timecode row and the caption of the marks.
    if (vg && ui) {
        const float y = scrub.bottom() + 13;
        ui->setFont(timecodeFace);
        ui->text(layout.picture.x, y, lengthsText(cv.playhead, length, seq.rate), kText, 13,
                 NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        ui->setFont("sans");
        if (!layout.caption.text.empty()) {
            if (layout.twoRows)
                ui->text(layout.picture.x, y + 16, layout.caption.text, kSecondary, 11,
                         NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            else
                ui->text(layout.picture.right(), y, layout.caption.text, kSecondary, 11,
                         NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
        }
    }
    if (vg) {
        nvgBeginPath(vg);
        nvgRect(vg, frame.x - 0.5f, frame.y - 0.5f, frame.w + 1, frame.h + 1);
        nvgStrokeColor(vg, kAccent);
        nvgStrokeWidth(vg, 1);
        nvgStroke(vg);
    }
    drawViewerChrome(app, v, bar, false);
    viewerHand(app, v, kClipViewer);
    logViewerFrameMade(app, v, kClipViewer);
}

}  // namespace quor
