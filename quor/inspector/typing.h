#pragma once
// Typing into the inspector's text fields: one typing state per document
// window, line breaks, and the end of a typing whose field went away.
#include <cstddef>
#include <functional>
#include <string>

namespace quor {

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
    // Left by the field when the typing starts: takes the typed text and a
    // reason, returns a message (empty when there is nothing to say).
    std::function<std::string(const std::string& text, const std::string& reason)> commit;
};

void insertLineBreak(TypingState& typing);

// Ends the typing in progress and hands the typed text to the field's commit
// routine; returns the routine's message, which the window shows as an error.
std::string endTyping(TypingState& typing, const std::string& reason);

// Called once a frame after the panels are drawn: ends a typing whose field
// was not drawn this frame ("its page closed"), except the Motion Editor's
// own fields. Returns the message to show, as endTyping does.
std::string endAbandonedTyping(TypingState& typing);

} // namespace quor
