#include "quor/beats/beat_grid_draw.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/edit/common.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr double kMaxFrame = 9007199254740992.0;  // 2^53

// The stroke alphas of the drawing, on the theme's text colour.
constexpr float kDownbeatAlpha = 0.22f, kBeatAlpha = 0.08f, kBetweenAlpha = 0.05f;
constexpr float kBarTickAlpha = 0.55f, kClipBeatAlpha = 0.32f, kClipDownbeatAlpha = 0.82f;

NVGcolor textColour(float alpha) { return nvgTransRGBAf(dravkit::ui::theme()[6], alpha); }

// A view's frame as a whole frame a double holds exactly (a view start far
// off or not a number must not reach an integer conversion).
int64_t wholeFrame(double frame) {
    if (std::isnan(frame)) return 0;
    return int64_t(std::clamp(frame, -kMaxFrame, kMaxFrame));
}

// The x of a frame, on the middle of a device pixel, with `origin` the frame
// that lies at `left`.
float placeX(int64_t frame, double origin, float left, double framesPerPoint, float deviceScale) {
    const double scale = std::max(double(deviceScale), 1.0);
    const double points = (double(frame) - origin) / std::max(framesPerPoint, 1e-9) + left;
    return float(std::round(points * scale) / scale + 0.5 / scale);
}

bool onPixelCentre(double deviceCoordinate) {
    return std::abs(deviceCoordinate - std::floor(deviceCoordinate) - 0.5) < 1e-6;
}

// Vertical lines, each a stroke of `width` points from `top` to `bottom`;
// `smooth` when the stroke would be anti-aliased.
//
// Lines on pixel centres of a whole-pixel transform are filled as columns of
// thin triangles without fringes instead: a triangle with its base one device
// pixel wide at the top and its tip on the pixel's centre line at the bottom
// covers exactly the pixel centres of the column between ends that fall
// between pixel centres. An unsmoothed stroke one pixel wide is one such
// column. A smoothed stroke is too, with ends on pixel edges: its fringe's
// coverage at a pixel centre d pixels from the line's is half the stroke's
// width plus half a pixel, less d, at most 1 (a stroke 1 pixel wide reaches
// its neighbours with 0, one 1.5 wide with a quarter), so each column gets
// the line's colour at that coverage. A software rasterizer shades in 4x4
// blocks: a rectangle's two triangles, or a fringe's strips, would each visit
// every block down the line.
void strokeLines(NVGcontext* vg, const std::vector<float>& xs, float top, float bottom, NVGcolor colour,
                 float width, float deviceScale = 0, bool smooth = false) {
    if (xs.empty()) return;
    float t[6];
    nvgCurrentTransform(vg, t);
    const double scale = deviceScale;
    const bool whole = t[0] == 1 && t[1] == 0 && t[2] == 0 && t[3] == 1 &&
                       double(t[4]) * scale == std::round(double(t[4]) * scale) &&
                       double(t[5]) * scale == std::round(double(t[5]) * scale);
    const double topPixel = double(top + t[5]) * scale, bottomPixel = double(bottom + t[5]) * scale;
    std::vector<float> coverage;  // of the columns 0, 1, ... pixels from the line's
    if (smooth && topPixel == std::round(topPixel) && bottomPixel == std::round(bottomPixel)) {
        const double reach = (double(width) * scale + 1) / 2;
        for (int d = 0; reach - d > 1e-6 && d < 4; ++d) coverage.push_back(float(std::min(1.0, reach - d)));
    } else if (!smooth && double(width) * scale == 1 && !onPixelCentre(topPixel) && !onPixelCentre(bottomPixel)) {
        coverage.push_back(1);
    }
    if (deviceScale > 0 && whole && !coverage.empty() && bottom > top) {
        const float half = 0.5f / deviceScale;
        std::vector<float> between;  // off the pixel centres: stroked as they are
        nvgSave(vg);
        nvgShapeAntiAlias(vg, 0);
        auto column = [&](float x) {
            nvgBeginPath(vg);
            nvgMoveTo(vg, x - half, top);
            nvgLineTo(vg, x, bottom);
            nvgLineTo(vg, x + half, top);
            nvgClosePath(vg);
            nvgFill(vg);
        };
        for (size_t d = 0; d < coverage.size(); ++d) {
            nvgFillColor(vg, nvgTransRGBAf(colour, colour.a * coverage[d]));
            const float offset = float(d) / deviceScale;
            for (float x : xs) {
                if (!onPixelCentre(double(x + t[4]) * scale)) {
                    if (d == 0) between.push_back(x);
                    continue;
                }
                column(x - offset);
                if (d > 0) column(x + offset);
            }
        }
        nvgRestore(vg);
        strokeLines(vg, between, top, bottom, colour, width);
        return;
    }
    nvgBeginPath(vg);
    for (float x : xs) {
        nvgMoveTo(vg, x, top);
        nvgLineTo(vg, x, bottom);
    }
    nvgStrokeColor(vg, colour);
    nvgStrokeWidth(vg, width);
    nvgStroke(vg);
}

