// The inspector's text field drawn headless: its height and lines, presses,
// keys, clipboard, commit and cancel, and the "--type" step.
#include "dravkit/host.h"
#include "quor/inspector/text_area.h"
#include "tests/dravkit/ui/ui_env.h"
#include "tests/quor/inspector/fixture.h"

namespace inspectortest {
namespace {

namespace du = dravkit::ui;

struct FieldTest : AppTest {
    uitest::Harness h;
    std::string valueA = "one two three", valueB = "other";
    std::vector<std::pair<std::string, std::string>> commits;  // (text, how)
    float heightA = 0;
    bool drawB = true;

    void SetUp() override {
        app->ui = &h.ui;
        frame();
    }
    void TearDown() override { app->ui = nullptr; }
    quor::TypingCommit committer(const std::string& field) {
        return [this, field](const std::string& text, const std::string& how) {
            commits.push_back({field + ":" + text, how});
            return std::string();
        };
    }
    void frame() {
        h.frame([&] {
            heightA = app->textArea("a", du::Rect{10, 10, 200, 0}, valueA, "Click here", committer("a"));
            if (drawB) app->textArea("b", du::Rect{10, 200, 200, 0}, valueB, "", committer("b"));
        });
        app->closeUnseenTyping();
    }
    du::Rect field(const char* name) { return app->namedRects.at(name).rect; }
    void clickAt(float x, float y, int clicks = 1) {
        h.press(x, y, clicks);
        frame();
        h.release();
        frame();
    }
    void startTyping() { clickAt(14, 18); }
    void key(int code, std::uint32_t mods = 0) {
        h.key(code, mods);
        frame();
    }
};

TEST_F(FieldTest, HeightFollowsTheWrappedLines) {
    drawB = false;
    struct Case {
        std::string value;
        float height;
    } cases[] = {
        {"", 70},
        {std::string(80, 'w'), 70},  // one long word stays on one line
        {"a\nb\nc\nd", 88},
        {"a\n\n\n", 88},  // empty paragraphs are lines too
    };
    for (const Case& c : cases) {
        valueA = c.value;
        frame();
        EXPECT_EQ(heightA, c.height) << c.value;
    }
    quor::TypingState t;
    EXPECT_EQ(quor::layoutTextLines(h.ui, std::string(80, 'w'), 184, 0).size(), 1u);
    // Words wrap at spaces; each line keeps the spaces after its last word.
    const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll";
    const auto lines = quor::layoutTextLines(h.ui, words, 60, 0);
    ASSERT_GT(lines.size(), 2u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].start, lines[i - 1].end);
        EXPECT_NE(words[lines[i].start], ' ');
        EXPECT_EQ(lines[i].y - lines[i - 1].y, 18);
    }
}

TEST_F(FieldTest, ClicksPlaceSelectWordAndSelectAll) {
    startTyping();
    ASSERT_EQ(app->typing.target, "a");
    const auto lines = quor::layoutTextLines(h.ui, valueA, app->typing.wrapWidth, app->typing.topY);
    const float twoX = quor::textWidthTo(h.ui, valueA, lines[0], app->typing.textX, 6);
    clickAt(twoX, lines[0].y, 2);
    EXPECT_EQ(app->typing.text.substr(app->typing.anchor, app->typing.caret - app->typing.anchor), "two");
    clickAt(twoX, lines[0].y, 3);
    EXPECT_EQ(app->typing.anchor, 0u);
    EXPECT_EQ(app->typing.caret, valueA.size());
    EXPECT_TRUE(commits.empty());
}

TEST_F(FieldTest, ReturnTabShiftReturnAndEsc) {
    startTyping();
    key(du::kKeyEnd);
    key(du::kKeyEnter, du::kModShift);
    h.type("x");
    key(du::kKeyTab);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], std::make_pair(std::string("a:one two three\nx"), std::string("Return")));
    EXPECT_FALSE(app->isTypingText());

    apptest::LogTap log("inspector");
    startTyping();
    h.type("zzz");
    key(du::kKeyEscape);
    EXPECT_EQ(commits.size(), 1u);
    EXPECT_FALSE(app->isTypingText());
    EXPECT_EQ(log.lines().back(), "a's text left as it was (Esc)");
}

