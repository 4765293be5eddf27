// The timeline's view over time: fit, fit and back, zoom about a frame, the
// zoom level of the toolbar's slider, showing a span and revealing a frame,
// the limits each frame keeps, and the hit tests on the last frame's rows.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/document/timecode.h"
#include "quor/edit/common.h"
#include "quor/timeline/timeline.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr double kClosestFramesPerPoint = 1.0 / 24.0;  // 24 points a frame

}  // namespace

std::int64_t Timeline::viewLengthFor(std::int64_t length, double fps) {
    const std::int64_t quarter = length / 4;
    const std::int64_t tenSeconds = std::llround(fps * 10);
    return std::max(length + (quarter < 2 ? 1 : quarter), tenSeconds);
}

std::int64_t Timeline::maxViewLengthFor(std::int64_t length, double fps) {
    return std::max(viewLengthFor(length, fps), std::int64_t(std::llround(fps * 14400)));
}

std::int64_t Timeline::viewLengthOf(const ds::Sequence& sequence) {
    return viewLengthFor(sequence.endFrame(), edit::fpsOf(sequence));
}

std::int64_t Timeline::maxViewLengthOf(const ds::Sequence& sequence) {
    return maxViewLengthFor(sequence.endFrame(), edit::fpsOf(sequence));
}

void Timeline::applyPendingFit() {
    if (!fitPending || viewLength <= 0 || !(lanesWidth > 1)) return;
    viewStart = 0;
    framesPerPoint = double(viewLength) / lanesWidth;
    fitPending = false;
}

void Timeline::clampView(std::int64_t longest) {
    if (!(lanesWidth > 0)) return;
    const double fit = double(longest) / lanesWidth;
    framesPerPoint = std::clamp(framesPerPoint, std::min(fit, kClosestFramesPerPoint), fit);
    viewStart = std::clamp(viewStart, 0.0, std::max(0.0, double(longest) - framesPerPoint * lanesWidth));
}

void Timeline::zoomToFit() {
    fitPending = true;
    if (viewLength > 0 && lanesWidth > 1) {
        viewStart = 0;
        framesPerPoint = double(viewLength) / lanesWidth;
    }
}

void Timeline::toggleFit() {
    if (savedView.kept) {
        viewStart = savedView.start;
        framesPerPoint = savedView.framesPerPoint;
        savedView.kept = false;
        fitPending = false;
        return;
    }
    savedView = {viewStart, framesPerPoint, true};
    zoomToFit();
}

void Timeline::zoomAbout(double factor, double frame) {
    applyPendingFit();
    if (!(framesPerPoint > 0)) return;
    const float anchorX = std::clamp(xOfFrame(frame), lanesX, lanesX + lanesWidth);
    framesPerPoint *= factor;
    if (maxViewLength > 0) clampView(maxViewLength);
    viewStart = frame - double(anchorX - lanesX) * framesPerPoint;
    if (maxViewLength > 0) clampView(maxViewLength);
    savedView.kept = false;
}

double Timeline::setZoomLevel(const ds::Sequence& sequence, double level, double frame) {
    if (!(lanesWidth > 0)) return 0;
    const double fit = double(std::max<std::int64_t>(maxViewLengthOf(sequence), 1)) / lanesWidth;
    const double t = std::clamp(std::isnan(level) ? 0.0 : level, 0.0, 1.0);
    const double chosen = fit <= kClosestFramesPerPoint ? fit : fit * std::pow(kClosestFramesPerPoint / fit, t);
    const float anchorX = framesPerPoint > 0 && !fitPending ? std::clamp(xOfFrame(frame), lanesX, lanesX + lanesWidth)
                                                            : lanesX + lanesWidth / 2;
    framesPerPoint = chosen;
    fitPending = false;
    savedView.kept = false;
    const double offset = double(anchorX - lanesX) * framesPerPoint;
    viewStart = frame - offset;
    return offset;
}

