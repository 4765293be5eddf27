#pragma once
// A timeline panel laid out by its own frame, without a GPU: the frame runs
// with no vector context, so layout, view and input run and nothing paints.

#include <gtest/gtest.h>

#include "../edit/notation.h"
#include "dravkit/ui/ui.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace paneltest {

// A frame record for drawing through a vector context, with no input.
struct PaintFrame {
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    quor::TimelineFrame frame;
    PaintFrame(NVGcontext* vg, quor::Document& document, quor::ToolSettings& tools, int64_t& playhead) {
        ui.beginPanel(vg, &input, 0);
        frame.ui = &ui;
        frame.vg = vg;
        frame.document = &document;
        frame.tools = &tools;
        frame.playhead = &playhead;
    }
    ~PaintFrame() { ui.endPanel(); }
    PaintFrame(const PaintFrame&) = delete;
    PaintFrame& operator=(const PaintFrame&) = delete;
};

struct Panel : ::testing::Test {
    quor::Document document;
    quor::Timeline timeline;
    quor::ToolSettings tools;
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    int64_t playhead = 0;
    int32_t cursor = 0;
    std::string hintOut;
    quor::TimelineFrame frame;

    void SetUp() override {
        frame.document = &document;
        frame.tools = &tools;
        frame.playhead = &playhead;
        frame.ui = &ui;
        frame.cursorOut = &cursor;
        frame.hintOut = &hintOut;
        frame.scripted = true;
    }
    void use(const std::string& notation) { document.live = edittest::parse(notation); }
    // One frame of the panel in the rectangle; the input's events last one frame.
    void drawPanel(const dravkit::ui::Rect& panel = {0, 100, 1162, 300}) {
        ui.beginPanel(nullptr, &input, 0);
        timeline.draw(frame, panel);
        ui.endPanel();
        input.beginFrame();
    }
};

}  // namespace paneltest
