#include "dravkit/keynames.h"

#include <cstddef>

namespace dravkit {
namespace {

enum Modifier { kNone = 0, kCommand = 1, kOption = 2, kShift = 3, kControl = 4 };

// Every glyph is a three-byte UTF-8 sequence; the first byte is 0xE2.
struct ModifierGlyph {
    const char* bytes;
    Modifier code;
};
constexpr ModifierGlyph kModifierGlyphs[] = {
    {"\xE2\x8C\x98", kCommand},  // U+2318
    {"\xE2\x8C\xA5", kOption},   // U+2325
    {"\xE2\x87\xA7", kShift},    // U+21E7
    {"\xE2\x8C\x83", kControl},  // U+2303
};

struct KeyGlyph {
    const char* bytes;
    const char* name;
    bool alwaysKey;  // arrows are keys only right after modifier glyphs
};
constexpr KeyGlyph kKeyGlyphs[] = {
    {"\xE2\x8C\xAB", "Backspace", true},  // U+232B
    {"\xE2\x8C\xA6", "Delete", true},     // U+2326
    {"\xE2\x8F\x8E", "Enter", true},      // U+23CE
    {"\xE2\x86\xA9", "Enter", true},      // U+21A9
    {"\xE2\x8E\x8B", "Esc", true},        // U+238B
    {"\xE2\x87\xA5", "Tab", true},        // U+21E5
    {"\xE2\x90\xA3", "Space", true},      // U+2423
    {"\xE2\x86\x91", "Up", false},        // U+2191
    {"\xE2\x86\x93", "Down", false},      // U+2193
    {"\xE2\x86\x90", "Left", false},      // U+2190
    {"\xE2\x86\x92", "Right", false},     // U+2192
};

struct ModifierWord {
    std::string_view word;
    Modifier code;
};
constexpr ModifierWord kModifierWords[] = {
    {"Command", kCommand}, {"Cmd", kCommand}, {"Option", kOption},
    {"Control", kControl}, {"Shift", kShift},
};

constexpr std::string_view kActionWords[] = {
    "clicks", "clicked", "clicking", "click", "dragged", "dragging",
    "drag",   "dropped", "drop",     "scrolling", "scroll",
};

bool isWordChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool glyphAt(std::string_view t, std::size_t pos, const char* bytes) {
    return pos + 3 <= t.size() && t[pos] == bytes[0] && t[pos + 1] == bytes[1] &&
           t[pos + 2] == bytes[2];
}

Modifier modifierGlyphAt(std::string_view t, std::size_t pos) {
    if (pos + 3 > t.size() || static_cast<unsigned char>(t[pos]) != 0xE2) return kNone;
    for (const auto& g : kModifierGlyphs)
        if (glyphAt(t, pos, g.bytes)) return g.code;
    return kNone;
}

const KeyGlyph* keyGlyphAt(std::string_view t, std::size_t pos, bool arrowsToo) {
    if (pos + 3 > t.size() || static_cast<unsigned char>(t[pos]) != 0xE2) return nullptr;
    for (const auto& g : kKeyGlyphs)
        if ((arrowsToo || g.alwaysKey) && glyphAt(t, pos, g.bytes)) return &g;
    return nullptr;
}

struct WordMatch {
    Modifier code = kNone;
    std::size_t length = 0;
};

WordMatch modifierWordAt(std::string_view t, std::size_t pos) {
    if (pos > 0 && isWordChar(static_cast<unsigned char>(t[pos - 1]))) return {};
    std::string_view rest = t.substr(pos);
    for (const auto& w : kModifierWords) {
        if (rest.substr(0, w.word.size()) != w.word) continue;
        std::size_t after = pos + w.word.size();
        if (after == t.size() || !isWordChar(static_cast<unsigned char>(t[after])))
            return {w.code, w.word.size()};
    }
    return {};
}

bool keyFollows(std::string_view t, std::size_t pos) {
    if (pos >= t.size()) return false;
    unsigned char c = static_cast<unsigned char>(t[pos]);
    if (c == ' ' || c == '\t' || c == '\n' || c == ')' || c == ',' || c == ';') return false;
    if (c < 'a' || c > 'z') return true;
    std::string_view rest = t.substr(pos);
    for (auto word : kActionWords) {
        if (rest.substr(0, word.size()) != word) continue;
        std::size_t after = pos + word.size();
        if (after == t.size() || !isWordChar(static_cast<unsigned char>(t[after]))) return true;
    }
    return false;
}

// Which modifiers a run of glyphs or a chain of words names.
struct Modifiers {
    bool command = false, option = false, shift = false, control = false;

