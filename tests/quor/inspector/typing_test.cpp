#include "quor/inspector/typing.h"

#include <gtest/gtest.h>

using quor::TypingState;

TEST(Typing, LineBreakReplacesTheSelectionWithinTheLimit) {
    struct Case { std::size_t length, caret, anchor, wantLength, wantCaret; };
    const Case cases[] = {
        {3999, 10, 10, 4000, 11},  // fills the text to its limit
        {4000, 10, 10, 4000, 10},  // full: nothing happens
        {4005, 20, 10, 3996, 11},  // ten selected bytes make room
        {4005, 10, 20, 3996, 11},  // whichever end came first
        {4010, 20, 10, 4010, 20},  // still too long: the selection stays
        {0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        TypingState t;
        t.text = std::string(c.length, 'a');
        t.caret = c.caret;
        t.anchor = c.anchor;
        t.column = 42;
        insertLineBreak(t);
        EXPECT_EQ(t.text.size(), c.wantLength) << c.length;
        EXPECT_EQ(t.caret, c.wantCaret) << c.length;
        if (c.wantLength == c.length) {
            EXPECT_EQ(t.anchor, c.anchor);
            EXPECT_EQ(t.column, 42);
        } else {
            EXPECT_EQ(t.anchor, t.caret);
            EXPECT_EQ(t.text[t.caret - 1], '\n');
            EXPECT_EQ(t.column, -1);
        }
    }
}

TEST(Typing, AbandonedTypingEndsWhenItsFieldIsNotDrawn) {
    TypingState t;
    std::string committed, reason;
    t.target = "title.text";
    t.text = "Hello";
    t.caret = t.anchor = 5;
    t.commit = [&](const std::string& text, const std::string& why) {
        committed = text;
        reason = why;
        return std::string("saved");
    };
    for (int frame = 0; frame < 3; ++frame) {
        t.drawn = true; // the field draws itself
        EXPECT_EQ(endAbandonedTyping(t), "");
        EXPECT_FALSE(t.drawn);
        EXPECT_EQ(t.target, "title.text");
    }
    EXPECT_EQ(endAbandonedTyping(t), "saved"); // a frame without the field
    EXPECT_EQ(committed, "Hello");
    EXPECT_EQ(reason, "its page closed");
    EXPECT_TRUE(t.target.empty());
    EXPECT_TRUE(t.text.empty());
    EXPECT_EQ(t.caret, 0u);
    EXPECT_EQ(t.column, -1);
    EXPECT_FALSE(t.commit);
    // no typing: nothing ends and drawn is cleared
    t.drawn = true;
    EXPECT_EQ(endAbandonedTyping(t), "");
    EXPECT_FALSE(t.drawn);
}

TEST(Typing, MotionEditorFieldsAreLeftToTheirWindow) {
    TypingState t;
    t.target = "ME|layer.name";
    t.drawn = true;
    bool called = false;
    t.commit = [&](const std::string&, const std::string&) { called = true; return std::string(); };
    EXPECT_EQ(endAbandonedTyping(t), "");
    EXPECT_TRUE(t.drawn);
    t.drawn = false;
    endAbandonedTyping(t);
    EXPECT_EQ(t.target, "ME|layer.name");
    EXPECT_FALSE(called);
}
