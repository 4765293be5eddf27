#pragma once
// A timeline panel driven frame by frame through the window's input record:
// presses, moves and releases, the undo steps made and the log lines written.

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../edit/notation.h"
#include "dravkit/log.h"
#include "panel_fixture.h"

namespace paneltest {

// The panel at {0, 100, 1162, 300}: lanes from x 152 at one frame per
// point, so frame f lies at x 152 + f; rows of 58 points from y 130, 2 apart.
inline constexpr float kX0 = 152;
inline float rowMid(int row) { return 130 + 60 * float(row) + 29; }

struct Pointer : Panel {
    std::vector<std::string> messages;
    std::vector<std::string> log;
    std::mutex logLock;

    void SetUp() override {
        Panel::SetUp();
        timeline.framesPerPoint = 1;
        timeline.fitPending = false;
        playhead = 5000;  // out of the way of the magnet
        frame.showMessage = [this](const std::string& text, bool held) {
            messages.push_back(text + (held ? " [held]" : ""));
        };
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            const std::lock_guard<std::mutex> lock(logLock);
            log.push_back(std::string(tag) + ": " + text);
        });
    }
    void TearDown() override { dravkit::setLogListener({}); }

    void at(float x, float y, uint32_t mods = 0) {
        input.pointerX = x;
        input.pointerY = y;
        input.modifiers = mods;
        drawPanel();
    }
    void press(float x, float y, uint32_t mods = 0) {
        input.leftDown = input.leftPressed = true;
        input.pressX = x;
        input.pressY = y;
        input.clickCount = 1;
        at(x, y, mods);
    }
    void release(float x, float y, uint32_t mods = 0) {
        input.leftDown = false;
        input.leftReleased = true;
        at(x, y, mods);
    }
    // A press, moves in four steps and a release at the end point.
    void drag(float x0, float y0, float x1, float y1, uint32_t mods = 0) {
        press(x0, y0, mods);
        for (int i = 1; i <= 4; ++i) at(x0 + (x1 - x0) * float(i) / 4, y0 + (y1 - y0) * float(i) / 4, mods);
        release(x1, y1, mods);
    }
    std::vector<std::string> steps() const {
        std::vector<std::string> labels;
        for (const auto& step : document.undoSteps) labels.push_back(step.label);
        return labels;
    }
    std::string text() const { return edittest::dump(document.live); }
    bool logged(const std::string& part) {
        const std::lock_guard<std::mutex> lock(logLock);
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace paneltest
