#pragma once
// A glyph's contours as move, line and cubic steps, with each contour's
// hole flag and the box of all points. Made once, then shared read-only.

#include <cstdint>
#include <vector>

namespace quor::motion {

struct GlyphOutline {
    enum Verb : std::uint8_t { Move = 0, Line = 1, Cubic = 2, Close = 3 };
    std::vector<float> points;        // x, y alternating; y down, origin on the baseline
    std::vector<std::uint8_t> verbs;  // Move and Line take one point, Cubic three
    std::vector<std::uint8_t> holes;  // one per contour: 1 for a hole
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Twice a contour's signed area and its box, gathered while it is drawn.
struct ContourRecord {
    double area2 = 0;
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
};

// A contour is a hole when it winds against the largest contour of the
// group of contours whose boxes overlap or touch it, directly or by a chain.
void markHoles(GlyphOutline& outline, const std::vector<ContourRecord>& records);

// Writes figures into an outline, gathering each contour's area and box on
// the way so that the hole flags need no second pass over the curves.
class OutlineSink {
public:
    explicit OutlineSink(GlyphOutline& outline) : out_(outline) {}

    void beginFigure(double x, double y);
    void addLine(double x, double y);
    void addBezier(double x1, double y1, double x2, double y2, double x3, double y3);
    void endFigure();  // also closes a figure left open
    // Box and hole flags: false for an outline without contours.
    bool finish();

    void addPoint(double x, double y);
    void closeFigure();

private:
    GlyphOutline& out_;
    double curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0;
    bool open_ = false;
    ContourRecord record_;
    std::vector<ContourRecord> closed_;
};

}  // namespace quor::motion
