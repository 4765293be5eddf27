#pragma once
// The geometry tests of the shatter transition's mesh: the circle through a
// triangle's corners, which the Delaunay builder keeps with each triangle,
// and whether a seed point lies far enough inside the picture area.

#include <cstdint>
#include <utility>
#include <vector>

namespace quor::shatter {

struct MeshTriangle {
    std::int32_t pointA = 0, pointB = 0, pointC = 0;  // indices into the point list
    double centreX = 0, centreY = 0;                  // of the circle through them
    double radiusSquared = 0;
};

// The local seed spacing at p: max(spacingScale × (|p − impact| / reach + 0.08)^exponent, minSpacing).
struct SeedSpacing {
    double impactX = 0, impactY = 0;
    double reach = 1;
    double exponent = 1;
    double spacingScale = 0;
    double minSpacing = 0;
};

// The circle through points i, a and b (corners kept in that order); false,
// with `out` untouched, for a degenerate triangle (|D| below 1e-14, an
// absolute bound: the builder's points lie within ±0.5).
bool circumcircle(const std::vector<std::pair<double, double>>& points, std::int32_t i, std::int32_t a,
                  std::int32_t b, MeshTriangle& out);

// Whether (x, y) lies at least a margin inside the area, edges included: 0.35
// of the local spacing, at most a quarter of the area's smaller side.
bool seedInsideMargin(const SeedSpacing& spacing, double left, double top, double width, double height, double x,
                      double y);

}  // namespace quor::shatter
