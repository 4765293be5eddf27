#pragma once
// The decisions a document window makes on its raw input, kept apart from
// the window so they can be tested without one: how a press counts clicks,
// what a key press does (leave it to the system, run its shortcut, or hand
// it to the app as a key event) and whether a release of Alt is taken.

#include "cq/app/shortcut_chords.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace cq::app {

// Presses of the left button: a press continues the last click when it comes
// sooner than the double-click time and moved less than the double-click
// distance on both axes.
bool continuesClick(double sinceLast, float dx, float dy, double doubleClickSeconds, float doubleClickDistance);

struct ClickCounter {
    double lastTime = -std::numeric_limits<double>::infinity();
    float lastX = 0;
    float lastY = 0;
    int count = 0;

    // Positions and distance in points, times in seconds; the new count.
    int press(double now, float x, float y, double doubleClickSeconds, float doubleClickDistance);
};

// The system's double-click time and distance (GtkSettings; 400 ms and 5
// pixels without a display).
struct DoubleClick {
    double seconds = 0.4;
    int pixels = 5;
};
DoubleClick& doubleClick();

// One shortcut: a chord and the command it runs.
struct Shortcut {
    KeyChord chord;
    std::string command;
};
// The shortcut table, in the menu bar's order with "Ctrl+Y" for "app:redo"
// last; made once by the shell.
std::vector<Shortcut>& menuAccelerators();

struct KeyDecision {
    enum Kind {
        LeaveToSystem,  // not taken: the system and the menu bar get it
        RunCommand,     // taken: run `command` for the window
        Swallow,        // taken without running anything (a held shortcut)
        Deliver,        // taken: a key event with `keyCode` for the app
    };
    Kind kind = LeaveToSystem;
    std::string command;
    int keyCode = -1;
    bool altUsed = false;  // the press was an Alt chord
};

// Whether a menu of the bar opens with Alt and that capital letter; set by
// the menu bar (empty: no menu does).
std::function<bool(char letter)>& menuAccessKeyCheck();

// What a key press does. `isMenuAccessKey` answers whether a menu of the bar
// opens with Alt and that capital letter.
KeyDecision decideKeyDown(const PhysicalKey& key, bool repeat, const KeyState& state,
                          const std::vector<Shortcut>& table,
                          const std::function<bool(char letter)>& isMenuAccessKey);

// A key release: Alt's release is taken only after an Alt chord (so the menu
// bar does not open); `altUsed` is cleared then. Every other key is taken.
bool keyUpTaken(int virtualKey, bool& altUsed);

}  // namespace cq::app
