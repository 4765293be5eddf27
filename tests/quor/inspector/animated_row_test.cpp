// The keyframable row drawn headless, driven through the toolkit's input,
// with the values read back from the saved project.
#include <unistd.h>

#include <filesystem>

#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/anim/describe.h"
#include "quor/app/quor_app.h"
#include "tests/dravkit/ui/ui_env.h"
#include "tests/quor/inspector/fixture.h"

namespace inspectortest {
namespace {

using dravkit::ui::Rect;
using dravkit::ui::theme;

struct RowTest : AppTest {
    uitest::Harness h;
    std::vector<std::string> ids{"i1"};
    std::string label = "Opacity", name = "clip.tf.opacity";
    ds::AnimParam param = ds::AnimParam::opacity;
    double step = 1, defaultShown = 100, shownMin = 0, shownMax = 100;
    Rect left;  // what the row left of the area
    std::string path =
        (std::filesystem::temp_directory_path() / ("row_" + std::to_string(::getpid()) + ".cquor")).string();

    void SetUp() override {
        app->ui = &h.ui;
        addClip("i1", 10, 20);  // source frame = timeline frame - 10
        app->playhead = 15;
        frame();
    }
    void TearDown() override {
        app->ui = nullptr;
        std::filesystem::remove(path);
    }
    void useScale() {
        label = "Scale", name = "clip.tf.scale", param = ds::AnimParam::scale;
        defaultShown = 100, shownMin = 25, shownMax = 400;
        frame();
    }
    void frame() {
        h.frame([&] {
            app->beginInspectorPage();
            left = Rect{0, 0, 400, 100};
            app->drawAnimatedRow(left, label, name, param, label, ids, step, defaultShown);
        });
    }
    Rect rect(const std::string& suffix) { return app->namedRects.at(name + suffix).rect; }
    float sliderX(double shown) {
        const Rect r = rect("");
        return r.x + 7 + float((shown - shownMin) / (shownMax - shownMin)) * (r.w - 14);
    }
    void click(const Rect& r, std::uint32_t modifiers = 0) {
        h.in.modifiers = modifiers;
        h.press(r.x + r.w / 2, r.y + r.h / 2);
        frame();
        h.release();
        frame();
        h.in.modifiers = 0;
    }
    void typeIntoField(const std::string& text) {
        click(rect(".field"));
        h.type(text);
        h.key(dravkit::ui::kKeyEnter);
        frame();
    }
    // The clip as the saved project holds it.
    ds::Item saved() {
        const ds::Sequence sequence = savedAt(path);
        const ds::Item* item = sequence.findItem("i1");
        return item ? *item : ds::Item();
    }
    const ds::KeyChannel& keys() { return item("i1").clip.keyframes[int(param)]; }
    bool drawnWith(char kind, NVGcolor colour, const Rect& within) {
        for (const uitest::Drawn& d : h.rec.drawn)
            if (d.kind == kind && uitest::sameColor(d.color, colour)) {
                const float cx = (d.bounds[0] + d.bounds[2]) / 2, cy = (d.bounds[1] + d.bounds[3]) / 2;
                if (kind == 's' || within.contains(cx, cy)) return true;
            }
        return false;
    }
    bool diamondIs(char kind, NVGcolor colour) {
        for (const uitest::Drawn& d : h.rec.drawn)
            if (d.kind == kind && uitest::sameColor(d.color, colour) && !d.vertices.empty() &&
                rect(".key").contains(d.vertices[0].x, d.vertices[0].y))
                return true;
        return false;
    }
};

TEST_F(RowTest, DrawsItsPartsAndTheDiamondOverAndOffTheClip) {
    EXPECT_EQ(left.y, 29);  // a row of 24 and a gap of 5
    for (const char* suffix : {"", ".field", ".key"}) EXPECT_EQ(app->namedRects.count(name + suffix), 1u) << suffix;
    EXPECT_EQ(rect(".key").w, 16);
    EXPECT_EQ(rect(".field").w, 58);
    const Rect labelBox{0, 0, 76, 24};
    EXPECT_TRUE(drawnWith('t', theme()[6], labelBox));  // at its default
    EXPECT_TRUE(diamondIs('s', theme()[7]));            // over the clip: enabled
    const Rect key = rect(".key");
    h.move(key.x + 8, key.y + 8);
    frame();
    EXPECT_EQ(app->frame.hoverHint,
              "Animate Opacity: a keyframe at the playhead, the value as it is; then each value set at another frame "
              "is a keyframe there");
    h.move(-1, -1);
    app->playhead = 40;
    frame();
    EXPECT_TRUE(diamondIs('s', theme()[8]));  // off the clip: disabled
    item("i1").clip.opacity = 0.5;
    frame();
    EXPECT_FALSE(drawnWith('t', theme()[6], labelBox));

    // A list whose first id names no item draws nothing and takes no room.
    ids = {"i9", "i1"};
    frame();
    EXPECT_EQ(left.y, 0);
    EXPECT_TRUE(h.rec.drawn.empty());
}

TEST_F(RowTest, ASliderDragIsOneStepAndTheFieldAfterItAnother) {
    const std::size_t before = steps();
    h.press(sliderX(100), rect("").y + 12);
    frame();
    for (double v : {80.0, 55.0, 40.0}) {
        h.move(sliderX(v), rect("").y + 12);
        frame();
    }
    h.release();
    frame();
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastLabel(), "Change Opacity");
    EXPECT_DOUBLE_EQ(saved().clip.opacity, 0.4);

