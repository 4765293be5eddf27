#include <algorithm>
#include <cmath>

#include "quor/app/cursor_kind.h"
#include "toolbar_fixture.h"

namespace {

using toolbartest::Row;

std::vector<std::string> toolNames(const quor::Toolbar& bar) {
    std::vector<std::string> names;
    for (const auto& c : bar.controlList)
        if (c.name.starts_with("tool.") || c.name.starts_with("select.")) names.push_back(c.name);
    return names;
}

TEST_F(Row, NarrowRowsKeepTheMainToolsAndTheCurrentOne) {
    const std::vector<std::string> all = {"tool.select", "tool.menu",  "tool.trim",     "tool.live",
                                          "tool.position", "tool.range", "tool.cut",   "tool.slip",
                                          "tool.slide",  "tool.zoom",  "tool.hand",     "select.before",
                                          "select.after"};
    const struct {
        float width;
        int tool;
        std::vector<std::string> shown;
    } cases[] = {
        {1005, 0, {"tool.select", "tool.menu", "tool.trim", "tool.position", "tool.range", "tool.cut"}},
        {1005, 9, {"tool.select", "tool.menu", "tool.trim", "tool.position", "tool.range", "tool.cut", "tool.hand"}},
        {1005, 2, {"tool.select", "tool.menu", "tool.trim", "tool.live", "tool.position", "tool.range", "tool.cut"}},
        {1005, 42, {"tool.select", "tool.menu", "tool.trim", "tool.position", "tool.range", "tool.cut"}},
        {1006, 9, all},
    };
    for (const auto& c : cases) {
        controls.tool = c.tool;
        drawRow(c.width);
        EXPECT_EQ(toolNames(bar), c.shown) << c.width << " pt, tool " << c.tool;
        EXPECT_FALSE(bar.namesBesideTools);
    }
}

TEST_F(Row, NarrowingGivesUpTheSlidersAndTheGroupInOrder) {
    // Without a vector context the row up to Zoom Out ends at 738 pt (728
    // when compact); the zoom slider then gets what is left.
    const struct {
        float width;
        float zoomSlider;  // 0: not drawn
        bool heightGroup, heightSlider;
        float volume;
        bool playSeparator;
    } cases[] = {
        {1500, 110, true, true, 70, true},  // names beside everything
        {1210, 56, true, true, 70, true},
        {1200, 104, true, false, 70, true},  // the group loses its slider first
        {1100, 64, true, false, 40, true},
        {1050, 30, false, false, 40, true},
        {1006, 0, false, false, 40, true},
        {1005, 110, true, false, 70, true},  // compact: fewer tools, more room
        {766, 0, false, false, 40, true},
        {765, 0, false, false, 40, false},
    };
    for (const auto& c : cases) {
        drawRow(c.width);
        SCOPED_TRACE(testing::Message() << c.width << " pt");
        const quor::ToolbarControl* slider = control("zoom.slider");
        EXPECT_EQ(slider ? slider->rect.w : 0.f, c.zoomSlider);
        EXPECT_EQ(control("vzoom.out") != nullptr, c.heightGroup);
        EXPECT_EQ(control("vzoom.in") != nullptr, c.heightGroup);
        EXPECT_EQ(control("vzoom.slider") != nullptr, c.heightSlider);
        EXPECT_EQ(rectOf("volume").w, c.volume);
        EXPECT_EQ(rectOf("meter").w, c.volume);
        EXPECT_FLOAT_EQ(rectOf("meter").right(), c.width - 10);
        const float gap = rectOf(control("play.on") ? "play.on" : "play.off").x - rectOf("zoom.in").right();
        EXPECT_EQ(gap, c.playSeparator ? 16.f : 2.f);
    }
}

TEST_F(Row, NamesGoBesideTheToolsThenTheEditButtons) {
    // Each label measures 1 pt here: twelve beside the tools and Before /
    // After, three beside the edit buttons.
    const struct {
        float width;
        const char* mode;
        bool toolLabel, editLabel;
    } cases[] = {
        {1215, "none", false, false},
        {1216, "the tools' (the edit buttons' left out)", true, false},
        {1219, "all", true, true},
    };
    for (const auto& c : cases) {
        drawRow(c.width);
        EXPECT_EQ(bar.toolsNeed, 1216);
        EXPECT_EQ(bar.allNeed, 1219);
        EXPECT_NE(bar.describe().find(std::string("the names beside the icons: ") + c.mode + " (the row "),
                  std::string::npos)
            << bar.describe();
        // A labelled button narrows its icon area by 4 and adds the label.
        EXPECT_EQ(rectOf("tool.trim").w, c.toolLabel ? 25.f : 28.f);
        EXPECT_EQ(rectOf("select.after").w, c.toolLabel ? 25.f : 28.f);
        EXPECT_EQ(rectOf("edit.cover").w, c.editLabel ? 27.f : 30.f);
    }
}

TEST(ToolbarHint, GivesTheWordsOfEveryControl) {
    quor::WindowControls controls;
    quor::ToolbarFrame frame;
    frame.tools = &controls;
    controls.magnet = true;
    EXPECT_EQ(quor::toolbarHint("magnet", frame).hint, "on");
    controls.magnet = false;
    EXPECT_EQ(quor::toolbarHint("magnet", frame).hint, "off");
    controls.holdPositions = true;
    EXPECT_EQ(quor::toolbarHint("hold", frame).hint, "on");

    const quor::ToolbarHint cover = quor::toolbarHint("edit.cover", frame);
    EXPECT_EQ(quor::tooltipText(cover), "Overwrite  F10");
    EXPECT_TRUE(cover.hint.starts_with("the clip view's clip covers what is at the playhead; nothing moves. Actions"));
    EXPECT_TRUE(cover.hint.ends_with("narrow it (three-point editing)"));
    EXPECT_EQ(quor::statusHintText(quor::toolbarHint("zoom.close", frame)), "Zoom In Close — on the playhead");
    EXPECT_EQ(quor::statusHintText(quor::toolbarHint("hold", {})), "Hold Positions");
    EXPECT_EQ(quor::tooltipText(quor::toolbarHint("tool.range", frame)), "Range Selection  R");
    EXPECT_EQ(quor::toolbarHint("tool.zoom", frame).hint.substr(0, 30), "a click on the tracks: a step ");
    for (const char* none : {"volume", "meter", "edit.", "edit.nothing", ""}) {
        const quor::ToolbarHint h = quor::toolbarHint(none, frame);
        EXPECT_TRUE(h.title.empty() && h.key.empty() && h.hint.empty()) << none;
    }
}

TEST_F(Row, ClicksAndSlidersAskForCommands) {
    frame.zoomPosition = 0.2;
    frame.verticalZoom = 2;
    frame.monitorVolume = 0.3;
    drawRow(1500);
    const auto one = [](const std::vector<quor::ToolbarCommand>& asked) {
        EXPECT_EQ(asked.size(), 1u);
        return asked.empty() ? quor::ToolbarCommand{} : asked.front();
    };
    const quor::ToolbarCommand fit = one(click("zoom.fit"));
    EXPECT_EQ(fit.name, "zoom.fit");
    EXPECT_EQ(fit.value, 0);
    EXPECT_EQ(fit.x, rectOf("zoom.fit").x + 15);

    // Double clicks put each slider back to its rest.
    const struct {
        const char* slider;
        const char* command;
        double value;
    } doubles[] = {{"zoom.slider", "zoom.set", 0.5}, {"vzoom.slider", "vzoom.set", 1.0}, {"volume", "volume", 1.0}};
    for (const auto& d : doubles) {
        pointAt(d.slider);
        press(2);
        drawRow();
        const quor::ToolbarCommand c = one(asked);
        EXPECT_EQ(c.name, d.command);
        EXPECT_NEAR(c.value, d.value, 1e-9) << d.slider;
        release();
        drawRow();
    }

    // A right press over any tool asks for the chooser; elsewhere it does not.
    for (const char* name : {"tool.hand", "tool.menu", "tool.select", "magnet", "select.before"}) {
        pointAt(name);
        input.rightPressed = true;
        drawRow();
        const bool overTools = std::string(name).starts_with("tool.");
        EXPECT_EQ(asked.size(), overTools ? 1u : 0u) << name;
        if (overTools && !asked.empty()) EXPECT_EQ(asked[0].name, "tool.menu");
    }
}

TEST_F(Row, TrackHeightSliderShowsScalesBeyondItsEndsAtItsEnds) {
    // A fine (Shift) press keeps the slider's value; only a value moved by
    // the snap comes back, mapped to a scale again.
    const struct {
        double scale;
        bool asked;
        double set;
    } cases[] = {{3, true, 3}, {4, false, 0}, {8, false, 0}, {0.5, false, 0}, {0.25, false, 0}};
    for (const auto& c : cases) {
        frame.verticalZoom = c.scale;
        drawRow(1500);
        pointAt("vzoom.slider");
        input.modifiers = dravkit::ui::kShift;
        press();
        drawRow();
        EXPECT_EQ(asked.size(), c.asked ? 1u : 0u) << c.scale;
        if (c.asked && !asked.empty()) EXPECT_NEAR(asked[0].value, c.set, 0.01);
        release();
        input.modifiers = 0;
        drawRow();
    }
}

TEST_F(Row, HoverGivesTheTooltipAndStatusHint) {
    const struct {
        const char* name;
        const char* tooltip;
        const char* status;
    } cases[] = {
        {"edit.cover", "Overwrite  F10", "Overwrite  F10 — the clip view's clip covers"},
        {"zoom.slider", "Zoom", "Zoom — four hours across"},
        {"volume", "", ""},
        {"meter", "", ""},
        {"magnet", "Magnet  N", "Magnet  N — on"},
    };
    for (const auto& c : cases) {
        drawRow(1500);
        pointAt(c.name);
        drawRow();
        EXPECT_EQ(bar.tooltip, c.tooltip) << c.name;
        EXPECT_TRUE(bar.statusHint.starts_with(c.status)) << bar.statusHint;
        if (*c.tooltip) EXPECT_EQ(bar.hoverRect, rectOf(c.name));
    }
}

TEST_F(Row, TheTooltipWaitsAndHides) {
    drawRow(1500);
    pointAt("edit.cover");
    clock = 10.0;
    drawRow();
    EXPECT_EQ(bar.hoverSince, 10.0);
    clock = 10.59;
    drawRow();
    EXPECT_EQ(bar.hoverSince, 10.0);  // the same control keeps its start
    EXPECT_FALSE(bar.tooltipShown(frame));
    clock = 10.6;
    drawRow();
    EXPECT_TRUE(bar.tooltipShown(frame));
    const dravkit::ui::Rect box = bar.tooltipBox(frame);
    const dravkit::ui::Rect cover = rectOf("edit.cover");
    EXPECT_FLOAT_EQ(box.x + box.w / 2, cover.x + cover.w / 2);
    EXPECT_FLOAT_EQ(box.y, cover.bottom() + 4);

    // Held: no tooltip.
    press();
    drawRow();
    EXPECT_NE(ui.activeId, 0u);
    EXPECT_FALSE(bar.tooltipShown(frame));
    release();
    drawRow();
    // The chooser open: none either.
    controls.chooserOpen = true;
    EXPECT_FALSE(bar.tooltipShown(frame));
    controls.chooserOpen = false;

    // Near the window's left edge the box stays at x = 4.
    strip.x = -24;
    drawRow();
    pointAt("tool.select");
    clock = 2000;
    drawRow();
    clock = 2001;
    drawRow();
    ASSERT_TRUE(bar.tooltipShown(frame));
    EXPECT_EQ(bar.tooltipBox(frame).x, 4);
}

TEST_F(Row, TheChooserListsAllToolsAndClosesByItsRules) {
    controls.tool = 9;
    controls.chooserOpen = true;
    strip.x = -40;  // the chooser button at the window's edge
    drawRow(1005);
    const dravkit::ui::Rect popup = bar.chooserPopupRect(frame);
    EXPECT_EQ(popup.x, 4);
    EXPECT_EQ(popup.y, bar.chooserRect.bottom() + 4);
    EXPECT_EQ(popup.h, 248);
    for (const quor::ToolInfo& t : quor::toolbarTools())
        EXPECT_TRUE(control(std::string("menu.") + t.command)) << t.command;
    EXPECT_FALSE(control("tool.slip"));

    // A press on the chooser button leaves it open; its click closes it.
    pointAt("tool.menu");
    press();
    drawRow();
    EXPECT_TRUE(controls.chooserOpen);
    EXPECT_TRUE(chosen.empty());
    release();
    drawRow();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].name, "tool.menu");

    // A press on a row, the current tool's too, chooses it and closes.
    for (const char* row : {"menu.tool.slip", "menu.tool.hand"}) {
        controls.chooserOpen = true;
        drawRow();
        pointAt(row);
        press();
        drawRow();
        ASSERT_EQ(chosen.size(), 1u) << row;
        EXPECT_EQ("menu." + chosen[0].name, row);
        EXPECT_FALSE(controls.chooserOpen);
        release();
        drawRow();
    }

    // A press inside the popup but on no row keeps it; one outside closes it.
    controls.chooserOpen = true;
    input.pointerX = popup.x + 2;
    input.pointerY = popup.y + 2;
    press();
    drawRow();
    EXPECT_TRUE(controls.chooserOpen);
    release();
    drawRow();
    input.pointerX = popup.right() + 20;
    input.pointerY = popup.y + 40;
    press();
    drawRow();
    EXPECT_FALSE(controls.chooserOpen);
    EXPECT_TRUE(chosen.empty());
}