TEST_F(FieldTest, EndingsCommitTheTypedText) {
    // A click outside the field, a press in another, a page that closed, --type.
    startTyping();
    h.type("!");
    frame();
    clickAt(400, 500);
    startTyping();
    clickAt(20, 210);  // the second field
    EXPECT_EQ(app->typing.target, "b");
    drawB = false;
    frame();  // b's page closed
    startTyping();
    key(du::kKeyEnd);
    app->typeText(" go");
    const std::vector<std::pair<std::string, std::string>> want = {
        {"a:!one two three", "a click elsewhere"},
        {"a:one two three", "a click elsewhere"},
        {"b:other", "its page closed"},
        {"a:one two three go", "--type"},
    };
    // The caret was at the start of the first word when "!" was typed.
    ASSERT_EQ(commits.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(commits[i], want[i]) << i;
}

TEST_F(FieldTest, PasteAndTypingKeepTheLimit) {
    struct Case {
        std::size_t length;
        std::string typed, pasted;
        std::size_t want;
    } cases[] = {
        {3999, "a", "", 4000},
        {3999, "\xC3\xA9", "", 3999},       // a two-byte character does not fit
        {10, "a\tb\x7f", "", 12},             // control bytes dropped
        {0, "", "a\r\nb", 3},                 // CR LF: one line feed
        {3990, "", "short\n" + std::string(20, 'x') + "\nend", 3990},  // refused whole
        {3990, "", "ab\ncd", 3995},
    };
    for (const Case& c : cases) {
        valueA = std::string(c.length, 'q');
        startTyping();
        key(du::kKeyEnd, du::kModCmd);
        if (!c.pasted.empty()) {
            dravkit::setClipboardText(c.pasted);
            key('V', du::kModCmd);
        }
        h.type(c.typed);
        frame();
        EXPECT_EQ(app->typing.text.size(), c.want) << c.length << " " << c.typed << c.pasted;
        if (c.length == 0) EXPECT_EQ(app->typing.text, "a\nb");
        key(du::kKeyEscape);
    }
}

TEST_F(FieldTest, EditingKeys) {
    using du::kModCmd;
    using du::kModOption;
    using du::kModShift;
    struct Case {
        std::string text;
        std::size_t caret, anchor;
        int key;
        std::uint32_t mods;
        std::string wantText;
        std::size_t wantCaret, wantAnchor;
    } cases[] = {
        {"ab\ncd", 3, 3, du::kKeyBackspace, kModCmd, "abcd", 2, 2},   // only the line feed
        {"ab\ncd", 5, 5, du::kKeyBackspace, kModCmd, "ab\n", 3, 3},   // back to the line's start
        {"one two", 7, 7, du::kKeyBackspace, kModOption, "one ", 4, 4},
        {"x\xC3\xA9", 3, 3, du::kKeyBackspace, 0, "x", 1, 1},         // a whole character
        {"one two", 0, 0, du::kKeyDelete, kModOption, " two", 0, 0},
        {"one two", 1, 5, du::kKeyDelete, 0, "owo", 1, 1},
        {"one two", 0, 0, du::kKeyRight, kModOption, "one two", 3, 3},
        {"one two", 7, 7, du::kKeyLeft, kModOption | kModShift, "one two", 4, 7},
        {"one two", 2, 5, du::kKeyLeft, 0, "one two", 2, 2},           // to the selection's start
        {"one two", 2, 5, du::kKeyRight, 0, "one two", 5, 5},
        {"ab\ncd", 4, 4, du::kKeyHome, 0, "ab\ncd", 3, 3},
        {"ab\ncd", 1, 1, du::kKeyDown, 0, "ab\ncd", 4, 4},             // same x a line below
        {"ab\ncd", 4, 4, du::kKeyDown, 0, "ab\ncd", 5, 5},             // last line: the end
        {"ab\ncd", 4, 4, du::kKeyUp, kModCmd, "ab\ncd", 0, 0},
        {"abc", 1, 1, 'A', kModCmd, "abc", 3, 0},
    };
    for (const Case& c : cases) {
        quor::TypingState t;
        t.text = c.text;
        t.caret = c.caret;
        t.anchor = c.anchor;
        t.wrapWidth = 200;
        bool ret = false, esc = false;
        du::KeyEvent k;
        k.key = c.key;
        k.modifiers = c.mods;
        quor::typingKey(t, h.ui, k, ret, esc);
        EXPECT_EQ(t.text, c.wantText) << c.text << " key " << c.key;
        EXPECT_EQ(t.caret, c.wantCaret) << c.text << " key " << c.key;
        EXPECT_EQ(t.anchor, c.wantAnchor) << c.text << " key " << c.key;
        EXPECT_FALSE(ret || esc);
    }
    // Cut puts the selection on the clipboard.
    quor::TypingState t;
    t.text = "one two";
    t.caret = 7, t.anchor = 4;
    bool ret = false, esc = false;
    du::KeyEvent cut;
    cut.key = 'X';
    cut.modifiers = kModCmd;
    quor::typingKey(t, h.ui, cut, ret, esc);
    EXPECT_EQ(t.text, "one ");
    EXPECT_EQ(dravkit::clipboardText(), "two");
}

TEST_F(FieldTest, KeysOfTheWindowGoToTheTypingField) {
    startTyping();
    du::KeyEvent k;
    k.key = 'Q';
    EXPECT_EQ(app->keyDown(k), "typed in a's text");
    app->typing.text.clear();
    EXPECT_EQ(h.in.keyEvents.size(), 1u);  // for the field's next frame
}

}  // namespace
}  // namespace inspectortest
