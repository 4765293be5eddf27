// A text clip's checked setter and its page: values taken and refused, no
// step for an unchanged value, one step per slider drag, the menus' ids.
#include "quor/motion/text_style.h"
#include "tests/quor/inspector/panel_fixture.h"

namespace inspectortest {
namespace {

struct TextClipTest : PanelTest {
    void SetUp() override {
        PanelTest::SetUp();
        addClip("t1", 0, 50).kind = ds::ItemKind::title;
        addClip("c1", 60, 20);
        app->pageServices.fontFamilies = [] { return std::vector<std::string>{"Avenir", "DejaVu Sans"}; };
    }
    std::string stored(const char* key) {
        const ds::Json* v = item("t1").title.params.find(key);
        return !v ? "" : v->kind == ds::Json::String ? v->text : v->text;
    }
};

TEST_F(TextClipTest, SetterTakesAndRefusesValues) {
    struct Case {
        const char* key;
        std::string value;
        std::string refusal;
        const char* stored;  // the params member afterwards
    } cases[] = {
        {"color", "ffe14d", "", "#FFE14D"},
        {"color", "#ffe14d", "", "#FFE14D"},
        {"color", "Teal", "", "#40D0D0"},
        {"color", "teal", "", "#40D0D0"},
        {"color", "#ggg000", "no colour #ggg000 (#RRGGBB, or a swatch's name)", "#40D0D0"},
        {"align", "Centre", "", ""},  // the default is not written
        {"align", "RIGHT", "", "right"},
        {"align", "middle", "align expects left, center or right", "right"},
        {"size", "0.4", "size expects 0.5 to 100", ""},
        {"size", "abc", "size expects 0.5 to 100", ""},
        {"size", "", "size expects 0.5 to 100", ""},
        {"size", "12px", "size expects 0.5 to 100", ""},
        {"size", "nan", "size expects 0.5 to 100", ""},
        {"size", "100", "", "100"},
        {"size", "0.5", "", "0.5"},
        {"x", "-100", "", "-100"},
        {"y", "201", "y expects -100 to 200", ""},
        {"opacity", "50", "", "0.5"},
        {"font", "dejavu sans", "", "DejaVu Sans"},
        {"font", "avenir x", "no font family avenir x on this PC", "DejaVu Sans"},
        {"weight", "BLACK", "", "black"},
        {"weight", "heavy", "no weight heavy (light, regular, medium, bold, black)", "black"},
        {"text", "one\r\ntwo", "", "one\ntwo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app->setTextClip("t1", c.key, c.value, "a test", false), c.refusal) << c.key << "=" << c.value;
        EXPECT_EQ(stored(c.key), c.stored) << c.key << "=" << c.value;
    }
    EXPECT_EQ(app->setTextClip("c1", "size", "10", "a test", false), "c1 is not a text clip");
    EXPECT_EQ(app->setTextClip("gone", "size", "10", "a test", false), "gone is not a text clip");
    EXPECT_EQ(app->setTextClip("t1", "Size", "10", "a test", false).rfind("a text clip's controls: text, font", 0), 0u);
}

TEST_F(TextClipTest, UnchangedValuesMakeNoStepAndChangesLogTheStyle) {
    apptest::LogTap log("text");
    const std::size_t before = steps();
    EXPECT_EQ(app->setTextClip("t1", "color", "white", "a test", false), "");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(log.lines().back(), "t1 color=white (a test): as it was, no step");
    EXPECT_EQ(app->setTextClip("t1", "opacity", "50", "a test", false), "");
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastLabel(), "Change Opacity");
    EXPECT_EQ(log.lines().back(), "t1 opacity=50 (a test): \"Title\", Avenir bold, 9.0 % of the height, #FFFFFF, "
                                  "center, at 50.0 %, 50.0 %, 50 % opaque");
}

TEST_F(TextClipTest, PageDragsMakeOneStepEachAndTypingCommits) {
    app->timeline.selection = {"t1"};
    frame();
    ASSERT_EQ(app->namedRects.count("text.size"), 1u);
    const std::size_t before = steps();
    drag("text.size", 0.3f, 0.4f);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastLabel(), "Change Text Size");
    drag("text.size", 0.4f, 0.2f);
    EXPECT_EQ(steps(), before + 2);

    click(rect("text.text"));
    ASSERT_EQ(app->typing.target, "t1");
    h.in.keyEvents.push_back({dravkit::ui::kKeyEnd, 0, dravkit::ui::kModCmd, false, 0});
    h.type("!");
    frame();
    h.key(dravkit::ui::kKeyEnter);
    frame();
    EXPECT_EQ(stored("text"), "Title!");
    EXPECT_FALSE(app->isTypingText());
}

TEST_F(TextClipTest, MenuIdsOfThePage) {
    app->openTextFontMenu("t1", dravkit::ui::Rect{0, 0, 10, 10}, false);
    ASSERT_EQ(app->textFontFamilies.size(), 2u);
    const std::size_t before = steps();
    for (int id = 80005; id <= 80009; ++id) EXPECT_TRUE(app->textMenuChosen(id)) << id;
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(app->textMenuChosen(80012));
    EXPECT_FALSE(app->textMenuChosen(79999));
    EXPECT_TRUE(app->textMenuChosen(80011));
    EXPECT_EQ(stored("font"), "DejaVu Sans");
    EXPECT_TRUE(app->textMenuChosen(80000));
    EXPECT_EQ(stored("weight"), "light");
}

}  // namespace
}  // namespace inspectortest
