#pragma once
// What the timeline's keys keep in the window between presses.

#include <cstdint>

namespace quor {

struct TimelineKeyState {
    bool trimNudgesSlide = false;  // the Trim tool's comma and period slide rather than slip
    double slowSpeed = 0.5;        // the latest Shift+K speed
};

}  // namespace quor
