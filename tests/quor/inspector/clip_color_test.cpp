// The scripted grade step and Reset Color: one step each, the "no step"
// answers, and refusals that change nothing and fail the run.
#include "dravkit/log.h"
#include "quor/colour/grade_params.h"
#include "quor/inspector/grade_json.h"
#include "tests/quor/inspector/fixture.h"

namespace inspectortest {
namespace {

using dravkit::ui::ColorGrade;

struct ClipGradeTest : AppTest {
    // Collects the "color" and "error" lines.
    std::vector<std::string> color, errors;
    std::mutex mutex;
    void SetUp() override {
        addClip("i53", 0, 10, "/media/a.mov");
        addClip("i54", 10, 10, "/media/b.mov");
        addClip("i60", 0, 10, "/media/song.wav", 1);
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            std::lock_guard<std::mutex> lock(mutex);
            if (std::string(tag) == "color") color.push_back(text);
            if (std::string(tag) == "error") errors.push_back(text);
        });
    }
    void TearDown() override { dravkit::setLogListener(nullptr); }
    ColorGrade grade(const std::string& id) { return quor::gradeOfClip(item(id).clip); }
};

TEST_F(ClipGradeTest, NamedClipsGetOneStepAndTheSameStepAgainMakesNone) {
    const std::size_t before = steps();
    ASSERT_TRUE(app->runClipGrade("i53:lift=0.05,gammaR=1.1"));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastLabel(), "Change Color");
    EXPECT_EQ(grade("i53").lift, 0.05);
    EXPECT_EQ(grade("i53").gammaRgb[0], 1.1);
    EXPECT_TRUE(quor::gradeIsNeutral(grade("i54")));
    ASSERT_EQ(color.size(), 1u);
    EXPECT_EQ(color[0], "--clip-grade i53: " + quor::gradeSummary(grade("i53")) + " (one undo step: Change Color)");

    ASSERT_TRUE(app->runClipGrade("i53:lift=0.05,gammaR=1.1"));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(color.back(), "--clip-grade i53: " + quor::gradeSummary(grade("i53")) + " (as it was: no step)");
}

TEST_F(ClipGradeTest, SelectedPictureClipsAloneAreGraded) {
    app->timeline.selection = {"i53", "i54", "i60"};
    ASSERT_TRUE(app->runClipGrade("saturation=150"));
    EXPECT_EQ(lastLabel(), "Change Color (2 clips)");
    EXPECT_EQ(grade("i53").saturation, 1.5);
    EXPECT_EQ(grade("i54").saturation, 1.5);
    EXPECT_EQ(item("i60").clip.color.kind, ds::Json::Null);  // the sound clip
}

TEST_F(ClipGradeTest, ValuesAreClampedAndTheDensityResetComesFirst) {
    struct Case {
        const char* arg;
        void (*expect)(const ColorGrade&);
    } cases[] = {
        {"i53:exposure=9", [](const ColorGrade& g) { EXPECT_EQ(g.exposure, 3); }},
        {"i53:density.limit=rec2020 density.red=20",
         [](const ColorGrade& g) { EXPECT_EQ(g.density.limit, 1); EXPECT_EQ(g.density.red, 0.2); }},
        {"i53:density.red=20,density=reset",
         [](const ColorGrade& g) { EXPECT_EQ(g.density.red, 0.2); EXPECT_EQ(g.density.limit, 0); }},
        {"i53:density.template=on,,vibrance=-50,gainb=2",
         [](const ColorGrade& g) {
             EXPECT_TRUE(g.density.templateOn); EXPECT_EQ(g.vibrance, -0.5); EXPECT_EQ(g.gainRgb[2], 2);
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(app->runClipGrade(c.arg)) << c.arg;
        c.expect(grade("i53"));
    }
}

TEST_F(ClipGradeTest, RefusalsChangeNothingAndFailTheRun) {
    app->timeline.selection = {"i53"};
    const std::uint64_t changes = app->document.changeCounter;
    for (const char* piece : {"exposure=1x", "exposure=", "bogus=1", "density.limit=3", "density.template=yes",
                              "exposure=nan", "exposure=inf", "contrast", "liftX=0.1"}) {
        errors.clear();
        EXPECT_FALSE(app->runClipGrade(std::string("lift=0.1,") + piece)) << piece;
        ASSERT_EQ(errors.size(), 1u) << piece;
        EXPECT_EQ(errors[0], "--clip-grade lift=0.1," + std::string(piece) + ": " + piece +
                                 " is not FIELD=VALUE, FIELD: " + quor::gradeParamNames());
    }
    errors.clear();
    EXPECT_FALSE(app->runClipGrade("i53,i99:exposure=1"));
    EXPECT_EQ(errors, std::vector<std::string>{"--clip-grade i53,i99:exposure=1: no item i99"});
    EXPECT_EQ(app->document.changeCounter, changes);
    EXPECT_TRUE(quor::gradeIsNeutral(grade("i53")));

    // Nothing selected: no picture clip, and the run stops failed.
    app->timeline.selection.clear();
    app->options.actions = {{quor::ScriptedActionKind::ClipGrade, "i54:tint=5"},
                            {quor::ScriptedActionKind::ClipGrade, "lift=0.05"},
                            {quor::ScriptedActionKind::ClipGrade, "i54:tint=9"}};
    errors.clear();
    EXPECT_FALSE(app->runClipGradeSteps());
    EXPECT_TRUE(app->progress.errorFlag);
    EXPECT_EQ(errors,
              std::vector<std::string>{"--clip-grade lift=0.05: no picture clip (select one, or name it: i53:lift=0.05)"});
    EXPECT_EQ(grade("i54").tint, 5);  // the step before ran, the one after did not
}

TEST_F(ClipGradeTest, ResetPutsClipsBackAsShotOnce) {
    item("i53").clip.inputLut = "/luts/log.cube";
    item("i53").clip.inputSpace = "slog3";
    ASSERT_TRUE(app->runClipGrade("i53:exposure=1"));
    ASSERT_TRUE(app->runClipGrade("i53:reset"));
    EXPECT_EQ(lastLabel(), "Reset Color");
    EXPECT_EQ(item("i53").clip.color.kind, ds::Json::Null);
    EXPECT_TRUE(item("i53").clip.inputLut.empty() && item("i53").clip.inputSpace.empty());
    EXPECT_EQ(color.back(),
              "Reset (--clip-grade reset): i53 as shot, the input Auto (was i53 /luts/log.cube) (one undo step: Reset "
              "Color)");
    const std::size_t before = steps();
    ASSERT_TRUE(app->runClipGrade("i53:reset"));
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(color.back(), "Reset (--clip-grade reset): i53 as shot, the input Auto (already: no step)");

    item("i54").clip.inputSpace = "rec2020";
    app->resetClipColor({"i54", "i53"}, "the Color page's Reset");
    EXPECT_EQ(lastLabel(), "Reset Color (2 clips)");
    EXPECT_EQ(color.back(),
              "Reset (the Color page's Reset): i54,i53 as shot, the input Auto (was i54 rec2020) (one undo step: "
              "Reset Color)");
}

}  // namespace
}  // namespace inspectortest
