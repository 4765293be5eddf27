// The top bar, the overlay scroll bar and the title card placeholder drawn on
// the GPU and compared with reference pictures.

#include "dravkit/ui/theme.h"
#include "quor/timeline/overlay_scroll_bar.h"
#include "quor/timeline/title_card.h"
#include "tests/picture_check.h"
#include "tests/quor/timeline/top_bar_fixture.h"

namespace {

using topbartest::Bar;

void compare(const std::vector<uint8_t>& px, int w, int h, const std::string& name) {
    ASSERT_FALSE(px.empty());
    if (picturetest::writeReferenceInstead(px, w, h, name)) GTEST_SKIP() << "wrote " << name;
    picturetest::expectMatchesReference(px, w, h, name);
}

void ground(NVGcontext* vg, int w, int h) {
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, float(w), float(h));
    nvgFillColor(vg, dravkit::ui::theme()[0]);
    nvgFill(vg);
}

TEST_F(Bar, PictureWithChipEditedALitButtonAndExportOff) {
    constexpr int w = 1100, h = 60;
    rect = {0, 0, 1100, 34};
    frame.chip = true;
    frame.parentName = "Main Timeline";
    frame.edited = true;
    on = {"library", "view.inspector"};
    seq.tracks.at(0).items.clear();
    const auto px = picturetest::drawnOffscreen(w, h, [&](NVGcontext* vg) {
        ground(vg, w, h);
        draw(vg);
        pointAt("settings");
        draw(vg);
        clock += 1;
        draw(vg);
        bar.drawTooltip(ui, vg, float(w), false);
    });
    EXPECT_TRUE(bar.formatShown);
    EXPECT_EQ(control("export.movie")->hint.hint, "the sequence has no frame");
    compare(px, w, h, "timeline/top_bar.png");
}

TEST_F(Bar, PictureOfALongTitleThatPushesTheFormatOut) {
    constexpr int w = 700, h = 34;
    rect = {0, 0, 700, 34};
    frame.title = std::string(60, 'W') + " (from an FCPXML timeline)";
    const auto px = picturetest::drawnOffscreen(w, h, [&](NVGcontext* vg) { draw(vg); });
    // Between the limits: the left group's end + 16 and the right group's
    // start - 16, the slack of the last character left at its start.
    EXPECT_GE(bar.titleRect.x, 195);
    EXPECT_LT(bar.titleRect.x, 195 + 14);
    EXPECT_EQ(bar.titleRect.right(), control("view.videowindow")->rect.x - 16);
    EXPECT_FALSE(bar.formatShown);
    EXPECT_EQ(bar.shownTitle.substr(bar.shownTitle.size() - 3), "…");
    EXPECT_NE(bar.describe(false).find("the format left out (no room)"), std::string::npos);
    compare(px, w, h, "timeline/top_bar_long_title.png");
}

TEST(ScrollBarPicture, AtRestLitAndUnderThePointer) {
    constexpr int w = 150, h = 200;
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    quor::ScrollBar bars[3];
    const dravkit::ui::Rect rooms[3] = {{0, 0, 50, 200}, {50, 0, 50, 200}, {100, 0, 50, 200}};
    float offsets[3] = {0, 0, 0};
    const auto px = picturetest::drawnOffscreen(w, h, [&](NVGcontext* vg) {
        ground(vg, w, h);
        for (int frameNo = 0; frameNo < 2; ++frameNo) {
            if (frameNo == 1) {
                offsets[1] = 150;                         // the second scrolled
                input.pointerX = 146, input.pointerY = 20;  // the pointer over the third
            }
            ui.beginPanel(vg, &input, 1000);
            for (int i = 0; i < 3; ++i) {
                bars[i].interact(ui, "bar" + std::to_string(i), "a panel", rooms[i], 400, offsets[i], false);
                if (frameNo == 1) bars[i].draw(vg, rooms[i], 400, offsets[i], 1000);
                else bars[i].draw(nullptr, rooms[i], 400, offsets[i], 1000);
            }
            ui.endPanel();
            input.beginFrame();
        }
    });
    EXPECT_EQ(bars[0].state, "at rest");
    EXPECT_EQ(bars[1].state, "lit (scrolled)");
    EXPECT_EQ(bars[2].state, "under the pointer");
    compare(px, w, h, "timeline/scroll_bars.png");
}

TEST(TitleCardPicture, LongNameKeepsItsStartAndEnd) {
    constexpr int w = 340, h = 90;
    dravkit::ui::Ui ui;
    std::string shortened;
    const auto px = picturetest::drawnOffscreen(w, h, [&](NVGcontext* vg) {
        ui.beginPanel(vg, nullptr, 0);
        ui.setFont("sans");
        const std::string name = "Lower Third With A Very Long Template Name Indeed";
        quor::drawTitleCardPlaceholder(ui, vg, {10, 10, 160, 70}, name);
        quor::drawTitleCardPlaceholder(ui, vg, {180, 10, 150, 70}, "Orbit");
        shortened = ui.elideMiddle(name, 148, 11);
        ui.endPanel();
    });
    EXPECT_EQ(shortened.rfind("Lower Third", 0), 0u) << shortened;
    EXPECT_EQ(shortened.substr(shortened.size() - 6), "Indeed") << shortened;
    EXPECT_NE(shortened.find("…"), std::string::npos) << shortened;
    compare(px, w, h, "timeline/title_card.png");
}

}  // namespace