    typeIntoField("55");
    EXPECT_EQ(steps(), before + 2);
    EXPECT_DOUBLE_EQ(saved().clip.opacity, 0.55);
    // The same value again makes no step.
    typeIntoField("55");
    EXPECT_EQ(steps(), before + 2);
}

TEST_F(RowTest, TheDiamondAnimatesAddsAndRemovesKeysAtThePlayhead) {
    item("i1").clip.opacity = 0.7;
    frame();
    apptest::LogTap automation("automation");
    click(rect(".key"));
    EXPECT_EQ(lastLabel(), "Animate Opacity");
    EXPECT_EQ(automation.lines(),
              std::vector<std::string>{quor::keyframesSummary(app->document.live, item("i1"), param) +
                                       " on (the inspector's diamond at 00:00:00:15)"});
    ASSERT_EQ(saved().clip.keyframes[5].size(), 1u);
    EXPECT_EQ(saved().clip.keyframes[5][0].frame, 5);
    EXPECT_DOUBLE_EQ(saved().clip.keyframes[5][0].value, 0.7);
    frame();
    EXPECT_TRUE(diamondIs('f', theme()[9]));  // filled: a key at the playhead

    // Elsewhere the slider adds a key; over a key it changes that key.
    app->playhead = 20;
    frame();
    h.press(sliderX(30), rect("").y + 12);
    frame();
    h.release();
    frame();
    EXPECT_EQ(lastLabel(), "Opacity Keyframe at 00:00:00:20");
    ASSERT_EQ(keys().size(), 2u);
    EXPECT_EQ(keys()[1].frame, 10);
    EXPECT_DOUBLE_EQ(saved().clip.keyframes[5][1].value, 0.3);
    typeIntoField("35");
    EXPECT_EQ(keys().size(), 2u);
    EXPECT_DOUBLE_EQ(saved().clip.keyframes[5][1].value, 0.35);

    // Off the clip an animated value cannot be set, and a plain click does nothing.
    const std::size_t atEnd = steps();
    app->playhead = 40;
    typeIntoField("90");
    EXPECT_EQ(app->status.text, "Opacity is animated: put the playhead over the clip to set a keyframe there");
    EXPECT_EQ(app->status.kind, 1);
    click(rect(".key"));
    EXPECT_EQ(steps(), atEnd);

    // Removing keys; the last one leaves its value as the fixed value.
    app->playhead = 20;
    frame();
    click(rect(".key"));
    EXPECT_EQ(lastLabel(), "Remove Opacity Keyframe at 00:00:00:20");
    app->playhead = 15;
    frame();
    click(rect(".key"));
    EXPECT_TRUE(saved().clip.keyframes[5].empty());
    EXPECT_DOUBLE_EQ(saved().clip.opacity, 0.7);
    EXPECT_EQ(automation.lines().back(), quor::keyframesSummary(app->document.live, item("i1"), param) +
                                             " keyframe removed (the inspector's diamond at 00:00:00:15): the field "
                                             "70.0 %");
    frame();
    EXPECT_TRUE(diamondIs('s', theme()[6]));  // not animated, hovered
}

TEST_F(RowTest, OptionClickBeyondTheEndKeepsTheValueOfTheClipsLastFrame) {
    item("i1").clip.keyframes[5] = {{0, 0.2}, {38, 1.0}};  // 0.6 at the last frame, source 19
    app->playhead = 100;
    frame();
    click(rect(".key"));  // without Option: nothing
    EXPECT_EQ(keys().size(), 2u);
    click(rect(".key"), dravkit::ui::kModOption);
    EXPECT_EQ(lastLabel(), "Stop Animating Opacity");
    EXPECT_TRUE(saved().clip.keyframes[5].empty());
    EXPECT_DOUBLE_EQ(saved().clip.opacity, 0.6);
}

TEST_F(RowTest, KeysAreStoredRoundedToWhatTheRowShows) {
    useScale();
    item("i1").clip.keyframes[1] = {{0, 1.0}};
    frame();
    typeIntoField("123.45");
    ASSERT_EQ(saved().clip.keyframes[1].size(), 2u);
    EXPECT_DOUBLE_EQ(saved().clip.keyframes[1][1].value, 1.235);
}

}  // namespace
}  // namespace inspectortest