double Timeline::zoomLevel(const ds::Sequence& sequence) const {
    const double fit = double(std::max<std::int64_t>(maxViewLengthOf(sequence), 1)) / std::max(lanesWidth, 1.0f);
    if (fit <= kClosestFramesPerPoint || !(framesPerPoint > 0)) return 1;
    return std::clamp(std::log(framesPerPoint / fit) / std::log(kClosestFramesPerPoint / fit), 0.0, 1.0);
}

void Timeline::showFrames(double from, double to) {
    if (!(from < to) || !(lanesWidth > 0)) return;
    fitPending = false;
    savedView.kept = false;
    viewStart = from;
    framesPerPoint = (to - from) / lanesWidth;
}

void Timeline::revealFrame(std::int64_t frame) {
    const double visible = double(lanesWidth) * framesPerPoint;
    const double f = double(frame);
    if (viewStart <= f && f <= viewStart + visible) return;
    viewStart = f - visible / 4;
    viewStart = std::min(viewStart, double(std::max(viewLength, frame)) - visible);
    viewStart = std::max(viewStart, 0.0);
}

std::string Timeline::describeView(const ds::Sequence& sequence) const {
    const std::int64_t last = std::llround(viewStart + double(lanesWidth) * framesPerPoint);
    return dravkit::formatString("view %s-%s (%.3f frames per point, %.4f s per point; the lanes %.0f pt, the sequence %s)",
                                 formatTimecode(std::llround(viewStart), sequence.rate).c_str(),
                                 formatTimecode(last, sequence.rate).c_str(), framesPerPoint,
                                 framesPerPoint / edit::fpsOf(sequence), double(lanesWidth),
                                 formatTimecode(sequence.endFrame(), sequence.rate).c_str());
}

const ds::Track* Timeline::trackAt(const ds::Sequence& sequence, float y) const {
    if (rows.size() != sequence.tracks.size()) return nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (y >= rows[i].y && y < rows[i].y + rows[i].height) return &sequence.tracks[i];
    return nullptr;
}

const ds::Item* Timeline::itemAt(const ds::Sequence& sequence, float x, float y) const {
    if (x < lanesX || x > lanesX + lanesWidth) return nullptr;
    const ds::Track* track = trackAt(sequence, y);
    if (!track) return nullptr;
    const double g = frameAtX(x);
    const ds::Item* found = nullptr;
    for (const ds::Item& item : track->items)
        if (double(item.start) <= g && g < double(item.start + item.duration)) found = &item;
    return found;
}

bool Timeline::isOverTracks(float x, float y) const {
    return lanesX <= x && x <= lanesX + lanesWidth && rowsTop - 4 <= y && y <= panelTop + panelHeight - kStripHeight;
}

bool Timeline::isOverHeaderOrRuler(float x, float y) const { return x < lanesX || y < panelTop + kRulerHeight; }

bool Timeline::isAboveRows(float y) const { return rows.empty() ? y < rowsTop : y < rows.front().y; }

std::vector<std::int64_t> Timeline::editPoints(const ds::Sequence& sequence, const CadrellItems* cadrellItems) const {
    std::vector<std::int64_t> points;
    const double fps = edit::fpsOf(sequence);
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items) {
            const std::int64_t end = item.start + item.duration;
            points.push_back(item.start);
            points.push_back(end);
            const CadrellResult* result = item.kind == ds::ItemKind::cadrell && cadrellItems
                                              ? cadrellItems->resultOf(item.id)
                                              : nullptr;
            if (!result || result->state != CadrellResult::kReady) continue;
            // Every clip of the plan after the first begins at a cut.
            for (std::size_t i = 1; i < result->clipSongStarts.size(); ++i) {
                const std::int64_t at = std::llround((result->clipSongStarts[i] - result->songStart) * fps) + item.start;
                if (at > item.start && at < end) points.push_back(at);
            }
        }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

}  // namespace quor
