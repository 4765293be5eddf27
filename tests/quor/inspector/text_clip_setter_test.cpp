// The text clip page's setter: refusals stay in the status line as errors,
// accepted changes leave it alone, a slider drag is one undo step.
#include "quor/inspector/text_clip_setter.h"
#include "tests/quor/inspector/fixture.h"

namespace inspectortest {
namespace {

struct SetterTest : AppTest {
    quor::TextClipSetter set{app.get(), "t1"};
    void SetUp() override { addClip("t1", 0, 50).kind = ds::ItemKind::title; }
    quor::StatusBarLeft statusLine() const { return app->statusBarLeft({}); }
};

TEST_F(SetterTest, RefusalStaysAsAnErrorPastAnOrdinaryMessagesTime) {
    struct Case {
        const char* clip;
        const char* field;
        const char* value;
        const char* shown;
    } cases[] = {
        {"t1", "align", "middle", "align expects left, center or right"},
        {"gone", "size", "10", "gone is not a text clip"},
    };
    for (const Case& c : cases) {
        const quor::TextClipSetter other{app.get(), c.clip};
        other(c.field, c.value, "the inspector", false);
        clock.t += 5;  // past the 4 s of an ordinary message
        const quor::StatusBarLeft left = statusLine();
        EXPECT_EQ(left.text, c.shown) << c.field;
        EXPECT_TRUE(left.failure) << c.field;
    }
}

TEST_F(SetterTest, AcceptedChangeLeavesTheStatusLineAlone) {
    set("align", "middle", "the inspector", false);
    const std::size_t before = steps();
    set("color", "#FFE14D", "the inspector's hex field", false);
    set("color", "#FFE14D", "the inspector's hex field", false);  // unchanged: no step, nothing shown
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(app->status.text, "align expects left, center or right");
    EXPECT_EQ(app->status.kind, 1);
}

TEST_F(SetterTest, SliderDragIsOneUndoStep) {
    const std::size_t before = steps();
    set("size", "10", "the inspector's slider", false);
    set("size", "11.5", "the inspector's slider", true);
    set("size", "12", "the inspector's slider", true);
    EXPECT_EQ(steps(), before + 1);
    const ds::Json* size = item("t1").title.params.find("size");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->number, 12);
    EXPECT_TRUE(app->status.text.empty());
    ASSERT_TRUE(app->undo("a test"));
    EXPECT_FALSE(item("t1").title.params.find("size"));
}

}  // namespace
}  // namespace inspectortest
