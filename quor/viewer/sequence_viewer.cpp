// The sequence viewer's rules: fitting, the offline placeholder's layer,
// the description, the effects badge, the caption and the caption row's
// layout, and the trim preview's tiles.

#include "quor/viewer/sequence_viewer.h"

#include <algorithm>
#include <cmath>

#include "dravkit/beats/beat_records.h"
#include "dravkit/log.h"
#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/compositor/layer.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;

namespace {

double aspectOf(std::int32_t width, std::int32_t height) {
    return height < 1 ? 16.0 / 9.0 : double(width) / double(height);
}

// The picture fitted into a cell and centred there; each side on a whole point.
Rect fitInCell(double x, double y, double w, double h, double aspect) {
    double pw = w, ph = w / aspect;
    if (w / aspect > h) {
        ph = h;
        pw = h * aspect;
    }
    return {float(std::round(x + w / 2 - pw / 2)), float(std::round(y + (h - ph) / 2)), float(std::round(pw)),
            float(std::round(ph))};
}

double fpsOf(const ds::Rate& rate) { return rate.den > 0 ? double(rate.num) / double(rate.den) : 25.0; }

bool under(const ds::Item& item, std::int64_t playhead) {
    return item.enabled && playhead >= item.start && playhead < item.start + item.duration;
}

// The result of a Cadrell item whose cut is made.
const CadrellResult* readyResult(const ds::Item& item, const CadrellItems& items) {
    if (item.kind != ds::ItemKind::cadrell) return nullptr;
    const CadrellResult* r = items.resultOf(item.id);
    return r && r->state == CadrellResult::kReady ? r : nullptr;
}

// The plan clip at a song time: the last that begins at or before it.
std::int64_t clipAt(const std::vector<double>& starts, double t) {
    const auto it = std::upper_bound(starts.begin(), starts.end(), t);
    return std::max<std::int64_t>(std::int64_t(it - starts.begin()) - 1, 0);
}

bool rendering(const Layer& l) { return l.renderState == 1 || l.renderState == 3; }

}  // namespace

Rect fitPicture(const Rect& room, std::int32_t width, std::int32_t height) {
    return fitInCell(room.x, room.y, room.w, room.h, aspectOf(width, height));
}

bool letsBelowShow(const Layer& layer) { return layer.opacity < 1 || layer.hasAlpha != 0 || layer.blend != 0; }

const Layer* placeholderLayer(const std::vector<Layer>& layers) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (it->placeholder) return &*it;
        if (!letsBelowShow(*it)) return nullptr;
    }
    return nullptr;
}

const Layer* topOpaqueLayer(const std::vector<Layer>& layers) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (!letsBelowShow(*it)) return &*it;
    return nullptr;
}

std::string describeLayers(const std::vector<Layer>& layers) {
    if (layers.empty()) return "black (no picture at the playhead)";
    std::string out;
    for (const Layer& l : layers) {
        if (!out.empty()) out += ", ";
        out += l.label + ": " + l.mediaName;
        const bool fromMedia = !l.solid && !l.motion && !l.mediaPath.empty();
        if (fromMedia) out += dravkit::formatString(" at %.3f s", l.mediaTime);
        if (!l.caption.empty()) out += " (" + l.caption + ")";
        if (l.opacity < 1) out += dravkit::formatString(" (opacity %.2f)", l.opacity);
        if (l.zoom != 1 || l.panX != 0 || l.panY != 0)
            out += dravkit::formatString(" (Ken Burns x%.4f, pan %+.4f %+.4f)", l.zoom, l.panX, l.panY);
        if (!l.freshText.empty()) out += " (" + l.freshText + ")";
    }
    return out;
}

