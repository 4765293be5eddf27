#pragma once
// The keyboard in the app's language, and shortcut chords. Keys are named by
// the PC virtual-key numbering the menu tables' shortcut texts use ("Ctrl+
// Shift+S" is key 83 with Ctrl and Shift); a key press is identified by its
// hardware key code read through the US layout, so shortcuts stay in place on
// any layout. The Ctrl key plays the app's command modifier. GTK-free.

#include <cstdint>
#include <string>
#include <string_view>

namespace cq::app {

// The modifier keys down at a key press. AltGr (ISO_Level3_Shift) is its own
// key here: it never counts as Ctrl or Alt.
struct KeyState {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool altGr = false;
};

// From X modifier state bits: Shift 1, Control 4, Mod1 (Alt) 8, Mod5
// (ISO_Level3_Shift, AltGr) 128.
KeyState keyStateOf(unsigned xState);

struct KeyChord {
    std::int32_t virtualKey = 0;  // 0: no key, never matches
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    // The chord's key with Ctrl, Alt and Shift down exactly as it says.
    bool matches(int virtualKey, const KeyState& state) const;
};

// "Ctrl+Shift+S", "Shift+F10", "Ctrl+=", "Del"; pieces that are not exactly
// "Ctrl", "Alt" or "Shift" are ignored as modifiers, and an unknown key name
// gives key 0.
KeyChord parseShortcut(std::string_view text);
// The text of a chord in the same words (modifiers as Ctrl, Alt, Shift);
// empty for a chord without a key.
std::string shortcutText(const KeyChord& chord);

// A key press in PC terms: virtual key, set-1 scan code and extended flag.
struct PhysicalKey {
    int virtualKey = 0;
    int scan = 0;
    bool extended = false;
};
// From an X key symbol and hardware key code (evdev code + 8). The key
// symbol only tells the keypad's digits from its navigation keys.
PhysicalKey physicalKeyOf(unsigned keySymbol, unsigned hardwareKeyCode);

// The app's key code of a key (Escape 256, Enter 257, F1 290, printable keys
// by their US-layout character), -1 when the key has none.
int keyCodeOf(int virtualKey, int scan, bool extended);

// The character a key types without modifiers in the active layout, lower
// case; 0 when it types none or a control character. `layoutKeySymbol` is
// the key's symbol in the active layout at level 1 (no modifiers).
std::uint32_t keyCharacter(unsigned layoutKeySymbol, int scan);

// The key symbol a hardware key gives in the active layout without
// modifiers; a shell with a keymap installs the lookup, else the event's own
// symbol stands.
using LayoutLookup = unsigned (*)(unsigned hardwareKeyCode, unsigned eventKeySymbol);
void setLayoutLookup(LayoutLookup lookup);
unsigned layoutKeySymbol(unsigned hardwareKeyCode, unsigned eventKeySymbol);

}  // namespace cq::app
