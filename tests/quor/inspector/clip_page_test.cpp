// The clip page: what it shows for the clips it is given, and the one
// labelled undo step each of its controls makes; the Color tab's rows.
#include "dravkit/ui/theme.h"
#include "quor/inspector/clip_page.h"
#include "quor/inspector/grade_json.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/quor/inspector/clip_page_fixture.h"

namespace inspectortest {
namespace {

using dravkit::ui::ColorGrade;
using dravkit::ui::theme;

ds::Json gradeJson(const std::function<void(ColorGrade&)>& change) {
    ColorGrade g;
    change(g);
    return quor::gradeToJson(g);
}

TEST_F(ClipPageTest, NothingIsDrawnWithoutAClip) {
    for (const std::vector<std::string>& none : {std::vector<std::string>{}, std::vector<std::string>{"gone"}}) {
        ids = none;
        showVideo(1);
        EXPECT_EQ(used, 0);
        EXPECT_TRUE(app->namedRects.empty());
    }
}

TEST_F(ClipPageTest, RenamingThreeClipsIsOneStep) {
    for (const char* id : {"c1", "c2", "c3"}) addClip(id, 0, 10, "", id[1] == '2');
    const Rect countLine{10, 10, 380, 16};
    showClip();
    EXPECT_FALSE(drawnWith('t', theme()[9], countLine));
    ids = {"c1", "c2", "c3"};
    showClip();
    EXPECT_TRUE(drawnWith('t', theme()[9], countLine));  // "edits apply to 3 clips"
    enter("clip.name", "Intro");
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(lastLabel(), "Rename Clip (3 clips)");
    const ds::Sequence s = saved();
    for (const char* id : {"c1", "c2", "c3"}) EXPECT_EQ(s.findItem(id)->name, "Intro");
}

TEST_F(ClipPageTest, DisableTakesTheLinkedPartnersAlongFromTheFirstClipsState) {
    addClip("v1", 0, 10).link = "L";
    addClip("a1", 0, 10, "", 1).link = "L";
    addClip("v2", 20, 10).enabled = false;
    ids = {"v1", "v2"};
    showClip();
    clickNamed("clip.enabled");
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(lastLabel(), "Disable Clip (3 clips)");
    for (const char* id : {"v1", "a1", "v2"}) EXPECT_FALSE(saved().findItem(id)->enabled) << id;
}

TEST_F(ClipPageTest, AStillHasNoInOutOrMediaLine) {
    mediaSeconds({{"p.png", 4}, {"a.mov", 4}});
    addClip("c1", 0, 10, "p.png");
    addClip("c2", 0, 10, "a.mov", 1);
    showClip();
    const float stillHeight = used;
    EXPECT_FALSE(named("clip.in"));
    EXPECT_FALSE(named("clip.out"));
    EXPECT_TRUE(named("clip.duration"));
    ids = {"c2"};
    showClip();
    EXPECT_TRUE(named("clip.in"));
    EXPECT_TRUE(named("clip.out"));
    // Two rows of 24 + 5 and the media line of 16 + 5.
    EXPECT_EQ(used - stillHeight, 2 * 29 + 21);
}

TEST_F(ClipPageTest, AnOutOfRangeTabShowsTransformAndIsStoredBack) {
    addClip("c1", 0, 10);
    showVideo(7);
    EXPECT_EQ(app->clipPage.tab, 1);
    EXPECT_TRUE(named("clip.tf.scale"));
    const Rect bar = rect("clip.pages");
    click(Rect{bar.x + bar.w * 2 / 3, bar.y, bar.w / 3, bar.h});
    EXPECT_EQ(app->clipPage.tab, 3);
    click(Rect{bar.x + bar.w / 3, bar.y, bar.w / 3, bar.h});
    EXPECT_EQ(app->clipPage.tab, 2);
    EXPECT_TRUE(named("clip.color.ev"));
}

TEST(ClipRotation, StaysWithinMinus180To180) {
    const struct {
        double from, by, to;
    } cases[] = {{180, 90, -90}, {-90, -90, 180}, {0, 90, 90}, {90, 90, 180}, {179.5, 90, -90.5}, {-180, 0, 180},
                 {-170, -90, 100}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(quor::rotatedBy(c.from, c.by), c.to) << c.from << " " << c.by;
}

TEST(ClipMediaRate, IsWrittenWithoutTrailingZeros) {
    for (auto [fps, text] : {std::pair{25.0, "25"}, {29.97002997, "29.97"}, {23.976, "23.976"}, {59.94, "59.94"}})
        EXPECT_EQ(quor::fpsText(fps), text) << fps;
}

TEST_F(ClipPageTest, RotateAndFlipButtonsSetEveryClipFromTheFirst) {
    addClip("c1", 0, 10).clip.transform.rotationDeg = -90;
    ds::Item& c2 = addClip("c2", 0, 10, "", 1);
    c2.clip.transform.flipH = true;
    ids = {"c1", "c2"};
    showVideo(1);
    clickNamed("clip.tf.cw");
    EXPECT_EQ(item("c1").clip.transform.rotationDeg, 180);
    EXPECT_EQ(lastLabel(), "Rotate 90\xC2\xB0 Right (2 clips)");
    clickNamed("clip.tf.flipH");  // c1 is not flipped: both become flipped
    EXPECT_TRUE(item("c1").clip.transform.flipH);
    EXPECT_TRUE(item("c2").clip.transform.flipH);
    EXPECT_EQ(lastLabel(), "Flip Horizontally (2 clips)");
}

TEST_F(ClipPageTest, ResetTransformRemovesAnOpacityKeyButIgnoresScaleKeys) {
    ds::Item& c = addClip("c1", 0, 10);
    c.clip.keyframes[int(ds::AnimParam::scale)] = {{0, 1.5}};
    showVideo(1);
    clickNamed("clip.tf.reset");
    EXPECT_EQ(steps(), 0u);
    item("c1").clip.keyframes[int(ds::AnimParam::opacity)] = {{0, 0.5}};
    showVideo(1);
    clickNamed("clip.tf.reset");
    EXPECT_EQ(lastLabel(), "Reset Transform");
    const ds::Sequence s = saved();
    EXPECT_TRUE(s.findItem("c1")->clip.keyframes[int(ds::AnimParam::opacity)].empty());
    EXPECT_EQ(s.findItem("c1")->clip.keyframes[int(ds::AnimParam::scale)].size(), 1u);
}

TEST_F(ClipPageTest, FitAndDesqueezeChoicesSetTheirWords) {
    addClip("c1", 0, 10).clip.fit = "stretch";  // not a word of the list: shown as Fit
    showVideo(1);
    const Rect fit = rect("clip.tf.fit");
    click(Rect{fit.x + fit.w / 5, fit.y, fit.w / 5, fit.h});
    EXPECT_EQ(item("c1").clip.fit, "cover");
    EXPECT_EQ(lastLabel(), "Change Fit");
    const Rect squeeze = rect("clip.squeeze");
    click(Rect{squeeze.x + squeeze.w * 3 / 5, squeeze.y, squeeze.w / 5, squeeze.h});
    EXPECT_EQ(saved().findItem("c1")->clip.desqueeze, 1.8);
}

TEST_F(ClipPageTest, MuteSetsEveryClipFromTheFirst) {
    addClip("c1", 0, 10);
    addClip("c2", 0, 10, "", 1).clip.sound = false;
    ids = {"c1", "c2"};
    showSound();
    clickNamed("clip.audio.mute");
    EXPECT_EQ(lastLabel(), "Mute Clip (2 clips)");
    EXPECT_FALSE(item("c1").clip.sound);
    EXPECT_FALSE(item("c2").clip.sound);
}

// Colour.

TEST_F(ClipPageTest, SaturationIsStoredAsAFactorAndNeutralAsNull) {
    addClip("c1", 0, 10);
    showVideo(2);
    enter("clip.color.sat.field", "150");
    EXPECT_EQ(quor::gradeFromJson(saved().findItem("c1")->clip.color).saturation, 1.5);
    EXPECT_EQ(lastLabel(), "Change Color");
    enter("clip.color.sat.field", "100");
    EXPECT_EQ(saved().findItem("c1")->clip.color.kind, ds::Json::Null);
    EXPECT_EQ(steps(), 2u);
}

TEST_F(ClipPageTest, ExposureOnThreeClipsKeepsEachContrast) {
    const double contrasts[] = {-20, 0, 35};
    for (int i = 0; i < 3; ++i) {
        ds::Item& c = addClip("c" + std::to_string(i), 0, 10, "", std::size_t(i % 2));
        c.clip.color = gradeJson([&](ColorGrade& g) { g.contrast = contrasts[i]; });
    }
    ids = {"c0", "c1", "c2"};
    showVideo(2);
    enter("clip.color.ev.field", "0.5");
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(lastLabel(), "Change Color (3 clips)");
    const ds::Sequence s = saved();
    for (int i = 0; i < 3; ++i) {
        const ColorGrade g = quor::gradeFromJson(s.findItem("c" + std::to_string(i))->clip.color);
        EXPECT_EQ(g.exposure, 0.5);
        EXPECT_EQ(g.contrast, contrasts[i]);
    }
}

TEST_F(ClipPageTest, ASetChannelFillsTheCollapsedWheelsTriangle) {
    addClip("c1", 0, 10);
    showVideo(2);
    const Rect hit = rect("clip.color.lift.rgb");
    const Rect triangle{hit.x, hit.y, 14, hit.h};
    EXPECT_FALSE(drawnWith('f', theme()[9], triangle));
    click(hit);
    ASSERT_TRUE(named("clip.color.lift.r"));
    EXPECT_TRUE(named("clip.color.lift.b"));
    enter("clip.color.lift.r.field", "0.1");
    EXPECT_EQ(quor::gradeFromJson(item("c1").clip.color).liftRgb[0], 0.1);
    click(hit);
    EXPECT_FALSE(named("clip.color.lift.r"));
    EXPECT_TRUE(drawnWith('f', theme()[9], triangle));
}

TEST(ClipGradeEffect, TellsWhatLeavesThePictureAsShot) {
    const struct {
        const char* what;
        std::function<void(ColorGrade&)> change;
        bool visible;
    } cases[] = {
        {"neutral", [](ColorGrade&) {}, false},
        {"density mixed at 0", [](ColorGrade& g) { g.density.global = 0.2, g.density.mix = 0; }, false},
        {"only the limit", [](ColorGrade& g) { g.density.limit = 2; }, false},
        {"density", [](ColorGrade& g) { g.density.global = 0.2; }, true},
        {"saturation", [](ColorGrade& g) { g.saturation = 1.5; }, true},
        {"a red lift", [](ColorGrade& g) { g.liftRgb[0] = 0.1; }, true},
    };
    for (const auto& c : cases) {
        ColorGrade g;
        c.change(g);
        EXPECT_EQ(quor::gradeHasVisibleEffect(g), c.visible) << c.what;
    }
}

TEST_F(ClipPageTest, ADensityMixedAtZeroIsNotFilledYetEnablesReset) {
    addClip("c1", 0, 10).clip.color = gradeJson([](ColorGrade& g) { g.density.global = 0.2, g.density.mix = 0; });
    showVideo(2);
    const Rect header = rect("clip.color.density");
    EXPECT_FALSE(drawnWith('f', theme()[9], Rect{header.x, header.y, 14, header.h}));
    clickNamed("clip.color.reset");
    EXPECT_EQ(lastLabel(), "Reset Color");
    EXPECT_EQ(item("c1").clip.color.kind, ds::Json::Null);
}

TEST_F(ClipPageTest, GamutLimitOffIsWrittenAsOff) {
    addClip("c1", 0, 10).clip.color = gradeJson([](ColorGrade& g) { g.density.global = 0.2; });
    showVideo(2);
    clickNamed("clip.color.density");
    ASSERT_TRUE(named("clip.color.density.limit"));
    const Rect limit = rect("clip.color.density.limit");
    click(Rect{limit.x + limit.w * 2 / 3, limit.y, limit.w / 3, limit.h});
    const ds::Sequence s = saved();
    const ds::Json* word = s.findItem("c1")->clip.color.findPath("density", "limit");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->text, "off");
    EXPECT_EQ(lastLabel(), "Change Color");
}

TEST_F(ClipPageTest, AVibranceDragIsOneChangeColorStep) {
    addClip("c1", 0, 10);
    showVideo(2);
    apptest::LogTap log("color");
    const Rect r = rect("clip.color.vib");
    const float y = r.y + r.h / 2;
    h.press(r.x + r.w / 2, y);
    frame();
    for (float f : {0.55f, 0.6f, 0.65f, 0.7f}) {
        h.move(r.x + 7 + f * (r.w - 14), y);
        frame();
    }
    h.release();
    frame();
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(lastLabel(), "Change Color");
    EXPECT_GT(quor::gradeFromJson(item("c1").clip.color).vibrance, 0.3);
    EXPECT_GE(log.lines().size(), 4u);
}

}  // namespace
}  // namespace inspectortest
