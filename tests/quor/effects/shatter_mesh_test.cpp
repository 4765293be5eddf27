// The shatter mesh's circle through three corners and its seed margin.

#include <gtest/gtest.h>

#include <limits>

#include "quor/effects/shatter_mesh.h"

namespace {

using quor::shatter::MeshTriangle;
using quor::shatter::SeedSpacing;
using Points = std::vector<std::pair<double, double>>;

TEST(Circumcircle, CentreRadiusAndCornersInArgumentOrder) {
    struct Case {
        Points points;
        std::int32_t i, a, b;
        double cx, cy, r2;
    } cases[] = {
        {{{0, 0}, {2, 0}, {0, 2}}, 0, 1, 2, 1, 1, 2},
        {{{0, 0}, {2, 0}, {0, 2}}, 0, 2, 1, 1, 1, 2},  // the other orientation
        {{{-20, -10}, {20, -10}, {0, 20}}, 0, 1, 2, 0, -5.0 / 3, 400 + (25.0 / 3) * (25.0 / 3)},
        {{{0, 0}, {1e-7, 0}, {0, 1e-7}}, 0, 1, 2, 0.5e-7, 0.5e-7, 0.5e-14},
    };
    for (const Case& c : cases) {
        MeshTriangle t;
        ASSERT_TRUE(quor::shatter::circumcircle(c.points, c.i, c.a, c.b, t)) << c.points[1].first;
        EXPECT_NEAR(t.centreX, c.cx, 1e-12 * std::max(1.0, std::abs(c.cx)));
        EXPECT_NEAR(t.centreY, c.cy, 1e-12);
        EXPECT_NEAR(t.radiusSquared, c.r2, 1e-9 * c.r2);
        EXPECT_EQ(std::vector<std::int32_t>({t.pointA, t.pointB, t.pointC}), std::vector<std::int32_t>({c.i, c.a, c.b}));
    }
}

TEST(Circumcircle, DegenerateTrianglesLeaveTheRecord) {
    const Points cases[] = {
        {{0, 0}, {1, 1}, {2, 2}},        // collinear
        {{3, 4}, {3, 4}, {5, 6}},        // two points equal
        {{0, 0}, {7e-8, 0}, {0, 7e-8}},  // D = 9.8e-15, below the bound
        {{0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {0, 2}},  // no number: nothing written
    };
    for (const Points& points : cases) {
        MeshTriangle t{7, 8, 9, 1.5, 2.5, 3.5};
        EXPECT_FALSE(quor::shatter::circumcircle(points, 0, 1, 2, t));
        EXPECT_EQ(t.pointA, 7);
        EXPECT_EQ(t.pointC, 9);
        EXPECT_EQ(t.centreX, 1.5);
        EXPECT_EQ(t.radiusSquared, 3.5);
    }
}

TEST(SeedMargin, SpacingMarginAndItsCapWithInclusiveEdges) {
    const SeedSpacing spread{0, 0, 100, 1, 20, 6};
    const SeedSpacing capped{0, 0, 1, 1, 100, 0};
    const SeedSpacing flat{0, 0, 100, 1, 0, 6};
    struct Case {
        const SeedSpacing& spacing;
        double width, height, x, y;
        bool inside;
    } cases[] = {
        {spread, 200, 100, 50, 50, true},  // margin about 5.51
        {spread, 200, 100, 5, 50, true},
        {spread, 200, 100, 3, 50, false},  // margin about 4.07
        {capped, 20, 10, 2.5, 5, true},    // the cap: a quarter of 10
        {capped, 20, 10, 17.5, 5, true},
        {capped, 20, 10, 2.4, 5, false},
        {capped, 20, 10, 17.6, 5, false},
        {capped, 20, 10, 10, 2.5, true},
        {capped, 20, 10, 10, 2.4, false},
        {flat, 1000, 1000, 2.2, 500, true},  // 0.35 of the least spacing: 2.1
        {flat, 1000, 1000, 2.0, 500, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quor::shatter::seedInsideMargin(c.spacing, 0, 0, c.width, c.height, c.x, c.y), c.inside)
            << c.x << "," << c.y << " in " << c.width << "x" << c.height;
}

}  // namespace
