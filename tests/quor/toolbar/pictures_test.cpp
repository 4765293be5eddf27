// The row and its icons drawn on the GPU, compared with reference pictures
// and checked where the icons keep their own colours.

#include <cmath>
#include <cstdlib>

#include "toolbar_fixture.h"
#include "dravkit/ui/theme.h"
#include "quor/toolbar/icons.h"
#include "tests/picture_check.h"

namespace {

using toolbartest::Row;

struct Pixel {
    int r, g, b;
    int sum() const { return r + g + b; }
};

Pixel at(const std::vector<uint8_t>& px, int w, int x, int y) {
    const std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
    return {px[i], px[i + 1], px[i + 2]};
}

struct Pictures : Row {
    static constexpr int kW = 1800, kH = 34;

    // The row at `width` (or at the width its names need, measured by a
    // first pass that is then painted over).
    std::vector<uint8_t> picture(int w, int h, const std::function<float()>& width) {
        return picturetest::drawnOffscreen(w, h, [&](NVGcontext* vg) {
            drawRow(1800, vg);
            nvgBeginPath(vg);
            nvgRect(vg, 0, 0, float(w), float(h));
            nvgFillColor(vg, nvgRGBA(0, 0, 0, 255));
            nvgFill(vg);
            drawRow(width(), vg);
            bar.drawTooltip(frame);
        });
    }
    void compare(const std::vector<uint8_t>& px, int w, int h, const std::string& name) {
        ASSERT_FALSE(px.empty());
        if (picturetest::writeReferenceInstead(px, w, h, name)) GTEST_SKIP() << "wrote";
        picturetest::expectMatchesReference(px, w, h, name);
    }
};

TEST_F(Pictures, CompactRow) {
    controls.tool = 9;
    frame.monitorOn = false;
    frame.scrubSound = false;
    frame.levelLeft = 0.5f;
    frame.levelRight = 0.97f;
    const auto px = picture(kW, kH, [] { return 1005.f; });
    EXPECT_NE(bar.describe().find("the names beside the icons: none"), std::string::npos);
    compare(px, kW, kH, "toolbar/compact.png");
}

TEST_F(Pictures, RowWithTheToolsNames) {
    frame.soundActive = true;
    const auto px = picture(kW, kH, [this] { return std::ceil(bar.toolsNeed); });
    EXPECT_TRUE(bar.namesBesideTools);
    EXPECT_FALSE(bar.namesBesideAll);
    compare(px, kW, kH, "toolbar/tools_names.png");
}

TEST_F(Pictures, RowWithEveryName) {
    controls.holdPositions = true;
    frame.zoomPosition = 0.8;
    frame.verticalZoom = 2;
    frame.levelLeft = frame.levelRight = 0.1f;
    const auto px = picture(kW, kH, [this] { return std::ceil(bar.allNeed); });
    EXPECT_TRUE(bar.namesBesideAll);
    compare(px, kW, kH, "toolbar/all_names.png");
}

TEST_F(Pictures, ChooserOpenOverTheTimeline) {
    constexpr int w = 420, h = 300;
    controls.chooserOpen = true;
    controls.tool = 6;
    input.pointerX = 80;
    input.pointerY = 34 + 4 + 4 + 24 * 3 + 12;  // over Position's row
    const auto px = picture(w, h, [] { return 1005.f; });
    compare(px, w, h, "toolbar/chooser.png");
}

TEST_F(Pictures, TooltipUnderTheHoveredControl) {
    constexpr int w = 500, h = 70;
    const auto px = picturetest::drawnOffscreen(w, h, [&](NVGcontext* vg) {
        drawRow(1500, vg);
        pointAt("edit.cover");
        drawRow(1500, vg);
        clock += 0.6;
        drawRow(1500, vg);
        bar.drawTooltip(frame);
    });
    compare(px, w, h, "toolbar/tooltip.png");
}

TEST(Icons, KeepTheirOwnColoursAndMirrors) {
    constexpr int w = 340, h = 40;
    const NVGcolor dim = dravkit::ui::theme()[7];
    const NVGcolor white = nvgRGBA(255, 255, 255, 255);
    const auto px = picturetest::drawnOffscreen(w, h, [&](NVGcontext* vg) {
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, w, h);
        nvgFillColor(vg, nvgRGBA(0, 0, 0, 255));
        nvgFill(vg);
        quor::drawControlIcon(vg, "zoom.close", 20, 20, dim);
        quor::drawControlIcon(vg, "sound.on", 60, 20, dim, false);  // named for what a click does: sound is off
        quor::drawAudioSkimIcon(vg, 100, 20, white, true);
        quor::drawAudioSkimIcon(vg, 140, 20, white, false);
        quor::drawSelectAroundIcon(vg, 200, 20, white, -1);
        quor::drawSelectAroundIcon(vg, 240, 20, white, 1);
        quor::drawToolIcon(vg, 42, 300, 20, white);
    });
    ASSERT_FALSE(px.empty());

    const Pixel playhead = at(px, w, 18, 19);
    EXPECT_GT(playhead.r, 200);
    EXPECT_LT(playhead.b, 100) << "the lens's playhead keeps the accent";
    const Pixel cross = at(px, w, 65, 19);
    EXPECT_GT(cross.r, 180);
    EXPECT_GT(cross.r, 2 * cross.g) << "the sound-off cross stays red";

    const double barOn = at(px, w, 92, 20).sum(), barOff = at(px, w, 132, 20).sum();
    EXPECT_NEAR(barOff / barOn, 0.55, 0.08) << "waveform bars while scrubbing is silent";
    EXPECT_EQ(at(px, w, 101, 14).sum(), at(px, w, 141, 14).sum()) << "the scrub line keeps its colour";

    double mirrored = 0, plain = 0;
    for (int y = 8; y < 32; ++y)
        for (int dx = -12; dx < 12; ++dx) {
            mirrored += std::abs(at(px, w, 200 + dx, y).sum() - at(px, w, 240 - dx - 1, y).sum());
            plain += std::abs(at(px, w, 200 + dx, y).sum() - at(px, w, 240 + dx, y).sum());
        }
    EXPECT_LT(mirrored / (24 * 24), 12) << "Before mirrors After";
    EXPECT_GT(plain / (24 * 24), 60);

    int lit = 0;
    for (int y = 5; y < 35; ++y)
        for (int x = 285; x < 315; ++x) lit += at(px, w, x, y).sum() > 0;
    EXPECT_EQ(lit, 0) << "no icon for a kind outside the ten";
}

}  // namespace
