// Each key's chords are a mask of 16 bits, bit c for the modifier
// combination c (Shift 1, Control 2, Option 4, Command 8).

#include "quor/timeline/key_chords.h"

#include <cstdint>

namespace quor {

namespace {

using namespace dravkit::ui;

constexpr unsigned kS = 1, kC = 2, kO = 4, kM = 8;

constexpr std::uint16_t bits(std::initializer_list<unsigned> combinations) {
    std::uint16_t mask = 0;
    for (unsigned c : combinations) mask |= std::uint16_t(1u << c);
    return mask;
}

struct KeyMask {
    std::int32_t key;
    std::uint16_t mask;
};

constexpr std::uint16_t kBrackets = bits({0, kS, kO, kO | kS, kS | kM});
constexpr std::uint16_t kSemicolons = bits({0, kS, kO | kM});
constexpr std::uint16_t kLeftRight = bits({0, kS, kM, kS | kM, kO | kM, kO | kS | kM});
constexpr std::uint16_t kUpDown = bits({0, kS, kO, kM, kS | kM, kO | kM, kO | kS | kM});
constexpr std::uint16_t kPlainShift = bits({0, kS});

constexpr KeyMask kTimelineKeys[] = {
    {'A', bits({0, kM, kS | kM, kO | kM})},
    {'B', bits({0, kS, kM, kO | kM, kO | kS | kM})},
    {'C', bits({kM, kO | kM})},
    {'D', bits({0, kC, kM})},
    {'E', bits({0, kS, kO, kM, kS | kM})},
    {'G', bits({0, kM, kS | kM, kO | kM, kO | kS | kM})},
    {'H', kPlainShift},
    {'I', bits({0, kS, kO, kM, kO | kM, kO | kS | kM})},
    {'J', bits({0, kS, kM})},
    {'K', bits({0, kS, kO, kM, kS | kM, kC | kM, kO | kM, kO | kS | kM})},
    {'L', bits({0, kS, kO, kM, kS | kM, kO | kM})},
    {'M', bits({0, kS, kC, kO, kM, kS | kM, kO | kM, kO | kS | kM})},
    {'N', bits({0, kS, kS | kM, kO | kM, kO | kS | kM})},
    {'O', bits({0, kS, kO, kM})},
    {'P', bits({0, kM, kO | kS | kM})},
    {'Q', bits({0})},
    {'R', bits({0, kC | kO})},
    {'S', bits({0, kS, kC | kS, kM, kS | kM})},
    {'T', bits({0, kS, kO, kM, kS | kM})},
    {'U', bits({0, kO})},
    {'V', bits({0, kS, kO, kO | kS, kM, kS | kM, kO | kM})},
    {'W', bits({0, kS | kM})},
    {'X', bits({kO, kM, kS | kM})},
    {'Y', bits({0, kO, kM, kO | kM})},
    {'Z', bits({0, kS, kO | kS, kM, kS | kM})},
    {'0', bits({kM})},
    {'9', bits({kO | kS, kM})},
    {'[', kBrackets},
    {']', kBrackets},
    {',', bits({0, kS, kO, kO | kM})},
    {'.', bits({0, kS, kO})},
    {'/', bits({0, kO, kM, kO | kM})},
    {';', kSemicolons},
    {'\'', kSemicolons},
    {'\\', bits({kM})},
    {' ', bits({0, kS, kO})},
    {kKeyLeft, kLeftRight},
    {kKeyRight, kLeftRight},
    {kKeyUp, kUpDown},
    {kKeyDown, kUpDown},
    {kKeyHome, bits({0})},
    {kKeyEnd, bits({0})},
    {kKeyBackspace, kPlainShift},
    {kKeyDelete, kPlainShift},
    {kKeyEscape, 0xFFFF},
    {kKeyF1 + 8, bits({0, kO, kO | kS, kO | kM})},
    {kKeyF1 + 9, kPlainShift},
    {kKeyF1 + 10, kPlainShift},
    {kKeyF1 + 11, kPlainShift},
};

constexpr std::uint16_t kPlainShiftOption = bits({0, kS, kO});
constexpr std::uint16_t kArrowKeys = kPlainShift;

constexpr KeyMask kVideoWindowKeys[] = {
    {' ', kPlainShiftOption},
    {'J', kPlainShift},
    {'K', kPlainShiftOption},
    {'L', kPlainShiftOption},
    {kKeyLeft, kArrowKeys},
    {kKeyRight, kArrowKeys},
    {kKeyUp, kArrowKeys},
    {kKeyDown, kArrowKeys},
    {kKeyHome, bits({0})},
    {kKeyEnd, bits({0})},
    {';', bits({0})},
    {'\'', bits({0})},
    {'/', bits({0, kO})},
    {'I', kPlainShiftOption},
    {'O', kPlainShiftOption},
    {'X', bits({kO})},
    {'M', bits({0, kO})},
};

template <std::size_t N>
std::uint16_t maskOf(const KeyMask (&table)[N], std::int32_t key) {
    for (const KeyMask& row : table)
        if (row.key == key) return row.mask;
    return 0;
}

unsigned combinationOf(const KeyEvent& key) { return key.modifiers & 15u; }

struct KeyNameRow {
    std::int32_t key;
    const char* name;
};

constexpr KeyNameRow kKeyNames[] = {
    {kKeyLeft, "←"},      {kKeyRight, "→"},  {kKeyUp, "↑"},        {kKeyDown, "↓"},
    {kKeyBackspace, "⌫"}, {kKeyDelete, "⌦"}, {' ', "Space"},       {kKeyEscape, "Esc"},
    {kKeyEnter, "Return"}, {kKeyPadEnter, "Enter"}, {kKeyTab, "Tab"}, {kKeyHome, "Home"},
    {kKeyEnd, "End"},     {kKeyPageUp, "Page Up"}, {kKeyPageDown, "Page Down"}, {'[', "["},
    {']', "]"},           {',', ","},        {'.', "."},           {'/', "/"},
    {';', ";"},           {'\'', "'"},       {'\\', "\\"},         {'=', "="},
    {'-', "-"},           {'`', "`"},
};

}  // namespace

std::string keyName(const KeyEvent& key) {
    const std::int32_t k = key.key;
    if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return std::string(1, char(k));
    if (k >= kKeyF1 && k < kKeyF1 + 12) return "F" + std::to_string(k - kKeyF1 + 1);
    for (const KeyNameRow& row : kKeyNames)
        if (row.key == k) return row.name;
    return "key " + std::to_string(k);
}

std::string keyLabel(const KeyEvent& key) {
    std::string text;
    if (key.modifiers & kModControl) text += "⌃";
    if (key.modifiers & kModOption) text += "⌥";
    if (key.modifiers & kModShift) text += "⇧";
    if (key.modifiers & kModCmd) text += "⌘";
    return text + keyName(key);
}

bool timelineTakesKey(const KeyEvent& key) {
    std::uint16_t mask = maskOf(kTimelineKeys, key.key);
    if (key.key >= '1' && key.key <= '8') mask = bits({kM, kO, kO | kM, kO | kS});
    if (key.key >= kKeyF1 && key.key < kKeyF1 + 8) mask = bits({kO, kO | kM, kO | kS});
    if (key.plusMinus() != 0)
        mask |= bits({kM, kS | kM, kC | kM, kC | kS | kM, kO | kM, kO | kS | kM, kO | kS});
    return (mask >> combinationOf(key)) & 1u;
}

bool videoWindowTakesKey(const KeyEvent& key) {
    return (maskOf(kVideoWindowKeys, key.key) >> combinationOf(key)) & 1u;
}

}  // namespace quor
