#include "cq/app/shortcut_chords.h"

#include <cstring>
#include <vector>

namespace cq::app {
namespace {

// Key names of shortcut texts beyond single characters and F keys.
struct Named {
    const char* name;
    int vk;
};
constexpr Named kNamedKeys[] = {{"Backspace", 8}, {"Left", 37}, {"Right", 39}, {"Up", 38}, {"Down", 40},
                                {"Enter", 13},    {"Space", 32}, {"Esc", 27},   {"Del", 46}};

// Single punctuation characters of shortcut texts and their virtual keys.
constexpr Named kPunctuation[] = {{",", 188}, {"-", 189}, {".", 190}, {"=", 187}, {"[", 219}, {"]", 221}};

int keyOfName(const std::string& name) {
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
        for (const auto& p : kPunctuation)
            if (p.name[0] == c) return p.vk;
        return 0;
    }
    if (name[0] == 'F' && name[1] >= '0' && name[1] <= '9') {
        int n = 0;
        for (std::size_t i = 1; i < name.size() && name[i] >= '0' && name[i] <= '9' && n < 1000; ++i)
            n = n * 10 + (name[i] - '0');
        return n >= 1 && n <= 24 ? 111 + n : 0;
    }
    for (const auto& k : kNamedKeys)
        if (name == k.name) return k.vk;
    return 0;
}

// The key's character on a US keyboard, by set-1 scan code; 0 for none.
int usCharacterOfScan(int scan) {
    static const char* const kRows[] = {
        "\0\0" "1234567890-=",  // 0..13
        "\0\0" "QWERTYUIOP[]",  // 14..27
        "\0\0" "ASDFGHJKL;'`",  // 28..41
        "\0\\" "ZXCVBNM,./",    // 42..53
    };
    static const int kStarts[] = {0, 14, 28, 42};
    for (int r = 3; r >= 0; --r) {
        if (scan < kStarts[r]) continue;
        int i = scan - kStarts[r];
        int len = r == 3 ? 12 : 14;
        if (i < len) return static_cast<unsigned char>(kRows[r][i]);
        return 0;
    }
    return 0;
}

// Virtual keys of the non-extended keys by evdev code (= set-1 scan code
// for the main block). 0: none.
int virtualKeyOfScan(int code) {
    switch (code) {
    case 1: return 27;
    case 12: return 189;
    case 13: return 187;
    case 14: return 8;
    case 15: return 9;
    case 26: return 219;
    case 27: return 221;
    case 28: return 13;
    case 29: return 17;
    case 39: return 186;
    case 40: return 222;
    case 41: return 192;
    case 42: return 16;
    case 43: return 220;
    case 51: return 188;
    case 52: return 190;
    case 53: return 191;
    case 54: return 16;
    case 55: return 106;
    case 56: return 18;
    case 57: return 32;
    case 58: return 20;
    case 69: return 144;
    case 70: return 145;
    case 74: return 109;
    case 78: return 107;
    case 86: return 226;
    case 87: return 122;
    case 88: return 123;
    case 119: return 19;
    default: break;
    }
    if (code >= 59 && code <= 68) return 112 + code - 59;    // F1..F10
    if (code >= 183 && code <= 194) return 124 + code - 183;  // F13..F24
    int c = usCharacterOfScan(code);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    return 0;
}

// The keypad's digit block: (evdev code, digit virtual key, navigation key).
struct PadKey {
    int code, digit, navigation;
};
constexpr PadKey kPad[] = {{71, 103, 36}, {72, 104, 38}, {73, 105, 33}, {75, 100, 37}, {76, 101, 12},
                           {77, 102, 39}, {79, 97, 35},  {80, 98, 40},  {81, 99, 34},  {82, 96, 45},
                           {83, 110, 46}};

// Keys Windows marks extended: (evdev code, virtual key, set-1 scan code).
struct ExtendedKey {
    int code, vk, scan;
};
constexpr ExtendedKey kExtended[] = {{96, 13, 28},   {97, 17, 29},   {98, 111, 53},  {99, 44, 55},
                                     {100, 18, 56},  {102, 36, 71},  {103, 38, 72},  {104, 33, 73},
                                     {105, 37, 75},  {106, 39, 77},  {107, 35, 79},  {108, 40, 80},
                                     {109, 34, 81},  {110, 45, 82},  {111, 46, 83},  {125, 91, 91},
                                     {126, 92, 92},  {127, 93, 93}};

LayoutLookup layoutLookup = nullptr;

}  // namespace

