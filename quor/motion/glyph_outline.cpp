#include "quor/motion/glyph_outline.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quor::motion {

namespace {

double cross(double ax, double ay, double bx, double by) { return ax * by - bx * ay; }

int findRoot(std::vector<int>& parent, int i) {
    while (parent[std::size_t(i)] != i) {
        parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        i = parent[std::size_t(i)];
    }
    return i;
}

}  // namespace

void markHoles(GlyphOutline& outline, const std::vector<ContourRecord>& records) {
    const int n = int(records.size());
    std::vector<int> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const ContourRecord& a = records[std::size_t(i)];
            const ContourRecord& b = records[std::size_t(j)];
            if (a.minX <= b.maxX && a.maxX >= b.minX && a.minY <= b.maxY && a.maxY >= b.minY)
                parent[std::size_t(findRoot(parent, i))] = findRoot(parent, j);
        }
    std::vector<double> dominant(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        double& d = dominant[std::size_t(findRoot(parent, i))];
        if (std::fabs(records[std::size_t(i)].area2) > std::fabs(d)) d = records[std::size_t(i)].area2;
    }
    outline.holes.assign(std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
        outline.holes[std::size_t(i)] =
            (records[std::size_t(i)].area2 > 0) != (dominant[std::size_t(findRoot(parent, i))] > 0) ? 1 : 0;
}

void OutlineSink::addPoint(double x, double y) {
    out_.points.push_back(float(x));
    out_.points.push_back(float(y));
    record_.minX = std::min(record_.minX, x);
    record_.minY = std::min(record_.minY, y);
    record_.maxX = std::max(record_.maxX, x);
    record_.maxY = std::max(record_.maxY, y);
}

void OutlineSink::closeFigure() {
    if (!open_) return;
    record_.area2 += cross(curX_, curY_, startX_, startY_);
    closed_.push_back(record_);
    record_ = ContourRecord();
    open_ = false;
}

void OutlineSink::beginFigure(double x, double y) {
    if (open_) {
        out_.verbs.push_back(GlyphOutline::Close);
        closeFigure();
    }
    out_.verbs.push_back(GlyphOutline::Move);
    addPoint(x, y);
    curX_ = startX_ = x;
    curY_ = startY_ = y;
    open_ = true;
}

void OutlineSink::addLine(double x, double y) {
    out_.verbs.push_back(GlyphOutline::Line);
    addPoint(x, y);
    record_.area2 += cross(curX_, curY_, x, y);
    curX_ = x;
    curY_ = y;
}

void OutlineSink::addBezier(double x1, double y1, double x2, double y2, double x3, double y3) {
    out_.verbs.push_back(GlyphOutline::Cubic);
    addPoint(x1, y1);
    addPoint(x2, y2);
    addPoint(x3, y3);
    const double x0 = curX_, y0 = curY_;
    // The exact doubled area the cubic sweeps about the origin.
    record_.area2 += (6 * cross(x0, y0, x1, y1) + 3 * cross(x0, y0, x2, y2) + cross(x0, y0, x3, y3) +
                      3 * cross(x1, y1, x2, y2) + 3 * cross(x1, y1, x3, y3) + 6 * cross(x2, y2, x3, y3)) /
                     10;
    curX_ = x3;
    curY_ = y3;
}

void OutlineSink::endFigure() {
    if (open_) {
        out_.verbs.push_back(GlyphOutline::Close);
        closeFigure();
    }
    curX_ = startX_;
    curY_ = startY_;
}

bool OutlineSink::finish() {
    endFigure();
    if (out_.verbs.empty()) return false;
    markHoles(out_, closed_);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (std::size_t i = 0; i + 1 < out_.points.size(); i += 2) {
        minX = std::min(minX, out_.points[i]);
        maxX = std::max(maxX, out_.points[i]);
        minY = std::min(minY, out_.points[i + 1]);
        maxY = std::max(maxY, out_.points[i + 1]);
    }
    out_.minX = minX;
    out_.minY = minY;
    out_.maxX = maxX;
    out_.maxY = maxY;
    return true;
}

}  // namespace quor::motion
