#include "quor/inspector/typing.h"

#include <algorithm>

namespace quor {

void insertLineBreak(TypingState& t) {
    const std::size_t caret = std::min(t.caret, t.text.size());
    const std::size_t anchor = std::min(t.anchor, t.text.size());
    const std::size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
    if (t.text.size() - (to - from) >= TypingState::maxBytes) return;
    if (from != to) {
        t.text.erase(from, to - from);
        t.column = -1;
    }
    t.text.insert(from, 1, '\n');
    t.caret = t.anchor = from + 1;
    t.column = -1;
}

std::string endTyping(TypingState& t, const std::string& reason) {
    if (t.target.empty()) return {};
    std::string text = std::move(t.text);
    auto commit = std::move(t.commit);
    t.target.clear();
    t.text.clear();
    t.caret = t.anchor = 0;
    t.column = -1;
    t.drawn = t.selecting = false;
    t.commit = nullptr;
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