std::string automationLine(const std::vector<Layer>& layers, const ds::Sequence& sequence) {
    std::string out;
    std::vector<std::string> outputs;  // the tracks whose output is named already
    const auto add = [&out](const std::string& part) { out += (out.empty() ? "" : "; ") + part; };
    for (const Layer& l : layers) {
        if (!l.note.empty()) add(l.label + " " + l.note);
        // A track's output is the layer's bus look; a keyed opacity always gives it one.
        if (!l.bus || l.bus->id.empty() || std::find(outputs.begin(), outputs.end(), l.bus->id) != outputs.end())
            continue;
        const ds::Track* track = sequence.findTrack(l.bus->id);
        if (!track || ds::keysOf(track->keyframes, "opacity").empty()) continue;
        outputs.push_back(l.bus->id);
        add(dravkit::formatString("%s's output opacity %.3f", l.bus->label.c_str(), l.bus->opacity));
    }
    return out;
}

EffectsBadge effectsBadge(const std::vector<Layer>& layers, const SpanRender& span, bool playing) {
    EffectsBadge b;
    double progress = -1;
    for (const Layer& l : layers) {
        if (!rendering(l)) continue;
        b.status = true;
        b.failed = b.failed || l.renderState == 3;
        progress = std::max(progress, l.renderProgress);
        b.onThisFrame = b.onThisFrame || (l.freshFrame != nullptr && !playing);
    }
    const bool spanRuns = span.pending || span.failed;
    if (spanRuns) {
        b.status = true;
        b.failed = b.failed || span.failed;
        progress = std::max(progress, span.progress);
        b.onThisFrame = b.onThisFrame || (span.madeNow && !playing);
    }
    if (layers.empty() || !b.status) return b;
    const char* what = spanRuns ? "THE SPAN" : "THE CLIP";
    if (b.failed) b.text = "EFFECTS FAILED";
    else if (b.onThisFrame && progress >= 0)
        b.text = dravkit::formatString("EFFECTS ON THIS FRAME · %s %.0f%%", what, progress * 100);
    else if (b.onThisFrame) b.text = "EFFECTS ON THIS FRAME";
    else if (progress >= 0) b.text = dravkit::formatString("EFFECTS RENDERING %.0f%%", progress * 100);
    else b.text = "EFFECTS NOT RENDERED";
    return b;
}

std::string joinStageTag(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += " · ";
        out += p;
    }
    return out;
}

std::string captionAt(const ds::Sequence& sequence, std::int64_t playhead, const CadrellItems& items) {
    const double fps = fpsOf(sequence.rate);
    for (const ds::Track& track : sequence.tracks) {
        if (!track.enabled) continue;
        for (const ds::Item& item : track.items) {
            if (!under(item, playhead) || !item.pictureKind()) continue;
            std::string name = item.name;
            if (item.kind == ds::ItemKind::cadrell && name.rfind("Auto Cadrell", 0) != 0)
                name = "Auto Cadrell · " + name;
            std::string caption = sequence.trackTitle(track) + "  " + name;
            const CadrellResult* r = readyResult(item, items);
            if (r && !r->clipSongStarts.empty()) {
                const std::vector<double>& starts = r->clipSongStarts;
                const std::int64_t index = clipAt(starts, double(playhead - item.start) / fps + r->songStart);
                // The plan clips the item's span covers.
                const std::int64_t first = clipAt(starts, r->songStart);
                const std::int64_t last =
                    std::max(clipAt(starts, r->songStart + double(item.duration) / fps - 1e-9), first);
                caption += dravkit::formatString("  —  clip %lld (%lld of %lld)", static_cast<long long>(index + 1),
                                                 static_cast<long long>(std::clamp(index, first, last) - first + 1),
                                                 static_cast<long long>(last - first + 1));
            }
            return caption;
        }
    }
    return "no video at the playhead";
}

bool downbeatLit(const std::vector<double>& downbeats, double t) {
    const auto it = std::upper_bound(downbeats.begin(), downbeats.end(), t);
    return it != downbeats.begin() && t - *std::prev(it) < 0.08;
}

int downbeatLight(const ds::Sequence& sequence, std::int64_t playhead, const CadrellItems& items) {
    const double fps = fpsOf(sequence.rate);
    int light = 0;
    for (const ds::Track& track : sequence.tracks) {
        if (!track.enabled) continue;
        for (const ds::Item& item : track.items) {
            const CadrellResult* r = under(item, playhead) ? readyResult(item, items) : nullptr;
            if (!r || !r->beatTrack) continue;
            const double t = double(playhead - item.start) / fps + r->songStart;
            light = std::max(light, downbeatLit(r->beatTrack->downbeats, t) ? 2 : 1);
        }
    }
    return light;
}

