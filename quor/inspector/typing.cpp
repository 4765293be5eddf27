#include "quor/inspector/typing.h"

#include <algorithm>
#include <cmath>

#include "dravkit/host.h"
#include "dravkit/ui/ui.h"

namespace quor {

namespace {

using dravkit::ui::KeyEvent;
namespace du = dravkit::ui;

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

float widthOf(du::Ui& ui, const std::string& text, std::size_t from, std::size_t to) {
    if (to <= from) return 0;
    ui.setFont("sans");
    return ui.textWidth(text.substr(from, to - from), kTypingFontSize);
}

void clampOffsets(TypingState& t) {
    t.caret = std::min(t.caret, t.text.size());
    t.anchor = std::min(t.anchor, t.text.size());
}

std::size_t selFrom(const TypingState& t) { return std::min(t.caret, t.anchor); }
std::size_t selTo(const TypingState& t) { return std::max(t.caret, t.anchor); }

void deleteRange(TypingState& t, std::size_t from, std::size_t to) {
    t.text.erase(from, to - from);
    t.caret = t.anchor = from;
    t.column = -1;
}

// Typed or pasted text without the bytes a field never holds; line feeds
// stay when `keepLineFeeds`.
std::string cleaned(const std::string& in, bool keepLineFeeds) {
    std::string out;
    out.reserve(in.size());
    for (char c : in) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 32 && !(keepLineFeeds && c == '\n')) || u == 127) continue;
        out += c;
    }
    return out;
}

// Replaces the selection with `piece` unless the text would pass the limit.
bool replaceSelection(TypingState& t, const std::string& piece) {
    clampOffsets(t);
    const std::size_t from = selFrom(t), to = selTo(t);
    if (t.text.size() - (to - from) + piece.size() > TypingState::maxBytes) return false;
    t.text.replace(from, to - from, piece);
    t.caret = t.anchor = from + piece.size();
    t.column = -1;
    return true;
}

// The line that holds an offset: the last whose start is at or before it.
std::size_t lineIndexOf(const std::vector<TextLine>& lines, std::size_t offset) {
    std::size_t index = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].start <= offset) index = i;
    return index;
}

void moveCaret(TypingState& t, std::size_t to, bool shift) {
    t.caret = to;
    if (!shift) t.anchor = to;
    t.column = -1;
}

constexpr int kKeyA = 'A', kKeyC = 'C', kKeyV = 'V', kKeyX = 'X';

}  // namespace

