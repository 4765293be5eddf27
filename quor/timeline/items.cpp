// The items of one track row: each in its box and colour with its body,
// label band, badges, flags and markers; narrow items as one-point strips;
// the corners, borders and selected items' outlines queued and drawn per row.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "dravkit/sequence/item_facts.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/document/document.h"
#include "quor/document/groups.h"
#include "quor/library/media_kind.h"
#include "quor/library/veiled_pictures.h"
#include "quor/subtitles/plain_text.h"
#include "quor/timeline/item_paint.h"
#include "quor/timeline/item_pictures.h"
#include "quor/timeline/paint.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"
#include "quor/timeline/track_scan.h"
#include "quor/toolbar/tag_colours.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;
using dravkit::ui::theme;

namespace {

constexpr float kPi = 3.14159265358979f;
const NVGcolor kNearBlack = nvgRGB(14, 14, 16);
const NVGcolor kOfflineRed = nvgRGB(152, 40, 46);
const NVGcolor kVeil = nvgRGBA(20, 20, 22, 130);

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

bool onlySpaces(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// The names of an effects region's stack, or its transition.
std::string regionLabel(const ds::Item& item) {
    if (!item.fx.transition.empty()) return item.fx.transition;
    const ds::Json* stack = &item.fx.effects;
    if (stack->kind == ds::Json::Object) stack = stack->find("stack");
    std::string names;
    if (stack && stack->kind == ds::Json::Array)
        for (const ds::Json& entry : stack->elements) {
            const ds::Json* label = entry.find("label");
            const ds::Json* plugin = entry.find("plugin");
            const std::string& name = label && label->kind == ds::Json::String    ? label->text
                                      : plugin && plugin->kind == ds::Json::String ? plugin->text
                                                                                   : std::string();
            names += (names.empty() ? "" : ", ") + (name.empty() ? std::string("?") : name);
        }
    return names;
}

// A clip's plug-in effects with at least one switched on.
bool hasActivePlugins(const ds::Item& item) {
    if (item.kind != ds::ItemKind::clip) return false;
    const ds::Json* stack = &item.clip.effects;
    if (stack->kind == ds::Json::Object) stack = stack->find("stack");
    if (!stack || stack->kind != ds::Json::Array) return false;
    for (const ds::Json& entry : stack->elements) {
        if (entry.kind != ds::Json::Object) continue;
        const ds::Json* on = entry.find("enabled");
        if (!on || on->kind != ds::Json::Bool || on->boolean) return true;
    }
    return false;
}

void fillPolygon(NVGcontext* vg, std::initializer_list<std::pair<float, float>> points, NVGcolor colour) {
    nvgBeginPath(vg);
    bool first = true;
    for (const auto& [x, y] : points) {
        if (first) nvgMoveTo(vg, x, y);
        else nvgLineTo(vg, x, y);
        first = false;
    }
    nvgClosePath(vg);
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

// The device pixels whose centres lie inside the polygon (even-odd), added
// to `pixels` (their top left corners): filled without smoothing as squares,
// the same pixels as the polygon's own fill, in a few points instead of
// many. The points are placed on the rasterizer's grid of 1/256 pixel first,
// so that a centre next to an edge falls on the side it falls on there. `m`
// maps points to device pixels, a scale and a move. False when no pixel is
// covered.
bool addCoveredPixels(const float (&m)[6], const float (&ux)[5], const float (&uy)[5],
                      std::vector<std::pair<float, float>>& pixels) {
    float x[5], y[5];
    for (int i = 0; i < 5; ++i) {
        x[i] = std::round((m[0] * ux[i] + m[4]) * 256) / 256;
        y[i] = std::round((m[3] * uy[i] + m[5]) * 256) / 256;
    }
    bool any = false;
    const float left = *std::min_element(x, x + 5), right = *std::max_element(x, x + 5);
    const float top = *std::min_element(y, y + 5), bottom = *std::max_element(y, y + 5);
    for (float py = std::floor(top); py < bottom; ++py)
        for (float px = std::floor(left); px < right; ++px) {
            const float qx = px + 0.5f, qy = py + 0.5f;
            bool inside = false;
            for (int i = 0, j = 4; i < 5; j = i++)
                if ((y[i] > qy) != (y[j] > qy) && qx < (x[j] - x[i]) * (qy - y[i]) / (y[j] - y[i]) + x[i])
                    inside = !inside;
            if (inside) {
                pixels.emplace_back(py, px);
                any = true;
            }
        }
    return any;
}

// The pixels as squares, those side by side on a line as one rectangle (the
// fill is their union either way).
void addPixelRuns(NVGcontext* vg, const float (&m)[6], std::vector<std::pair<float, float>>& pixels) {
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    for (std::size_t i = 0; i < pixels.size();) {
        std::size_t j = i + 1;
        while (j < pixels.size() && pixels[j].first == pixels[i].first &&
               pixels[j].second == pixels[j - 1].second + 1)
            ++j;
        const float py = pixels[i].first, px = pixels[i].second;
        nvgRect(vg, (px - m[4]) / m[0], (py - m[5]) / m[3], float(j - i) / m[0], 1 / m[3]);
        i = j;
    }
}

// The four corner masks of a box: the row colour outside its quarter
// circles; false when they cover no pixel. The masks are filled without
// smoothing: a small one covers a pixel or two, given as those pixels in
// `pixels` for addPixelRuns (`m`: the current transform in device pixels).
bool addCornerMasks(NVGcontext* vg, const Rect& b, float r, const float (&m)[6],
                    std::vector<std::pair<float, float>>& pixels) {
    bool any = false;
    const float cx[4] = {b.x + r, b.right() - r, b.right() - r, b.x + r};
    const float cy[4] = {b.y + r, b.y + r, b.bottom() - r, b.bottom() - r};
    const float px[4] = {b.x, b.right(), b.right(), b.x};
    const float py[4] = {b.y, b.y, b.bottom(), b.bottom()};
    static const float kCos[4] = {1, std::cos(kPi / 6), std::cos(2 * kPi / 6), std::cos(3 * kPi / 6)};
    static const float kSin[4] = {0, std::sin(kPi / 6), std::sin(2 * kPi / 6), std::sin(3 * kPi / 6)};
    for (int k = 0; k < 4; ++k) {
        const float sx = px[k] < cx[k] ? -1.0f : 1.0f, sy = py[k] < cy[k] ? -1.0f : 1.0f;
        float x[5] = {px[k]}, y[5] = {py[k]};
        for (int i = 0; i <= 3; ++i) {
            x[i + 1] = cx[k] + sx * r * kCos[i];
            y[i + 1] = cy[k] + sy * r * kSin[i];
        }
        if (r * std::max(std::fabs(m[0]), std::fabs(m[3])) < 1.5f && m[1] == 0 && m[2] == 0 && m[0] != 0 &&
            m[3] != 0) {
            any = addCoveredPixels(m, x, y, pixels) || any;
            continue;
        }
        nvgMoveTo(vg, x[0], y[0]);
        for (int i = 1; i < 5; ++i) nvgLineTo(vg, x[i], y[i]);
        nvgClosePath(vg);
        any = true;
    }
    return any;
}

}  // namespace

std::string cadrellTitle(const std::string& label) {
    return label.rfind("Auto Cadrell", 0) == 0 ? label : "Auto Cadrell · " + label;
}

std::string pathFileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

NVGcolor offlineColour() { return nvgRGB(92, 22, 27); }

bool promptGenerated(const ds::Item& item) {
    if (item.kind != ds::ItemKind::generate || item.generate.result.path.empty()) return false;
    std::error_code error;
    return std::filesystem::exists(item.generate.result.path, error);
}

ItemColour itemColour(const ds::Item& item, const Timeline::GroupColour& group) {
    const auto& t = theme();
    ItemColour out;
    switch (item.kind) {
        case ds::ItemKind::clip:
            out.pictureCode = item.clip.picture ? 1 : 2;
            if (!item.clip.timeline.empty()) out.colour = t[34];
            else if (!item.clip.picture) out.colour = t[26];
            else out.colour = mediaKind(item.clip.source.path) == kStillMedia ? t[28] : t[25];
            break;
        case ds::ItemKind::cadrell:
            out.pictureCode = 3;
            out.colour = t[29];
            break;
        case ds::ItemKind::title: out.colour = t[32]; break;
        case ds::ItemKind::lottie: out.colour = t[31]; break;
        case ds::ItemKind::subtitle: out.colour = t[30]; break;
        case ds::ItemKind::fxregion: out.colour = t[33]; break;
        case ds::ItemKind::generate:
            if (promptGenerated(item))
                out.colour = mediaKind(item.generate.result.path) == kVideoMedia ? t[25] : t[28];
            else
                out.colour = nvgRGB(92, 84, 186);
            break;
    }
    if (group.found) out.colour = group.colour;
    return out;
}

std::string itemLabel(const ds::Item& item) {
    if (!item.name.empty()) return item.name;
    std::string text;
    switch (item.kind) {
        case ds::ItemKind::clip: text = pathFileName(item.clip.source.path); break;
        case ds::ItemKind::subtitle: text = subtitlePlainText(item); break;
        case ds::ItemKind::title:
            if (const ds::Json* words = item.title.params.find("text"); words && words->kind == ds::Json::String)
                text = oneLine(words->text);
            break;
        case ds::ItemKind::lottie:
            text = pathFileName(item.lottie.file.path);
            if (text.empty()) text = "motion graphics";
            break;
        case ds::ItemKind::generate:
            text = oneLine(item.generate.prompt);
            if (onlySpaces(text)) text = "AI Prompt Clip";
            break;
        case ds::ItemKind::fxregion:
            text = regionLabel(item);
            if (text.empty()) text = "no effect";
            break;
        case ds::ItemKind::cadrell: break;
    }
    return text.empty() ? ds::itemKindName(item.kind) : text;
}

ItemBoxes itemBoxes(float x0, float x1, float rowY, float rowHeight, const Rect& span) {
    ItemBoxes b;
    const float left = std::max(span.x - 2, x0), right = std::min(span.right() + 2, x1);
    b.raw = {left, rowY + 1, right - left, rowHeight - 2};
    b.inset = b.raw;
    if (x0 >= span.x - 2) {
        b.inset.x += 0.5f;
        b.inset.w -= 0.5f;
    }
    if (x1 <= span.right() + 2) b.inset.w -= 0.5f;
    b.inset.w = std::max(b.inset.w, 1.0f);
    b.radius = std::min({3.0f, b.inset.w / 2, b.inset.h / 2});
    return b;
}

float labelBandHeight(float insetHeight) { return std::clamp(std::round(0.4f * insetHeight), 14.0f, 22.0f); }

std::size_t flagsShown(const Rect& raw, std::size_t count) {
    std::size_t shown = 0;
    for (float fx = raw.right() - 6; shown < count && fx > raw.x + 40; fx -= 11) ++shown;
    return shown;
}

void roundedRectPath(NVGcontext* vg, const Rect& r, float radius) {
    const float rr = std::clamp(radius, 0.0f, std::max(0.0f, std::min(r.w / 2, r.h / 2)));
    if (rr < 0.25f) {
        nvgRect(vg, r.x, r.y, r.w, r.h);
        return;
    }
    // Corners top right, bottom right, bottom left, top left, each a quarter
    // circle through four points, or three under two points of radius (the
    // edge then moves by under a tenth of a pixel).
    const float cx[4] = {r.right() - rr, r.right() - rr, r.x + rr, r.x + rr};
    const float cy[4] = {r.y + rr, r.bottom() - rr, r.bottom() - rr, r.y + rr};
    // The corners' directions, from the top, clockwise, worked out once.
    struct Turn {
        int steps;
        float c[16], s[16];
        explicit Turn(int n) : steps(n) {
            for (int k = 0; k < 4; ++k)
                for (int i = 0; i < steps; ++i) {
                    const float a = float(k * (steps - 1) + i) * kPi / float(2 * (steps - 1)) - kPi / 2;
                    c[k * steps + i] = std::cos(a);
                    s[k * steps + i] = std::sin(a);
                }
        }
    };
    static const Turn fine(4), coarse(3);
    const Turn& turn = rr < 2 ? coarse : fine;
    nvgMoveTo(vg, r.x + rr, r.y);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < turn.steps; ++i)
            nvgLineTo(vg, cx[k] + rr * turn.c[k * turn.steps + i], cy[k] + rr * turn.s[k * turn.steps + i]);
    nvgClosePath(vg);
}

void strokeRoundedRects(NVGcontext* vg, const std::vector<RoundedBox>& boxes, NVGcolor colour, float width) {
    if (!vg || boxes.empty()) return;
    const float half = width / 2;
    nvgBeginPath(vg);
    for (const RoundedBox& b : boxes) {
        const float w = std::max(b.box.w - width, 0.0f), h = std::max(b.box.h - width, 0.0f);
        const float r = std::max(0.0f, std::min({b.radius - half, (b.box.w - width) / 2, (b.box.h - width) / 2}));
        roundedRectPath(vg, {b.box.x + half, b.box.y + half, w, h}, r);
    }
    nvgStrokeColor(vg, colour);
    nvgStrokeWidth(vg, width);
    nvgStroke(vg);
}

Timeline::GroupColour Timeline::groupColourOf(const TimelineFrame& frame, const Item& item) const {
    GroupColour out;
    if (!frame.document || item.group.empty()) return out;
    const ds::SourceGroup* group = frame.document->live.findGroup(item.group);
    if (!group) return out;
    const NVGcolor* colour =
        dravkit::ui::findTagColor(theme().groupColors, groupColourName(frame.document->live, *group).c_str());
    out.colour = colour ? *colour : theme()[38];
    out.found = true;
    return out;
}

void Timeline::drawItems(TimelineFrame& frame, const Row& row, const Rect& clip) {
    NVGcontext* vg = frame.vg;
    if (!vg || !row.track || !(framesPerPoint > 0)) return;
    const auto& t = theme();
    const ds::Sequence& shown = shownSequence ? *shownSequence : frame.document->live;
    const ds::Track& track = *row.track;
    const float px = frame.ui && frame.ui->input ? frame.ui->input->pointerX : -1e9f;
    const float py = frame.ui && frame.ui->input ? frame.ui->input->pointerY : -1e9f;
    const bool hoverLights = !gesture && dragMode == 0;
    const NVGcolor accent = t[9];
    const NVGcolor blue = clipColourOf();
    const double spanLeft = clip.x, spanRight = clip.right();

    std::vector<RoundedBox> corners;
    struct Border {
        NVGcolor colour;
        RoundedBox box;
    };
    std::vector<Border> borders;
    float strip = -1e9f;
    // Strips of one colour side by side are one fill: the same pixels, as
    // each lies on whole points. Drawn before anything else of the row, so
    // that what is drawn keeps its order.
    struct StripRun {
        float x = 0, w = 0;
        NVGcolor colour{};
    } strips;
    const auto endStrips = [&] {
        if (strips.w > 0) fillRect(vg, {strips.x, row.y + 1, strips.w, row.height - 2}, strips.colour);
        strips.w = 0;
    };

    // Items are kept in start order (reading and every edit sort them), so
    // those starting right of the span form the tail and are never read.
    const auto end = std::partition_point(track.items.begin(), track.items.end(), [&](const ds::Item& item) {
        return !(xOfFrame(double(item.start)) > spanRight);
    });
    // Those before the first whose reach (the latest end up to it) meets the
    // span end left of it, as every item before them does: never read either.
    auto begin = track.items.begin();
    if (const std::vector<std::int64_t>* reach = shownTrackReach(*this, track))
        begin += std::partition_point(reach->begin(), reach->end(),
                                      [&](std::int64_t e) { return xOfFrame(double(e)) < spanLeft; }) -
                 reach->begin();
    for (auto it = begin; it < end; ++it) {
        const ds::Item& item = *it;
        const float x0 = xOfFrame(double(item.start));
        const float x1 = xOfFrame(double(item.start + item.duration));
        if (x1 < spanLeft || x0 > spanRight) continue;
        if (x1 - x0 < 1 && strip > x0) continue;  // this point has its strip already

        const bool noPicture = (item.kind == ds::ItemKind::clip && !item.clip.picture) ||
                               item.kind == ds::ItemKind::subtitle || item.kind == ds::ItemKind::fxregion;
        const bool dimmed = !item.enabled || (noPicture && track.mute);
        const bool selected = selection.count(item.id) > 0;
        ItemColour ic = itemColour(item, groupColourOf(frame, item));
        NVGcolor c = ic.colour;
        if (dimmed) c = nvgLerpRGBA(c, t[3], 0.6f);

        if (x1 - x0 < 1) {
            const float sx = std::floor(x0);
            const NVGcolor colour = selected ? accent : c;
            if (strips.w > 0 && sx == strips.x + strips.w && std::memcmp(&colour, &strips.colour, sizeof colour) == 0) {
                strips.w += 1;
            } else {
                endStrips();
                strips = {sx, 1, colour};
            }
            strip = sx + 1;
            continue;
        }
        endStrips();

        const ItemBoxes b = itemBoxes(x0, x1, row.y, row.height, clip);
        const Rect& raw = b.raw;
        const Rect& in = b.inset;
        const bool offline =
            frame.offlineFiles &&
            ((item.kind == ds::ItemKind::clip && frame.offlineFiles->count(item.clip.source.path)) ||
             (item.kind == ds::ItemKind::lottie && frame.offlineFiles->count(item.lottie.file.path)));
        if (offline) c = kOfflineRed;

        const float lh = labelBandHeight(in.h);
        const Rect area{in.x, in.y, in.w, in.h - lh};
        const Rect bandRect{std::max(clip.x, in.x), in.bottom() - lh, in.right() - std::max(clip.x, in.x), lh};
        // Only a band of 14 points or more shows its label; only a pill over 30.
        const bool labelled = item.kind == ds::ItemKind::cadrell ? raw.w > 30 : bandRect.w >= 14;
        const std::string label = labelled ? itemLabel(item) : std::string();

        // What a box under 14 points draws stays inside it, markers aside:
        // such boxes, most of a zoomed-out view, need no clip of their own.
        const bool clipped = in.w >= 14 || !item.markers.empty() || item.kind == ds::ItemKind::cadrell;
        if (clipped) {
            nvgSave(vg);
            nvgIntersectScissor(vg, in.x, in.y, in.w, in.h);
        }
        if (item.kind == ds::ItemKind::cadrell) {
            fillRect(vg, in, nvgLerpRGBA(c, t[3], 0.15f), b.radius > 0 ? b.radius : 0);
            // The title pill; the item's cells come from its own painter.
            const std::string title = cadrellTitle(label);
            if (raw.w > 30 && frame.ui) {
                const float tx = std::max(clip.x, raw.x) + 6;
                const float pw = std::min(raw.right() - tx, frame.ui->textWidth(title, 11) + 6);
                fillRect(vg, {tx - 3, raw.y + 2, pw, 14}, nvgLerpRGBA(c, t[3], 0.4f), 2);
                frame.ui->text(tx, raw.y + 9, frame.ui->elideMiddle(title, raw.right() - tx - 6, 11), t[6], 11,
                               NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            }
        } else if (item.kind != ds::ItemKind::clip) {
            fillRect(vg, in, offline ? offlineColour() : nvgLerpRGBA(c, t[3], 0.15f));
            if (!offline) drawItemPictures(*this, frame, item, area, raw, x0, nvgLerpRGBA(c, t[3], 0.15f));
            if (dimmed && !offline) fillRect(vg, area, kVeil);
            const bool pending = item.kind == ds::ItemKind::generate && !promptGenerated(item) && in.w > 70 &&
                                 [&] {
                                     const ds::Json* status = item.extra.find("status");
                                     return status && status->kind == ds::Json::String && status->text == "pending";
                                 }();
            const float pendingW = pending && frame.ui ? frame.ui->textWidth("PENDING", 11) + 10 : 0;
            drawLabelBand(frame, bandRect, c, label, ds::iconKind(item, false), pending ? pendingW + 6 : 0, false);
            if (pending) {
                const Rect badge{in.right() - 3 - pendingW, bandRect.y + 2, pendingW, std::max(lh - 4, 10.0f)};
                fillRect(vg, badge, t[23], 3);
                frame.ui->text(badge.x + badge.w / 2, badge.y + badge.h / 2, "PENDING", nvgRGB(24, 24, 27), 11,
                               NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
            }
            if (item.kind == ds::ItemKind::fxregion && !item.fx.transition.empty()) {
                const Rect r{in.right() - 22, in.y + 4, 18, 13};
                if (area.h >= 21 && r.x >= std::max(clip.x, in.x) + 4 && r.right() <= clip.right()) {
                    fillRect(vg, r, nvgRGB(24, 24, 27), 3);
                    const float l = r.x + 3.5f, rr = r.x + 14.5f, m = (l + rr) / 2, top = r.y + 3, bottom = r.y + 10;
                    nvgBeginPath(vg);
                    nvgMoveTo(vg, l, top);
                    nvgBezierTo(vg, m, top, m, bottom, rr, bottom);
                    nvgMoveTo(vg, l, bottom);
                    nvgBezierTo(vg, m, bottom, m, top, rr, top);
                    nvgLineCap(vg, NVG_ROUND);
                    nvgStrokeColor(vg, t[6]);
                    nvgStrokeWidth(vg, 1.3f);
                    nvgStroke(vg);
                }
            }
        } else {
            fillRect(vg, in, offline ? offlineColour() : nvgLerpRGBA(c, kNearBlack, 0.72f));
            if (!offline) drawItemPictures(*this, frame, item, area, raw, x0, c);
            const bool compound = !item.clip.timeline.empty();
            if (offline && !compound && frame.cachedPreview) {
                // The last pictures known of the missing file, under a red veil.
                const double rate = shown.rate.den < 1 ? 25.0 : double(shown.rate.num) / double(shown.rate.den);
                if (rate > 0) {
                    const std::string& path = item.clip.source.path;
                    const quor::FrameProvider picture = [&](double seconds, int& w, int& h) {
                        return frame.cachedPreview(path, seconds, false, w, h);
                    };
                    bool notReady = false;
                    drawVeiledFilmstrip(vg, area, x0, double(item.clip.in) / rate,
                                        ds::signedSpeed(item.clip) * framesPerPoint / rate, picture, notReady);
                    if (notReady) picturePending = true;
                }
            }
            const int kind = mediaKind(item.clip.source.path);
            // Badges at the band's right end, decided before the band.
            float reserve = 0;
            const std::string speed = ds::speedLabel(item.clip);
            const float speedW = !speed.empty() && in.w > 48 && frame.ui ? frame.ui->textWidth(speed, 11) + 10 : 0;
            if (speedW > 0) reserve += speedW + 3;
            const bool muted = !item.clip.sound && ds::soundCarrierOf(shown, item) == &item &&
                               (!item.clip.picture || kind == kVideoMedia) && in.w > 30;
            if (muted) reserve += 22;
            if (dimmed || (muted && !item.clip.picture)) fillRect(vg, area, kVeil);
            const Rect fx = drawLabelBand(frame, bandRect, c, label, ds::iconKind(item, kind == kStillMedia), reserve,
                                          hasActivePlugins(item));
            if (fx.w > 0) clipFxBadge(frame, item, fx, {clip.x, row.y, clip.w, row.height});
            float bx = in.right() - 3;
            const float badgeH = std::max(lh - 4, 10.0f);
            if (muted) {
                bx -= 19;
                fillRect(vg, {bx, bandRect.y + 2, 19, badgeH}, nvgRGB(24, 24, 27), 3);
                const float m = bandRect.y + 2 + badgeH / 2, a = bx + 9.5f;
                fillRect(vg, {a - 6.5f, m - 2, 2.5f, 4}, t[6]);
                fillPolygon(vg, {{a - 4, m - 2}, {a - 0.5f, m - 5}, {a - 0.5f, m + 5}, {a - 4, m + 2}}, t[6]);
                nvgBeginPath(vg);
                nvgMoveTo(vg, a + 2, m - 2.5f);
                nvgLineTo(vg, a + 6.5f, m + 2.5f);
                nvgMoveTo(vg, a + 2, m + 2.5f);
                nvgLineTo(vg, a + 6.5f, m - 2.5f);
                nvgStrokeColor(vg, t[6]);
                nvgStrokeWidth(vg, 1.3f);
                nvgStroke(vg);
                bx -= 3;
            }
            if (speedW > 0) {
                bx -= speedW;
                fillRect(vg, {bx, bandRect.y + 2, speedW, badgeH}, accent, 3);
                frame.ui->text(bx + speedW / 2, bandRect.y + 2 + badgeH / 2, speed, t[10], 11,
                               NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
            }
        }

        // Flags from the right edge, the last first; markers in blue.
        const std::size_t flags = flagsShown(raw, item.flags.size());
        for (std::size_t i = 0; i < flags; ++i) {
            const float fx = raw.right() - 6 - 11 * float(i);
            const NVGcolor colour = tagColourNamed(item.flags[item.flags.size() - 1 - i]);
            fillPolygon(vg, {{fx - 7, raw.y + 4}, {fx, raw.y + 6.5f}, {fx - 7, raw.y + 9}}, colour);
            fillRect(vg, {fx - 8.1f, raw.y + 3, 1.2f, 11}, colour);
        }
        for (const ds::Marker& marker : item.markers) {
            const float mx = std::round(xOfFrame(double(item.start + marker.frame))) + 0.5f;
            if (mx < raw.x || mx > raw.right()) continue;
            fillPolygon(vg, {{mx - 4, raw.y + 4}, {mx + 4, raw.y + 4}, {mx + 4, raw.y + 9}, {mx, raw.y + 13},
                             {mx - 4, raw.y + 9}},
                        blue);
        }
        drawWaitingBars(frame, item, track, raw);
        if (clipped) nvgRestore(vg);

        corners.push_back({in, b.radius});
        const bool hovered = hoverLights && px >= in.x && px < in.right() && py >= in.y && py < in.bottom();
        borders.push_back({hovered ? nvgLerpRGBA(c, nvgRGB(255, 255, 255), 0.35f) : c, {in, b.radius}});
        if (selected) outlines.push_back({in.x, in.y, in.w, in.h, b.radius, accent, 2.0f});
    }
    endStrips();

    // Square bodies get their corners cut by the row's colour.
    const float ratio = frame.pixelRatio > 0 ? frame.pixelRatio : 1;
    bool anyCorner = false;
    float m[6];
    nvgCurrentTransform(vg, m);
    for (float& v : m) v *= ratio;
    std::vector<std::pair<float, float>> pixels;
    nvgBeginPath(vg);
    for (const RoundedBox& corner : corners)
        if (corner.radius >= 0.5f) anyCorner = addCornerMasks(vg, corner.box, corner.radius, m, pixels) || anyCorner;
    addPixelRuns(vg, m, pixels);
    if (anyCorner) {
        nvgShapeAntiAlias(vg, 0);
        nvgFillColor(vg, nvgLerpRGBA(t[3], t[1], 0.35f));
        nvgFill(vg);
        nvgShapeAntiAlias(vg, 1);
    }
    // One stroke per run of equal colour.
    std::vector<RoundedBox> run;
    for (std::size_t i = 0; i < borders.size(); ++i) {
        run.push_back(borders[i].box);
        const NVGcolor& a = borders[i].colour;
        const bool last = i + 1 == borders.size();
        if (last || std::memcmp(&a, &borders[i + 1].colour, sizeof a) != 0) {
            strokeRoundedRects(vg, run, a, 1);
            run.clear();
        }
    }
}

}  // namespace quor