CaptionRow captionRowLayout(const CaptionRowInput& in) {
    CaptionRow row;
    const float wanted =
        in.reservedWidth + in.timecodeWidth + kPlayPauseWidth + 14 + 14 + in.captionWidth;
    row.x = in.fitted.x;
    row.w = in.fitted.w;
    if (row.w < wanted) {
        // Wider than the picture: centred on it, within the room.
        row.w = std::min(wanted, std::max(in.fitted.w, in.room.w));
        const float centred = in.fitted.x + in.fitted.w / 2 - row.w / 2;
        const float upper = std::max(in.fitted.right(), in.room.right()) - row.w;
        const float lower = std::min(in.fitted.x, in.room.x);
        row.x = centred > upper ? upper : centred < lower ? lower : centred;
    }
    row.y = in.visible.bottom() + 11 + 2;
    const float right = row.x + row.w;
    row.timecodeX = row.x + kPlayPauseWidth;
    row.counterX = row.timecodeX + in.timecodeWidth + 14;
    const float left = right - row.counterX;
    float captionRoom = left;
    if (in.counterWidth > 0) {
        const bool fits = left - (in.counterWidth + 14) >= std::min(60.0f, in.captionWidth);
        row.counterState = fits ? 1 : 2;
        if (fits) captionRoom = left - (in.counterWidth + 14);
    }
    if (in.captionWidth <= captionRoom) {
        row.captionShown = in.caption;
        row.captionShownWidth = in.captionWidth;
    } else if (captionRoom > 12 && in.elide) {
        row.captionShown = in.elide(in.caption, captionRoom);
        row.captionShownWidth = in.width ? in.width(row.captionShown) : captionRoom;
        row.cut = true;
    }
    row.key = dravkit::formatString("%.0f %.0f %d %.0f %.0f %s", row.x, row.w, row.counterState, in.counterWidth,
                                    in.captionWidth, row.captionShown.c_str());
    row.line = dravkit::formatString(
        "the caption row x %.0f-%.0f (the picture's %.0f-%.0f, the room's %.0f-%.0f) at y %.0f: the timecode x "
        "%.0f-%.0f; ",
        row.x, right, in.fitted.x, in.fitted.right(), in.room.x, in.room.right(), row.y, row.timecodeX,
        row.timecodeX + in.timecodeWidth);
    if (row.counterState == 1)
        row.line += dravkit::formatString("the fps counter x %.0f-%.0f; ", row.counterX, row.counterX + in.counterWidth);
    else if (row.counterState == 2) row.line += "the fps counter not drawn (no room); ";
    else row.line += "no fps counter (none: stopped, or just started); ";
    if (row.captionShown.empty()) row.line += "the caption not drawn (no room)";
    else
        row.line += dravkit::formatString("the caption x %.0f-%.0f%s", right - row.captionShownWidth, right,
                                          row.cut ? " (cut short)" : "");
    return row;
}

std::vector<Rect> trimTileRects(const Rect& r, std::size_t count, std::int32_t width, std::int32_t height) {
    std::vector<Rect> out;
    const double aspect = aspectOf(width, height);
    const double column = (double(r.w) - 32 - 8) / 2;
    const double rowHeight = (double(r.h) - 24 - (count > 2 ? 8 : 0)) / (count < 3 ? 1 : 2);
    const double pictureHeight = rowHeight - 18;  // the label's band
    for (std::size_t k = 0; k < count; ++k) {
        const double x = r.x + 16 + double(k % 2) * (column + 8);
        const double y = r.y + 12 + double(k / 2) * (rowHeight + 8);
        out.push_back(fitInCell(x, y, column, std::max(pictureHeight, 0.0), aspect));
    }
    return out;
}

}  // namespace quor