bool isDownbeat(const BeatGrid& grid, uint64_t index) {
    return grid.beatsPerBar > 0 && int64_t(index % uint64_t(grid.beatsPerBar)) == grid.downbeatPhase;
}

std::string rangeText(const ds::Sequence& sequence, const BeatSpan& span) {
    return timelineRange(sequence, span.start, span.end);
}

}  // namespace

std::string describeBeatSpans(const ds::Sequence& sequence, const std::vector<BeatSpan>& spans) {
    if (spans.empty()) return "none";
    struct Group {
        const BeatSpan* first;
        std::string ranges;
    };
    std::vector<Group> groups;
    bool layered = false;
    for (const BeatSpan& span : spans) {
        std::string range = rangeText(sequence, span);
        if (span.layer > 0) {
            layered = true;
            for (const BeatSpan& above : spans)
                if (above.layer == span.layer - 1 && above.start <= span.start && span.start < above.end) {
                    range += " under " + sequence.trackLabel(*above.track) + "'s " + above.item->id;
                    break;
                }
        }
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return g.first->item->id == span.item->id; });
        if (group == groups.end())
            groups.push_back({&span, std::move(range)});
        else
            group->ranges += ", " + range;
    }
    constexpr size_t kShown = 12;
    std::string text;
    if (groups.size() > 1)
        text = dravkit::formatString("%zu grids%s: ", groups.size(),
                                     layered ? " (some over each other: both drawn)" : "");
    for (size_t i = 0; i < groups.size() && i < kShown; ++i) {
        const BeatSpan& span = *groups[i].first;
        const ds::Item& clip = *span.item;
        const std::string name =
            clip.name.empty() ? std::filesystem::path(clip.clip.source.path).filename().string() : clip.name;
        const std::string follows = span.grid.name.empty() ? "" : ", the grid of " + span.grid.name;
        const std::string division = span.grid.division == 1 ? "" : ", " + beatDivisionText(span.grid.division);
        text += dravkit::formatString("%s%s %s %s (%zu beats, %.1f BPM%s%s) %s", i ? "; " : "",
                                      sequence.trackLabel(*span.track).c_str(), clip.id.c_str(), name.c_str(),
                                      span.grid.beats ? span.grid.beats->size() : size_t(0), span.grid.bpm,
                                      follows.c_str(), division.c_str(), groups[i].ranges.c_str());
    }
    if (groups.size() > kShown) text += dravkit::formatString("; and %zu more sounds", groups.size() - kShown);
    return text;
}

