#include "cq/app/doc_input.h"

#include <cmath>

namespace cq::app {
namespace {

bool isAltKey(int vk) { return vk == 18 || vk == 164 || vk == 165; }

}  // namespace

bool continuesClick(double sinceLast, float dx, float dy, double seconds, float distance) {
    return sinceLast < seconds && std::fabs(dx) < distance && std::fabs(dy) < distance;
}

int ClickCounter::press(double now, float x, float y, double seconds, float distance) {
    count = continuesClick(now - lastTime, x - lastX, y - lastY, seconds, distance) ? count + 1 : 1;
    lastTime = now;
    lastX = x;
    lastY = y;
    return count;
}

DoubleClick& doubleClick() {
    static DoubleClick value;
    return value;
}

std::function<bool(char)>& menuAccessKeyCheck() {
    static std::function<bool(char)> check;
    return check;
}

std::vector<Shortcut>& menuAccelerators() {
    static std::vector<Shortcut> table;
    return table;
}

KeyDecision decideKeyDown(const PhysicalKey& key, bool repeat, const KeyState& state,
                          const std::vector<Shortcut>& table, const std::function<bool(char)>& isMenuAccessKey) {
    KeyDecision d;
    const int vk = key.virtualKey;
    if (isAltKey(vk)) return d;
    // Alt+F4 closes the window and Alt+Space opens its window menu.
    if (state.alt && !state.ctrl && (vk == 115 || vk == 32)) return d;

    // Typing with AltGr reaches the app: no shortcut fires while it is held.
    const Shortcut* found = nullptr;
    if (!state.altGr)
        for (const auto& s : table)
            if (s.chord.matches(vk, state)) {
                found = &s;
                break;
            }

    if (found) {
        // Text fields and panels keep their own select all, copy, paste,
        // cut, redo and undo.
        const bool editKey = vk == 'A' || vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Y' || vk == 'Z';
        const bool toApp = found->command.rfind("key:", 0) == 0 && state.ctrl && !state.alt && editKey;
        if (!toApp) {
            d.altUsed = state.alt;
            d.kind = repeat ? KeyDecision::Swallow : KeyDecision::RunCommand;
            if (!repeat) d.command = found->command;
            return d;
        }
    }

    if (state.alt && !state.ctrl && vk >= 'A' && vk <= 'Z' && isMenuAccessKey && isMenuAccessKey(char(vk)))
        return d;
    d.keyCode = keyCodeOf(vk, key.scan, key.extended);
    if (d.keyCode == -1) return d;
    d.kind = KeyDecision::Deliver;
    d.altUsed = state.alt;
    return d;
}

bool keyUpTaken(int virtualKey, bool& altUsed) {
    if (!isAltKey(virtualKey)) return true;
    bool taken = altUsed;
    altUsed = false;
    return taken;
}

}  // namespace cq::app