TEST(ToolPointer, EachToolShowsItsShape) {
    const struct {
        int kind;
        unsigned modifiers;
        int shape;
    } cases[] = {
        {0, 0, quor::kCursorArrow},      {1, 0, 0x36005}, {2, 0, 0x36005}, {3, 0, quor::kCursorArrow},
        {4, 0, 0x36003},                 {5, 0, 0x3700A}, {6, 0, 0x37003}, {7, 0, 0x37004},
        {8, 0, 0x37008},                 {8, 4, 0x37009}, {8, 1, 0x37008}, {9, 0, 0x37007},
        {-1, 0, quor::kCursorArrow},     {10, 4, quor::kCursorArrow},
    };
    for (const auto& c : cases) EXPECT_EQ(quor::toolPointer(c.kind, c.modifiers), c.shape) << c.kind;
}

TEST_F(Row, TellsItsControlsAndWhereTheyAre) {
    drawRow(1005);
    float x = 0, y = 0;
    std::string error;
    EXPECT_FALSE(bar.pointTarget("toolbar:tool.hand", x, y, error));
    EXPECT_EQ(error, "no toolbar button tool.hand");
    drawRow(1006);
    ASSERT_TRUE(bar.pointTarget("toolbar:tool.hand", x, y, error));
    const dravkit::ui::Rect hand = rectOf("tool.hand");
    EXPECT_EQ(x, hand.x + hand.w / 2);
    EXPECT_EQ(y, hand.y + hand.h / 2);

    std::vector<std::string> listed;
    for (const auto& c : bar.controls()) listed.push_back(c.name);
    EXPECT_EQ(listed.front(), "tool.select");
    for (const char* left : {"zoom.slider", "vzoom.slider", "volume", "meter"})
        EXPECT_EQ(std::find(listed.begin(), listed.end(), left), listed.end()) << left;
    EXPECT_EQ(bar.controls()[1].tooltip, "Tools");

    const std::string layout = bar.describe();
    const std::string right = layout.substr(0, layout.find(';'));
    for (const char* in : {"zoom.in x ", "play.on x ", "view.audioskim x ", "sound.off x ", "volume x ", "meter x "})
        EXPECT_NE(right.find(in), std::string::npos) << in;
    for (const char* out : {"zoom.out", "zoom.fit", "magnet", "select.", "tool."})
        EXPECT_EQ(right.find(out), std::string::npos) << out;
    EXPECT_NE(layout.find("(the row 1006 pt; the tools' need 1216, all 1219): tool.select x 10-38, tool.trim x 56-84"),
              std::string::npos)
        << layout;
    EXPECT_NE(layout.find("edit.swap x "), std::string::npos);
    EXPECT_TRUE(layout.ends_with("; the tools' chooser x 40-54")) << layout;

    const std::string tips = bar.describeTooltips();
    EXPECT_TRUE(tips.starts_with("tool.select \"Select  A\", tool.menu \"Tools\", tool.trim \"Trim  T\"")) << tips;
    EXPECT_NE(tips.find("; their hints' more: tool.menu \"their names and keys\", tool.slip \"drag inside"),
              std::string::npos);
    EXPECT_EQ(tips.find("volume"), std::string::npos);
}

}  // namespace