void drawBeatGrid(NVGcontext* vg, dravkit::ui::Ui& ui, const ds::Sequence& sequence, const CadrellItems* items,
                  const dravkit::ui::Rect& ruler, const dravkit::ui::Rect& lanes, double viewStart,
                  double framesPerPoint, float deviceScale, bool describe, const GridSources* sources) {
    const std::string mode = beatGridMode(sequence);
    const double fps = edit::fpsOf(sequence);
    const int64_t first = wholeFrame(std::floor(viewStart)) - 1;
    const int64_t last = wholeFrame(std::ceil(viewStart + lanes.w * framesPerPoint)) + 1;
    const std::vector<BeatSpan> spans = sources ? BeatGrid::beatSpansOf(sequence, *sources, items, nullptr, true)
                                                : BeatGrid::beatSpansOf(sequence, items, nullptr, true);

    // Lower grids first, so that the top one is drawn over them.
    std::vector<const BeatSpan*> order;
    for (const BeatSpan& span : spans) order.push_back(&span);
    std::stable_sort(order.begin(), order.end(),
                     [](const BeatSpan* a, const BeatSpan* b) { return a->layer > b->layer; });

    enum { kBetween, kBeat, kDownbeat };
    int counts[3] = {0, 0, 0};
    int fainter = 0;
    struct Bar {
        float x;
        int64_t number;
    };
    std::vector<float> ticks;                              // under the top layer's downbeats
    std::vector<std::pair<float, std::string>> numbers;  // the bar numbers drawn, at their x
    // Nothing is drawn with the grid off, but it still describes itself.
    if (mode == "off" || !(framesPerPoint > 0)) order.clear();
    nvgSave(vg);
    // The lines lie on the middle of device pixels: smoothing their edges
    // would only smear them, and a software rasterizer pays for every
    // smoothed edge over the lanes' whole height.
    nvgShapeAntiAlias(vg, 0);
    for (const BeatSpan* span : order) {
        if (span->end < first || span->start > last) continue;
        const BeatGrid& grid = span->grid;
        const double pointsPerBeat = averageBeatInterval(grid) * fps / framesPerPoint;
        const int lines = gridSubdivisions(grid);
        bool shows[3];
        shows[kDownbeat] = std::max(1, grid.beatsPerBar) * pointsPerBeat >= 1;
        shows[kBeat] = mode == "beats" && gridEvery(grid) * pointsPerBeat >= 6;
        shows[kBetween] = mode == "beats" && grid.division > 0 && grid.division < 1 && lines >= 2 &&
                          pointsPerBeat / lines >= 6;
        if (!shows[kDownbeat] && !shows[kBeat] && !shows[kBetween]) continue;

        std::vector<float> xs[3];
        forEachGridLine(sequence, *span, first, last, [&](const GridLine& line, int64_t frame) {
            const int kind = line.sub != 0 ? kBetween : line.downbeat ? kDownbeat : kBeat;
            if (!shows[kind]) return;
            const float x = placeX(frame, viewStart, lanes.x, framesPerPoint, deviceScale);
            if (x >= lanes.x && x <= lanes.right()) xs[kind].push_back(x);
        });
        const float fade = span->layer > 0 ? 0.5f : 1.0f;
        const float alphas[3] = {kBetweenAlpha, kBeatAlpha, kDownbeatAlpha};
        for (int kind : {kBetween, kBeat, kDownbeat}) {
            strokeLines(vg, xs[kind], lanes.y, lanes.bottom(), textColour(alphas[kind] * fade), 1,
                        std::max(deviceScale, 1.0f));
            counts[kind] += int(xs[kind].size());
            if (span->layer > 0) fainter += int(xs[kind].size());
        }

        if (span->layer != 0 || !shows[kDownbeat]) continue;
        std::vector<Bar> bars;
        forEachSpanBeat(sequence, *span, first, last, [&](uint64_t index, int64_t frame) {
            if (!isDownbeat(grid, index)) return;
            const float x = placeX(frame, viewStart, lanes.x, framesPerPoint, deviceScale);
            if (x >= lanes.x && x <= lanes.right())
                bars.push_back({x, (int64_t(index) - grid.downbeatPhase) / grid.beatsPerBar + 1});
        });
        std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.x < b.x; });
        // Numbers that would crowd the one before are left out.
        float lastEnd = 0;
        bool drawnOne = false;
        for (const Bar& bar : bars) {
            ticks.push_back(bar.x);
            const float x = bar.x + 3;
            if (drawnOne && x < lastEnd + 6) continue;
            std::string number = std::to_string(bar.number);
            const float width = ui.literalWidth(number, 10);
            if (x + width > ruler.right()) continue;
            numbers.push_back({x, std::move(number)});
            lastEnd = x + width;
            drawnOne = true;
        }
    }
    // The ruler's ticks and numbers after every span's lines: each kind of
    // drawing then goes to the GPU as one draw.
    strokeLines(vg, ticks, ruler.bottom() - 9, ruler.bottom(), textColour(kBarTickAlpha), 1,
                std::max(deviceScale, 1.0f));
    for (const auto& [x, number] : numbers)
        ui.literalText(x, ruler.bottom() - 5, number, dravkit::ui::theme()[7], 10, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    const int barNumbers = int(numbers.size());
    nvgRestore(vg);

    if (!describe) return;
    std::string text = "none (no sound with beats used as the grid)";
    if (!spans.empty())
        text = dravkit::formatString(
            "%s (Beat Grid: %s); in view %d downbeats, %d beats, %s%d bar numbers%s",
            describeBeatSpans(sequence, spans).c_str(), mode.c_str(), counts[kDownbeat], counts[kBeat],
            counts[kBetween] ? dravkit::formatString("%d lines between beats, ", counts[kBetween]).c_str() : "",
            barNumbers,
            fainter ? dravkit::formatString(" (%d of the lines a lower grid's, fainter)", fainter).c_str() : "");
    static std::string lastText;
    if (text == lastText) return;
    lastText = text;
    dravkit::logMessage("beats", "the grid: %s", text.c_str());
}

