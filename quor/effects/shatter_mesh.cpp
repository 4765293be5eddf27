// The shatter mesh's circumcircle and seed margin.

#include "quor/effects/shatter_mesh.h"

#include <algorithm>
#include <cmath>

namespace quor::shatter {

bool circumcircle(const std::vector<std::pair<double, double>>& points, std::int32_t i, std::int32_t a,
                  std::int32_t b, MeshTriangle& out) {
    const auto [xi, yi] = points.at(std::size_t(i));
    const auto [xa, ya] = points.at(std::size_t(a));
    const auto [xb, yb] = points.at(std::size_t(b));
    // Its sign follows the corners' orientation; both serve.
    const double d = 2 * (xa * (yb - yi) + xb * (yi - ya) + xi * (ya - yb));
    if (!(std::fabs(d) >= 1e-14)) return false;
    const double si = xi * xi + yi * yi, sa = xa * xa + ya * ya, sb = xb * xb + yb * yb;
    const double cx = (sa * (yb - yi) + sb * (yi - ya) + si * (ya - yb)) / d;
    const double cy = (sa * (xi - xb) + sb * (xa - xi) + si * (xb - xa)) / d;
    out.centreX = cx;
    out.centreY = cy;
    out.radiusSquared = (xi - cx) * (xi - cx) + (yi - cy) * (yi - cy);
    out.pointA = i;
    out.pointB = a;
    out.pointC = b;
    return true;
}

bool seedInsideMargin(const SeedSpacing& s, double left, double top, double width, double height, double x,
                      double y) {
    const double cap = 0.25 * std::min(width, height);
    const double distance = std::hypot(x - s.impactX, y - s.impactY);
    double spacing = s.spacingScale * std::pow(distance / s.reach + 0.08, s.exponent);
    if (!(spacing > s.minSpacing)) spacing = s.minSpacing;
    const double margin = std::min(0.35 * spacing, cap);
    return left + margin <= x && x <= left + width - margin && top + margin <= y && y <= top + height - margin;
}

}  // namespace quor::shatter