KeyState keyStateOf(unsigned x) {
    KeyState s;
    s.shift = (x & 1u) != 0;
    s.ctrl = (x & 4u) != 0;
    s.alt = (x & 8u) != 0;
    s.altGr = (x & 128u) != 0;
    return s;
}

void setLayoutLookup(LayoutLookup lookup) { layoutLookup = lookup; }

unsigned layoutKeySymbol(unsigned code, unsigned sym) { return layoutLookup ? layoutLookup(code, sym) : sym; }

bool KeyChord::matches(int vk, const KeyState& state) const {
    if (virtualKey == 0 || virtualKey != vk) return false;
    return state.ctrl == ctrl && state.alt == alt && state.shift == shift;
}

KeyChord parseShortcut(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == '+' && !piece.empty()) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    KeyChord chord;
    if (pieces.empty()) return chord;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i] == "Ctrl") chord.ctrl = true;
        else if (pieces[i] == "Alt") chord.alt = true;
        else if (pieces[i] == "Shift") chord.shift = true;
    }
    chord.virtualKey = keyOfName(pieces.back());
    return chord;
}

std::string shortcutText(const KeyChord& chord) {
    const int vk = chord.virtualKey;
    std::string key;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) key = std::string(1, char(vk));
    else if (vk >= 112 && vk <= 135) key.append("F").append(std::to_string(vk - 111));
    for (const auto& p : kPunctuation)
        if (p.vk == vk) key = p.name;
    for (const auto& k : kNamedKeys)
        if (k.vk == vk) key = k.name;
    if (key.empty()) return {};
    std::string text;
    if (chord.ctrl) text += "Ctrl+";
    if (chord.alt) text += "Alt+";
    if (chord.shift) text += "Shift+";
    return text + key;
}

PhysicalKey physicalKeyOf(unsigned keySymbol, unsigned hardwareKeyCode) {
    PhysicalKey key;
    const int code = hardwareKeyCode >= 8 ? int(hardwareKeyCode) - 8 : 0;
    for (const auto& e : kExtended)
        if (e.code == code) return {e.vk, e.scan, true};
    key.scan = code;
    for (const auto& p : kPad) {
        if (p.code != code) continue;
        // Digits (and the decimal key) while Num Lock gives them.
        const bool digit = (keySymbol >= 0xffb0 && keySymbol <= 0xffb9) || keySymbol == 0xffae ||
                           keySymbol == 0xffac;
        key.virtualKey = digit ? p.digit : p.navigation;
        return key;
    }
    key.virtualKey = virtualKeyOfScan(code);
    return key;
}

int keyCodeOf(int vk, int scan, bool extended) {
    switch (vk) {
    case 8: return 259;
    case 9: return 258;
    case 13: return extended ? 335 : 257;
    case 16: return scan == 54 ? 344 : 340;
    case 17: return extended ? 347 : 343;
    case 18: return extended ? 346 : 342;
    case 19: return 284;
    case 20: return 280;
    case 27: return 256;
    case 32: return 32;
    case 33: return 266;
    case 34: return 267;
    case 35: return 269;
    case 36: return 268;
    case 37: return 263;
    case 38: return 265;
    case 39: return 262;
    case 40: return 264;
    case 44: return 283;
    case 45: return 260;
    case 46: return 261;
    case 93: return 348;
    case 106: return 332;
    case 107: return 334;
    case 109: return 333;
    case 110: return 330;
    case 111: return 331;
    case 144: return 282;
    case 145: return 281;
    case 160: return 340;
    case 161: return 344;
    case 162: return 343;
    case 163: return 347;
    case 164: return 342;
    case 165: return 346;
    default: break;
    }
    if (vk >= 96 && vk <= 105) return 320 + vk - 96;
    if (vk >= 112 && vk <= 135) return vk + 178;
    if (!extended) {
        if (scan == 86) return 162;
        if (int c = usCharacterOfScan(scan)) return c;
    }
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
    return -1;
}

std::uint32_t keyCharacter(unsigned sym, int) {
    std::uint32_t c = 0;
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) c = sym;  // Latin-1 symbols
    else if (sym >= 0x01000100 && sym <= 0x0110ffff) c = sym - 0x01000000;     // Unicode symbols
    else if (sym >= 0xffb0 && sym <= 0xffb9) c = '0' + (sym - 0xffb0);         // keypad digits
    else if (sym == 0xffaa || sym == 0xffab || sym == 0xffad || sym == 0xffae || sym == 0xffaf)
        c = "*+\0-./"[sym - 0xffaa];
    if (c < 32 || c == 127 || (c >= 0xd800 && c <= 0xdfff)) return 0;
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xc0 && c <= 0xde && c != 0xd7) return c + 32;
    return c;
}

}  // namespace cq::app