void drawClipBeatTicks(NVGcontext* vg, const ds::Sequence& sequence, const ds::Item& clip,
                       const CadrellItems* items, const dravkit::ui::Rect& row, float clipX, double framesPerPoint,
                       float deviceScale, bool describe) {
    const BeatGrid grid = BeatGrid::gridOf(sequence, clip, items);
    if (!grid.hasBeats() || !(framesPerPoint > 0) || row.h < 4 || row.w < 1) return;
    const double fps = edit::fpsOf(sequence);
    const double pointsPerBeat = averageBeatInterval(grid) * fps / framesPerPoint;
    const bool shows[2] = {pointsPerBeat >= 6, std::max(1, grid.beatsPerBar) * pointsPerBeat >= 1};
    int counts[2] = {0, 0};  // beats, downbeats
    if (shows[0] || shows[1]) {
        // The source seconds the row shows, a frame wider on each side.
        double a = clip.sourceTimeAt(double(clip.start) + (row.x - clipX) * framesPerPoint) / fps;
        double b = clip.sourceTimeAt(double(clip.start) + (row.right() - clipX) * framesPerPoint) / fps;
        if (a > b) std::swap(a, b);
        a -= 1 / fps;
        b += 1 / fps;
        const std::vector<double>& beats = *grid.beats;
        const size_t from = size_t(std::lower_bound(beats.begin(), beats.end(), a) - beats.begin());
        const int64_t clipEnd = clip.start + clip.duration;
        nvgSave(vg);
        for (int pass = 0; pass < 2; ++pass) {
            if (!shows[pass]) continue;
            std::vector<float> xs;
            for (size_t i = from; i < beats.size() && beats[i] <= b; ++i) {
                if (isDownbeat(grid, i) != (pass == 1)) continue;
                const std::optional<int64_t> frame = beatFrame(clip, fps, beats[i]);
                if (!frame || *frame < clip.start || *frame > clipEnd) continue;
                const float x = placeX(*frame, double(clip.start), clipX, framesPerPoint, deviceScale);
                if (x >= row.x && x <= row.right()) xs.push_back(x);
            }
            strokeLines(vg, xs, row.y, row.bottom(), textColour(pass ? kClipDownbeatAlpha : kClipBeatAlpha),
                        pass ? 1.5f : 1.0f, std::max(deviceScale, 1.0f), true);
            counts[pass] = int(xs.size());
        }
        nvgRestore(vg);
    }

    if (!describe) return;
    const std::string text = dravkit::formatString(
        "%d downbeats, %d beats in view (beats %.1f pt apart%s%s)%s", counts[1], counts[0], pointsPerBeat,
        shows[0] ? "" : ": not drawn under 6", shows[1] ? "" : ", the bars under a point: none drawn",
        grid.name.empty() ? "" : (", the grid of " + grid.name).c_str());
    static std::map<std::string, std::string> kept;
    std::string& last = kept[clip.id];
    if (text == last) return;
    last = text;
    dravkit::logMessage("beats", "ticks on %s: %s", clip.id.c_str(), text.c_str());
}

}  // namespace quor