    void note(Modifier m) {
        command |= m == kCommand;
        option |= m == kOption;
        shift |= m == kShift;
        control |= m == kControl;
    }
    // "Ctrl+Alt+Shift+" in that order; one Ctrl key stands for both Command
    // and Control, so having both adds Shift to keep the chord distinct.
    void appendPrefix(std::string& out) const {
        bool withShift = shift || (command && control);
        if (command || control) out += "Ctrl+";
        if (option) out += "Alt+";
        if (withShift) out += "Shift+";
    }
};

struct Chord {
    Modifiers mods;
    bool hasKey = false;
    std::size_t next = 0;  // the key's first byte, or right after the last word
};

bool chordAt(std::string_view t, std::size_t pos, Chord& chord) {
    char c = t[pos];
    if (c != 'C' && c != 'O' && c != 'S') return false;
    WordMatch w = modifierWordAt(t, pos);
    if (w.code == kNone) return false;
    chord = Chord{};
    chord.mods.note(w.code);
    int count = 1;
    bool nonShift = w.code != kShift;
    std::size_t p = pos + w.length;
    for (;;) {
        chord.next = p;
        if (p == t.size() || (t[p] != '+' && t[p] != '-')) break;
        std::size_t q = p + 1;
        WordMatch more = modifierWordAt(t, q);
        if (more.code != kNone) {
            chord.mods.note(more.code);
            ++count;
            nonShift |= more.code != kShift;
            p = q + more.length;
            continue;
        }
        if (keyFollows(t, q)) {
            chord.hasKey = true;
            chord.next = q;
        }
        break;
    }
    return nonShift && (count >= 2 || chord.hasKey);
}

std::string glyphPass(std::string_view t) {
    std::string out;
    out.reserve(t.size() + 16);
    std::size_t i = 0;
    while (i < t.size()) {
        if (modifierGlyphAt(t, i) != kNone) {
            Modifiers mods;
            for (Modifier m; (m = modifierGlyphAt(t, i)) != kNone; i += 3) mods.note(m);
            mods.appendPrefix(out);
            if (const KeyGlyph* key = keyGlyphAt(t, i, true)) {
                out += key->name;
                i += 3;
            } else if (i == t.size() || t[i] == ' ' || t[i] == ')' || t[i] == ',') {
                out.pop_back();  // no key follows: drop the trailing plus sign
            }
            continue;
        }
        if (const KeyGlyph* key = keyGlyphAt(t, i, false)) {
            out += key->name;
            i += 3;
            continue;
        }
        out += t[i++];
    }
    return out;
}

}  // namespace

bool hasMacKeyGlyphs(std::string_view text) {
    for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) != 0xE2) continue;
        if (modifierGlyphAt(text, i) != kNone || keyGlyphAt(text, i, false)) return true;
    }
    return false;
}

bool hasMacKeyWords(std::string_view text) {
    Chord chord;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (chordAt(text, i, chord)) return true;
    return false;
}

bool hasMacKeys(std::string_view text) {
    return hasMacKeyGlyphs(text) || hasMacKeyWords(text);
}

std::string windowsKeyWords(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    Chord chord;
    while (i < text.size()) {
        if (chordAt(text, i, chord)) {
            chord.mods.appendPrefix(out);
            if (!chord.hasKey) out.pop_back();
            i = chord.next;
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string windowsKeyNames(std::string_view text) {
    if (hasMacKeyGlyphs(text)) {
        std::string out = glyphPass(text);
        if (hasMacKeyWords(out)) return windowsKeyWords(out);
        return out;
    }
    if (hasMacKeyWords(text)) return windowsKeyWords(text);
    return std::string(text);
}

}  // namespace dravkit
