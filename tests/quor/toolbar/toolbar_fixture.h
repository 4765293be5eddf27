#pragma once
// A toolbar drawn frame by frame without a GPU: with no vector context labels
// measure 0 pt (1 pt with their margin), so the row's figures are exact.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravkit/ui/ui.h"
#include "quor/app/window_controls.h"
#include "quor/toolbar/toolbar.h"

namespace toolbartest {

struct Row : ::testing::Test {
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    quor::WindowControls controls;
    quor::ToolbarFrame frame;
    quor::Toolbar bar;
    double clock = 100;
    dravkit::ui::Rect strip{0, 0, 1500, 34};
    std::vector<quor::ToolbarCommand> asked, chosen;

    void SetUp() override {
        frame.ui = &ui;
        frame.tools = &controls;
    }
    // One frame: the row, then the chooser as the window draws them.
    void drawRow(float width = -1, NVGcontext* vg = nullptr) {
        if (width > 0) strip.w = width;
        frame.vg = vg;
        ui.beginPanel(vg, &input, clock);
        asked = bar.draw(frame, strip);
        chosen = bar.drawToolsChooser(frame);
        ui.endPanel();
        input.beginFrame();
    }
    const quor::ToolbarControl* control(const std::string& name) const {
        for (const auto& c : bar.controlList)
            if (c.name == name) return &c;
        return nullptr;
    }
    dravkit::ui::Rect rectOf(const std::string& name) const {
        const quor::ToolbarControl* c = control(name);
        EXPECT_TRUE(c) << name;
        return c ? c->rect : dravkit::ui::Rect{};
    }
    void pointAt(const std::string& name) {
        const dravkit::ui::Rect r = rectOf(name);
        input.pointerX = r.x + r.w / 2;
        input.pointerY = r.y + r.h / 2;
    }
    void press(int clicks = 1) {
        input.leftDown = input.leftPressed = true;
        input.pressX = input.pointerX;
        input.pressY = input.pointerY;
        input.clickCount = clicks;
    }
    void release() {
        input.leftDown = false;
        input.leftReleased = true;
    }
    // A press and a release over a control, a frame each; answers the
    // commands of the release's frame.
    std::vector<quor::ToolbarCommand> click(const std::string& name) {
        pointAt(name);
        press();
        drawRow();
        release();
        drawRow();
        return asked;
    }
};

}  // namespace toolbartest
