// The viewers' zoom and pan, its texts, the preview quality and the menus.
#include <gtest/gtest.h>

#include "quor/viewer/viewer_zoom.h"
#include "tests/quor/app/app_test_support.h"

namespace quor {
namespace {

using dravkit::ui::Rect;

// A 1920-pixel sequence fitted 480x270 pt into a 600x400 area, at 2 px a point.
ViewerGeometry geometry() {
    ViewerGeometry g;
    g.area = {100, 50, 600, 400};
    g.fit = {160, 115, 480, 270};
    g.pixels = 1920;
    return g;
}
constexpr float kScale = 2;

TEST(ViewerZoom, PercentTexts) {
    struct Case {
        double factor;
        const char* text;
    } cases[] = {{0.0625, "6.25 %"}, {0.125, "12.5 %"}, {0.25, "25 %"}, {0.5, "50 %"},  {1, "100 %"},
                 {3, "300 %"}, {0.1105, "11.05 %"}, {0.205, "21 %"}};
    for (const Case& c : cases) EXPECT_EQ(zoomPercentText(c.factor), c.text) << c.factor;
    EXPECT_EQ(zoomShownText(0), "Fit");
}

TEST(ViewerZoom, FactorsAreClampedAndTheLineSaysWhatIsShown) {
    struct Case {
        double factor;
        double stored;
        const char* shown;
    } cases[] = {{0.5, 0.5, "50 %"}, {10, 3, "300 %"}, {0, 0, "Fit"}};
    for (const Case& c : cases) {
        ViewerZoomState z;
        const std::string line = zoomViewer(z, geometry(), kScale, kSequenceViewer, c.factor, -1, -1, "test");
        EXPECT_DOUBLE_EQ(z.zoom, c.stored) << c.factor;
        EXPECT_EQ(line.rfind(std::string("the sequence's viewer: zoom ") + c.shown + " (test): ", 0), 0u) << line;
    }
}

TEST(ViewerZoom, WithoutAPictureNothingChanges) {
    ViewerGeometry g = geometry();
    g.pixels = 0;
    ViewerZoomState z{2, 0, 0};
    apptest::LogTap tap("viewer");
    EXPECT_EQ(zoomViewer(z, g, kScale, kSequenceViewer, 0.5, -1, -1, "Z"), "no picture to zoom");
    EXPECT_DOUBLE_EQ(z.zoom, 2);
    ASSERT_EQ(tap.lines().size(), 1u);
    EXPECT_EQ(tap.lines()[0], "the sequence's viewer: zoom 50 % (Z): no picture to zoom");
}

TEST(ViewerZoom, ZoomingAboutThePointerKeepsThatPointOfThePictureStill) {
    const ViewerGeometry g = geometry();
    ViewerZoomState z;
    Rect view;
    const float ax = 250, ay = 200;
    const Rect before = placeZoomed(z, g, kScale, view);
    const float u = (ax - before.x) / before.w, v = (ay - before.y) / before.h;
    zoomViewer(z, g, kScale, kSequenceViewer, 1, ax, ay, "test");
    const Rect after = placeZoomed(z, g, kScale, view);
    EXPECT_NEAR(after.x + u * after.w, ax, 0.5);
    EXPECT_NEAR(after.y + v * after.h, ay, 0.5);
    EXPECT_TRUE(largerThanArea(after, g.area));
    EXPECT_TRUE(viewIsPart(after, view));
}

TEST(ViewerZoom, PanIsClampedSoAWidePictureShowsNoMarginAndASmallOneIsCentred) {
    const ViewerGeometry g = geometry();
    Rect view;
    ViewerZoomState wide{1, 10000, -10000};
    const Rect big = placeZoomed(wide, g, kScale, view);
    EXPECT_FLOAT_EQ(big.x, g.area.x);             // the left edge at the area's
    EXPECT_FLOAT_EQ(big.bottom(), g.area.bottom());
    // 25 % of 1920 px at 2 px a point: 240 pt, narrower than the area.
    ViewerZoomState small{0.25, 300, 300};
    const Rect centred = placeZoomed(small, g, kScale, view);
    EXPECT_FLOAT_EQ(small.panX, 0);
    EXPECT_FLOAT_EQ(centred.x + centred.w / 2, g.area.x + g.area.w / 2);
    EXPECT_FALSE(largerThanArea(centred, g.area));
    EXPECT_FALSE(viewIsPart(centred, view));
    const std::string line = zoomViewer(small, g, kScale, kSequenceViewer, 0.25, -1, -1, "test");
    EXPECT_NE(line.find("all of it in the viewer"), std::string::npos) << line;
}

TEST(ViewerZoom, AWheelNotchFromFitStartsFromTheFittedMagnification) {
    const ViewerGeometry g = geometry();
    ViewerZoomState z;
    const double fitted = effectiveZoom(z, g, kScale);
    EXPECT_DOUBLE_EQ(fitted, 480.0 * 2 / 1920);
    zoomViewer(z, g, kScale, kSequenceViewer, fitted * 1.1, 300, 200, "Cmd-scroll");
    EXPECT_NEAR(effectiveZoom(z, g, kScale), 0.55, 1e-9);
    // Between levels: the zoom menu checks nothing.
    for (const auto& item : viewerZoomMenu(z.zoom).items) EXPECT_FALSE(item.checked) << item.label;
}

TEST(ViewerZoom, ZoomMenuChecksFitOrTheMatchingLevel) {
    struct Case {
        double zoom;
        int checkedId;
    } cases[] = {{0, kMenuFit}, {0.5, kMenuFit + 4}, {1, kMenuFit + 6}, {3, kMenuFit + 8}};
    for (const Case& c : cases) {
        int checked = 0;
        for (const auto& item : viewerZoomMenu(c.zoom).items)
            if (item.checked) checked = item.id;
        EXPECT_EQ(checked, c.checkedId) << c.zoom;
    }
    EXPECT_EQ(viewerZoomMenu(0).items[7].label, "100 %  (Actual Size)");
}

TEST(ViewerZoom, PreviewQualityScalesPlaybackOnlyAndItsBadgeShowsWhilePlaying) {
    struct Case {
        int level;
        float playback;
        const char* badge;
    } cases[] = {{kQualityFull, 1, ""}, {kQualityHalf, 0.5f, "HALF QUALITY"}, {kQualityQuarter, 0.25f, "QUARTER QUALITY"}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(previewScale(c.level, true), c.playback);
        EXPECT_FLOAT_EQ(previewScale(c.level, false), 1);
        EXPECT_EQ(qualityBadgeText(c.level, true, 400), c.badge);
        EXPECT_EQ(qualityBadgeText(c.level, false, 400), "");
        EXPECT_EQ(qualityBadgeText(c.level, true, 119), "");
    }
    EXPECT_EQ(qualityLine(2, "menu"),
              "Preview Quality Quarter (menu): playback decoded at a quarter of the viewer's size (the stopped picture "
              "and the scrub full)");
    EXPECT_EQ(qualityLine(7, "x").rfind("Preview Quality Quarter", 0), 0u);  // clamped
}

TEST(ViewerZoom, TopBandAndViewerMenu) {
    const ViewerTopBar bar = viewerTopBarLayout({10, 20, 300, 200});
    EXPECT_FLOAT_EQ(bar.rest.y, 20 + 22 + 4);
    EXPECT_FLOAT_EQ(bar.menuButton.right(), 310);
    EXPECT_FLOAT_EQ(bar.menuButton.w, 26);
    EXPECT_FLOAT_EQ(bar.zoomButton.right(), 310 - 26 - 4);
    EXPECT_FLOAT_EQ(bar.zoomButton.w, 76);

    const auto menu = viewerScopesMenu({}, kQualityHalf, false);
    const std::string text = dravkit::ui::describeMenu(menu);
    EXPECT_EQ(dravkit::ui::findMenuCommand(menu, "Preview Quality>Half"), kMenuQualityFull + 1);
    EXPECT_EQ(dravkit::ui::findMenuCommand(menu, "Scopes>RGB Parade"), kMenuParade);
    EXPECT_TRUE(menu.items[1].submenu[1].checked);
    EXPECT_FALSE(menu.items.back().enabled) << text;
}

}  // namespace
}  // namespace quor
