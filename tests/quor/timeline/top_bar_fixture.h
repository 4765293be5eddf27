#pragma once
// A top bar drawn frame by frame as the window draws it. Without a vector
// context labels measure 0 pt, so its figures are exact.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dravkit/sequence/records.h"
#include "dravkit/ui/ui.h"
#include "quor/timeline/top_bar.h"

namespace topbartest {

struct Bar : ::testing::Test {
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    dravkit::sequence::Sequence seq;
    quor::TopBarFrame frame;
    quor::TopBar bar;
    double clock = 100;
    dravkit::ui::Rect rect{0, 0, 1200, 34};
    std::set<std::string> on;          // commands that are on
    std::vector<std::string> exported;  // Export's runs

    void SetUp() override {
        seq.rate = {25, 1};
        dravkit::sequence::Track track;
        dravkit::sequence::Item item;
        item.id = "i1";
        item.duration = 250;
        track.items.push_back(item);
        seq.tracks.push_back(track);
        frame.ui = &ui;
        frame.sequence = &seq;
        frame.title = "Holiday";
        frame.viewCommand = [this](const std::string& name) { return on.count(name) > 0; };
        frame.exportMovie = [this] {
            exported.push_back("export.movie");
            return std::string("the Export Movie sheet");
        };
    }
    void draw(NVGcontext* vg = nullptr) {
        frame.vg = vg;
        ui.beginPanel(vg, &input, clock);
        bar.draw(frame, rect);
        ui.endPanel();
        input.beginFrame();
    }
    const quor::TopBarControl* control(const std::string& name) const {
        for (const auto& c : bar.topBarControls)
            if (c.name == name) return &c;
        return nullptr;
    }
    void pointAt(const std::string& name) {
        if (bar.topBarControls.empty()) draw();
        const quor::TopBarControl* c = control(name);
        ASSERT_TRUE(c) << name;
        input.pointerX = c->rect.x + c->rect.w / 2;
        input.pointerY = c->rect.y + c->rect.h / 2;
    }
    void press() {
        input.leftDown = input.leftPressed = true;
        input.pressX = input.pointerX;
        input.pressY = input.pointerY;
        input.clickCount = 1;
    }
    void release() {
        input.leftDown = false;
        input.leftReleased = true;
    }
    void click(const std::string& name) {
        pointAt(name);
        press();
        draw();
        release();
        draw();
    }
};

}  // namespace topbartest