std::size_t nextCharIndex(const std::string& s, std::size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && continuation(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

std::size_t prevCharIndex(const std::string& s, std::size_t i) {
    if (i == 0) return 0;
    i = std::min(i, s.size()) - 1;
    while (i > 0 && continuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

std::size_t nextWordEnd(const std::string& s, std::size_t i) {
    while (i < s.size() && blank(s[i])) ++i;
    while (i < s.size() && !blank(s[i])) ++i;
    return i;
}

std::size_t prevWordStart(const std::string& s, std::size_t i) {
    i = std::min(i, s.size());
    while (i > 0 && blank(s[i - 1])) --i;
    while (i > 0 && !blank(s[i - 1])) --i;
    return i;
}

std::vector<TextLine> layoutTextLines(du::Ui& ui, const std::string& text, float wrapWidth, float topY) {
    std::vector<TextLine> lines;
    auto push = [&](std::size_t start, std::size_t end) {
        lines.push_back({start, end, topY + (float(lines.size()) + 0.5f) * kTypingLineHeight});
    };
    std::size_t paragraph = 0;
    while (true) {
        std::size_t end = text.find('\n', paragraph);
        if (end == std::string::npos) end = text.size();
        std::size_t lineStart = paragraph, i = paragraph;
        bool holdsWord = false;
        while (i < end) {
            std::size_t wordStart = i;
            while (wordStart < end && text[wordStart] == ' ') ++wordStart;
            if (wordStart == end) break;
            std::size_t wordEnd = wordStart;
            while (wordEnd < end && text[wordEnd] != ' ') ++wordEnd;
            if (holdsWord && widthOf(ui, text, lineStart, wordEnd) > wrapWidth) {
                push(lineStart, wordStart);
                lineStart = wordStart;
            }
            holdsWord = true;
            i = wordEnd;
        }
        push(lineStart, end);
        if (end == text.size()) break;
        paragraph = end + 1;
    }
    return lines;
}

float textWidthTo(du::Ui& ui, const std::string& text, const TextLine& line, float textX, std::size_t offset) {
    return textX + widthOf(ui, text, line.start, std::min(offset, line.end));
}

std::size_t textPositionAt(du::Ui& ui, const std::string& text, const std::vector<TextLine>& lines, float textX,
                           float px, float py) {
    if (lines.empty()) return 0;
    std::size_t best = 0;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (std::fabs(lines[i].y - py) < std::fabs(lines[best].y - py)) best = i;
    const TextLine& line = lines[best];
    std::size_t offset = line.start;
    float distance = std::fabs(textX - px);
    for (std::size_t at = line.start; at < line.end;) {
        at = std::min(nextCharIndex(text, at), line.end);
        const float d = std::fabs(textWidthTo(ui, text, line, textX, at) - px);
        if (d < distance) distance = d, offset = at;
    }
    return offset;
}

void insertTyped(TypingState& t, const std::string& typed) {
    const std::string piece = cleaned(typed, false);
    if (!piece.empty()) replaceSelection(t, piece);
}

void insertLineBreak(TypingState& t) {
    replaceSelection(t, "\n");
}

void typingKey(TypingState& t, du::Ui& ui, const KeyEvent& key, bool& returnPressed, bool& escPressed) {
    clampOffsets(t);
    const std::vector<TextLine> lines = layoutTextLines(ui, t.text, t.wrapWidth, t.topY);
    const bool shift = key.modifiers & du::kModShift, alt = key.modifiers & du::kModOption,
               cmd = key.modifiers & du::kModCmd;
    const std::size_t from = selFrom(t), to = selTo(t);
    const bool selection = from != to;
    const TextLine& line = lines[lineIndexOf(lines, t.caret)];
    switch (key.key) {
    case kKeyA:
        if (cmd) t.anchor = 0, t.caret = t.text.size();
        return;
    case kKeyC:
    case kKeyX:
        if (!cmd || !selection) return;
        dravkit::setClipboardText(t.text.substr(from, to - from));
        if (key.key == kKeyX) deleteRange(t, from, to);
        return;
    case kKeyV: {
        if (!cmd) return;
        // The whole paste goes in or none of it: a long line in the middle
        // never leaves the lines after it to land alone.
        std::string pasted = dravkit::clipboardText();
        pasted.erase(std::remove(pasted.begin(), pasted.end(), '\r'), pasted.end());
        const std::string piece = cleaned(pasted, true);
        if (!piece.empty()) replaceSelection(t, piece);
        return;
    }
    case du::kKeyEscape: escPressed = true; return;
    case du::kKeyEnter:
    case du::kKeyPadEnter:
        if (shift || alt) insertLineBreak(t);
        else returnPressed = true;
        return;
    case du::kKeyTab: returnPressed = true; return;
    case du::kKeyBackspace:
        if (selection) deleteRange(t, from, to);
        else if (t.caret > 0) {
            std::size_t back = prevCharIndex(t.text, t.caret);
            if (cmd && t.caret != line.start) back = line.start;
            else if (!cmd && alt) back = prevWordStart(t.text, t.caret);
            deleteRange(t, back, t.caret);
        }
        return;
    case du::kKeyDelete:
        if (selection) deleteRange(t, from, to);
        else if (t.caret < t.text.size()) {
            const std::size_t end = alt ? nextWordEnd(t.text, t.caret) : nextCharIndex(t.text, t.caret);
            t.text.erase(t.caret, end - t.caret);
            t.anchor = t.caret;
            t.column = -1;
        }
        return;
    case du::kKeyRight:
    case du::kKeyLeft: {
        const bool right = key.key == du::kKeyRight;
        if (shift || !selection) {
            const std::size_t target = cmd ? (right ? line.end : line.start)
                                       : alt ? (right ? nextWordEnd(t.text, t.caret) : prevWordStart(t.text, t.caret))
                                             : (right ? nextCharIndex(t.text, t.caret) : prevCharIndex(t.text, t.caret));
            moveCaret(t, target, shift);
        } else {
            const std::size_t target = cmd ? (right ? line.end : line.start)
                                       : alt ? (right ? nextWordEnd(t.text, t.caret) : prevWordStart(t.text, t.caret))
                                             : (right ? to : from);
            moveCaret(t, target, false);
        }
        return;
    }
    case du::kKeyUp:
    case du::kKeyDown: {
        const bool up = key.key == du::kKeyUp;
        if (cmd) return moveCaret(t, up ? 0 : t.text.size(), shift);
        const std::size_t index = lineIndexOf(lines, t.caret);
        if (t.column < 0) t.column = textWidthTo(ui, t.text, line, t.textX, t.caret);
        const float goal = t.column;
        std::size_t target;
        if (up && index == 0) target = 0;
        else if (!up && index + 1 >= lines.size()) target = t.text.size();
        else target = textPositionAt(ui, t.text, lines, t.textX, goal, lines[up ? index - 1 : index + 1].y);
        t.caret = target;
        if (!shift) t.anchor = target;
        return;
    }
    case du::kKeyHome: return moveCaret(t, line.start, shift);
    case du::kKeyEnd: return moveCaret(t, line.end, shift);
    default: return;
    }
}

std::string endTyping(TypingState& t, const std::string& reason) {
    if (t.target.empty()) return {};
    std::string text = std::move(t.text);
    TypingCommit commit = std::move(t.commit);
    t.reset();
    return commit ? commit(text, reason) : std::string();
}

std::string endAbandonedTyping(TypingState& t) {
    if (t.target.compare(0, 3, "ME|") == 0) return {};
    std::string message;
    if (!t.target.empty() && !t.drawn) message = endTyping(t, "its page closed");
    t.drawn = false;
    return message;
}

} // namespace quor
