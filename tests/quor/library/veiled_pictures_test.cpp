// The veiled picture of a library tile and the veiled filmstrip of a
// timeline item, drawn headless on the software rasterizer and read back.
#include "quor/library/veiled_pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "tests/picture_check.h"

namespace {

using dravkit::ui::Rect;

constexpr int kW = 200, kH = 60;

std::array<int, 3> at(const std::vector<uint8_t>& px, int x, int y) {
    const uint8_t* p = px.data() + (std::size_t(y) * kW + std::size_t(x)) * 4;
    return {p[0], p[1], p[2]};
}

// A colour seen through the veil (RGB 92, 22, 27 at 0.42 over it).
std::array<int, 3> veiled(int r, int g, int b) {
    auto mix = [](int c, int v) { return int(c * 0.58 + v * 0.42 + 0.5); };
    return {mix(r, 92), mix(g, 22), mix(b, 27)};
}

bool near(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 3) return false;
    return true;
}

// A 4 x 2 picture: columns red, green, blue, white.
int makePicture(NVGcontext* vg) {
    const uint8_t cols[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (const auto& c : cols) rgba.insert(rgba.end(), c, c + 4);
    return nvgCreateImageRGBA(vg, 4, 2, NVG_IMAGE_NEAREST, rgba.data());
}

TEST(VeiledPicture, CoversTheRectangleUnderTheVeil) {
    const auto px = picturetest::drawnOffscreen(kW, kH, [](NVGcontext* vg) {
        const int image = makePicture(vg);
        // 40 x 40: the picture is scaled to 80 x 40 and its middle half shows.
        quor::drawVeiledPicture(vg, Rect{10, 10, 40, 40}, image, 4, 2, 0);
        // Nothing without a picture or a size.
        quor::drawVeiledPicture(vg, Rect{100, 10, 40, 40}, 0, 4, 2, 0);
        quor::drawVeiledPicture(vg, Rect{150, 10, 40, 40}, image, 0, 2, 0);
        quor::drawVeiledPicture(vg, Rect{60, 10, 0, 40}, image, 4, 2, 0);
    });
    ASSERT_FALSE(px.empty());
    EXPECT_TRUE(near(at(px, 20, 30), veiled(0, 255, 0)));
    EXPECT_TRUE(near(at(px, 40, 30), veiled(0, 0, 255)));
    EXPECT_TRUE(near(at(px, 11, 11), veiled(0, 255, 0)));
    EXPECT_TRUE(near(at(px, 5, 30), {0, 0, 0}));
    EXPECT_TRUE(near(at(px, 55, 30), {0, 0, 0}));
    for (int x : {110, 160})
        EXPECT_TRUE(near(at(px, x, 30), {0, 0, 0})) << x;
}

TEST(VeiledPicture, RoundedCorners) {
    const auto px = picturetest::drawnOffscreen(kW, kH, [](NVGcontext* vg) {
        quor::drawVeiledPicture(vg, Rect{10, 10, 40, 40}, makePicture(vg), 4, 2, 10);
    });
    ASSERT_FALSE(px.empty());
    EXPECT_TRUE(near(at(px, 10, 10), {0, 0, 0}));
    EXPECT_TRUE(near(at(px, 30, 30), veiled(0, 255, 0)) || near(at(px, 30, 30), veiled(0, 0, 255)));
}

struct Strip {
    int calls = 0;
    std::vector<double> times;
    int stopAt = -1;      // the call that answers "no more"
    int notReadyAt = -1;  // the call that answers "not ready"
    bool drawn = false;
    bool notReady = false;
};

std::vector<uint8_t> drawStrip(Strip& s, Rect r, float x0, double start, double secondsPerPoint) {
    return picturetest::drawnOffscreen(kW, kH, [&](NVGcontext* vg) {
        const int image = makePicture(vg);
        s.drawn = quor::drawVeiledFilmstrip(
            vg, r, x0, start, secondsPerPoint,
            [&](double t, int& w, int& h) {
                const int call = s.calls++;
                s.times.push_back(t);
                w = 4, h = 2;
                if (call == s.stopAt) return -1;
                if (call == s.notReadyAt) return 0;
                return image;
            },
            s.notReady);
    });
}

TEST(VeiledFilmstrip, TilesAlongTime) {
    Strip s;
    const auto px = drawStrip(s, Rect{50, 10, 100, 20}, 0, 10, 0.5);
    ASSERT_FALSE(px.empty());
    EXPECT_TRUE(s.drawn);
    EXPECT_FALSE(s.notReady);
    // Tiles 2 to 7 of 20 points from x 0; the last reaches the right edge.
    ASSERT_EQ(s.calls, 6);
    EXPECT_DOUBLE_EQ(s.times[0], 10 + 2.5 * 20 * 0.5);
    EXPECT_DOUBLE_EQ(s.times[5], 10 + 7.5 * 20 * 0.5);
    // A 2:1 picture on a square tile: 40 x 20 centred, its middle shows; of
    // tile 2 (40 to 60) only the blue half lies inside the rectangle.
    EXPECT_TRUE(near(at(px, 55, 20), veiled(0, 0, 255)));
    EXPECT_TRUE(near(at(px, 65, 20), veiled(0, 255, 0)));
    EXPECT_TRUE(near(at(px, 75, 20), veiled(0, 0, 255)));
    EXPECT_TRUE(near(at(px, 45, 20), {0, 0, 0}));   // outside the rectangle
    EXPECT_TRUE(near(at(px, 155, 20), {0, 0, 0}));  // the last tile is clipped
}

TEST(VeiledFilmstrip, StopsEmptiesAndLimits) {
    {
        Strip s;  // too low for a tile
        const auto px = drawStrip(s, Rect{0, 10, 100, 6}, 0, 0, 1);
        EXPECT_FALSE(s.drawn);
        EXPECT_EQ(s.calls, 0);
        EXPECT_TRUE(near(at(px, 10, 12), {0, 0, 0}));
    }
    {
        Strip s;  // 2,000 points of 20-point tiles: at most 64
        drawStrip(s, Rect{0, 10, 2000, 20}, 0, 0, 1);
        EXPECT_TRUE(s.drawn);
        EXPECT_EQ(s.calls, 64);
    }
    {
        Strip s;  // "no more" on the third tile: two tiles, the veil over all
        s.stopAt = 2;
        const auto px = drawStrip(s, Rect{0, 10, 100, 20}, 0, 0, 1);
        EXPECT_TRUE(s.drawn);
        EXPECT_EQ(s.calls, 3);
        EXPECT_TRUE(near(at(px, 25, 20), veiled(0, 255, 0)));
        EXPECT_TRUE(near(at(px, 50, 20), veiled(0, 0, 0)));
    }
    {
        Strip s;  // the second tile not ready yet
        s.notReadyAt = 1;
        const auto px = drawStrip(s, Rect{0, 10, 60, 20}, 0, 0, 1);
        EXPECT_TRUE(s.drawn);
        EXPECT_TRUE(s.notReady);
        EXPECT_EQ(s.calls, 4);  // tiles 0 to 3: the last starts at the right edge
        EXPECT_TRUE(near(at(px, 30, 20), veiled(0, 0, 0)));
    }
    {
        Strip s;  // nothing ready: nothing drawn, not even the veil
        s.stopAt = 0;
        const auto px = drawStrip(s, Rect{0, 10, 60, 20}, 0, 0, 1);
        EXPECT_FALSE(s.drawn);
        EXPECT_TRUE(near(at(px, 10, 20), {0, 0, 0}));
    }
}

}  // namespace
