#pragma once
// Typing into the inspector's text fields: one typing state per document
// window, the word-wrapped layout of a field's text, the keys that edit it,
// and the end of a typing whose field went away.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace dravkit::ui {
class Ui;
struct KeyEvent;
}  // namespace dravkit::ui

namespace quor {

// Takes the typed text and how the typing ended, returns a message (empty
// when there is nothing to say).
using TypingCommit = std::function<std::string(const std::string& text, const std::string& how)>;

struct TypingState {
    static constexpr std::size_t maxBytes = 4000;

    std::string target;       // key of the field being typed; empty when none
    std::string text;         // UTF-8, never longer than maxBytes
    std::size_t caret = 0;    // byte offsets; the selection lies between them
    std::size_t anchor = 0;
    float column = -1;        // remembered caret x for moves between lines
    bool drawn = false;       // the field drew itself this frame
    bool selecting = false;   // a selection is being dragged with the pointer
    float fieldX = 0, fieldY = 0, fieldW = 0, fieldH = 0;
    float textX = 0, wrapWidth = 0, topY = 0;  // the text's geometry as last drawn
    TypingCommit commit;      // left by the field when the typing starts

    void reset() { *this = TypingState(); }
};

// A laid-out line: the bytes [start, end) of the text and the line's middle.
struct TextLine {
    std::size_t start = 0, end = 0;
    float y = 0;
};

constexpr float kTypingLineHeight = 18;
constexpr float kTypingFontSize = 13;

// Character and word steps over UTF-8 text; words end at spaces, tabs and
// line feeds.
std::size_t nextCharIndex(const std::string& text, std::size_t at);
std::size_t prevCharIndex(const std::string& text, std::size_t at);
std::size_t nextWordEnd(const std::string& text, std::size_t at);
std::size_t prevWordStart(const std::string& text, std::size_t at);

// The text cut into paragraphs at line feeds and wrapped at spaces within
// wrapWidth; a word wider than that keeps a line of its own.
std::vector<TextLine> layoutTextLines(dravkit::ui::Ui& ui, const std::string& text, float wrapWidth, float topY);
// The x of an offset on a line whose text starts at textX.
float textWidthTo(dravkit::ui::Ui& ui, const std::string& text, const TextLine& line, float textX,
                  std::size_t offset);
// The offset nearest to a point: the nearest line, then the nearest character boundary.
std::size_t textPositionAt(dravkit::ui::Ui& ui, const std::string& text, const std::vector<TextLine>& lines,
                           float textX, float px, float py);

// Typed text replacing the selection: control bytes dropped, refused whole
// past maxBytes.
void insertTyped(TypingState& typing, const std::string& typed);
void insertLineBreak(TypingState& typing);
// One key while typing; sets returnPressed or escPressed for the keys that end it.
void typingKey(TypingState& typing, dravkit::ui::Ui& ui, const dravkit::ui::KeyEvent& key, bool& returnPressed,
               bool& escPressed);

// Ends the typing in progress and hands the typed text to the field's commit
// routine; returns the routine's message, which the window shows as an error.
std::string endTyping(TypingState& typing, const std::string& reason);

// Called once a frame after the panels are drawn: ends a typing whose field
// was not drawn this frame ("its page closed"), except the Motion Editor's
// own fields. Returns the message to show, as endTyping does.
std::string endAbandonedTyping(TypingState& typing);

} // namespace quor
