#pragma once
// The shells' records of their platform windows, kept by window id. Every
// event handler carries only the id and looks the record up again, so an
// event that arrives after the window was destroyed finds nothing and does
// nothing. The delivery rules of pointer, wheel, size, key and text events
// live here, apart from any toolkit.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "cq/app/input_translate.h"

namespace cq::app {

class DocWindow;

struct ShellRecord {
    int id = 0;  // never reused
    DocWindow* docWindow = nullptr;
    bool closed = false;
    int pressedButton = -1;  // the button held since a press
    int cursor = -1;         // the cursor kind last applied
    bool fullScreen = false;
    std::set<unsigned> keysDown;  // hardware key codes held (repeats)
    std::shared_ptr<void> native;  // the shell's own window state
};

class ShellRecords {
public:
    ShellRecord& add(DocWindow& window);
    ShellRecord* find(int id);  // null when missing or closed
    static ShellRecord* of(DocWindow& window);
    // Marks the window's record closed, unlinks it and forgets it.
    void remove(DocWindow& window);
    std::size_t size() const { return records_.size(); }

    // Buttons: 0 left, 1 right, 2 middle; any other is not delivered.
    void pressed(int id, int button, float x, float y);
    void released(int id, float x, float y);
    void moved(int id, float x, float y);
    void left(int id);
    void wheel(int id, WheelNotches notches);
    // The panel's size in logical pixels and its scale.
    void resized(int id, double width, double height, float scale);
    // Keys: X key symbol, hardware key code and modifier state.
    bool keyDown(int id, unsigned keySymbol, unsigned keyCode, unsigned state);
    bool keyUp(int id, unsigned keySymbol, unsigned keyCode, unsigned state);
    void typed(int id, const std::string& utf8, unsigned state);
    void focus(int id, bool hasFocus);
    // The window shown (not minimised or hidden), and its application the active one.
    void presence(int id, bool visible, bool inFront);
    void drop(int id, const std::vector<std::string>& paths, float x, float y);
    // The close button: the window stays, "app:close" is posted for it.
    void closeRequested(int id);

private:
    std::map<int, std::unique_ptr<ShellRecord>> records_;
    int nextId_ = 1;
};

}  // namespace cq::app
