// The clip page's tabs and its Sound block drawn on the GPU through the
// inspector, compared with the reference pictures kept in the tests.
#include "quor/inspector/grade_json.h"
#include "tests/quor/inspector/picture_fixture.h"

namespace inspectortest {
namespace {

constexpr int kW = 340, kH = 640;

struct ClipPagePicture : InspectorPicture {
    void SetUp() override {
        InspectorPicture::SetUp();
        ensureTracks(2);
        ds::Item& v = addClip("v1", 0, 100, "shot.mov");
        v.name = "Harbour";
        v.link = "L";
        v.clip.sound = false;
        v.clip.transform.rotationDeg = 90;
        v.clip.transform.flipH = true;
        v.clip.fit = "cover";
        v.clip.opacity = 0.75;
        dravkit::ui::ColorGrade g;
        g.saturation = 1.2;
        g.liftRgb[0] = 0.1;
        g.density.global = 0.3;
        v.clip.color = quor::gradeToJson(g);
        ds::Item& a = addClip("a1", 0, 100, "shot.mov", 1);
        a.link = "L";
        a.clip.picture = false;
        a.clip.in = 12;  // slipped apart from its picture
        a.clip.pan = -0.4;
        a.clip.fadeIn = 25;
        app->timeline.selection = {"v1", "a1"};
    }
    void expectPicture(const std::string& name) { expectInspectorPicture(kW, kH, name); }
};

TEST_F(ClipPagePicture, TransformTab) {
    quor::inspectorPrefs().clipView = "video";
    app->clipPage.tab = 1;
    expectPicture("inspector/clip_transform.png");
}

TEST_F(ClipPagePicture, ColorTab) {
    quor::inspectorPrefs().clipView = "video";
    quor::inspectorPrefs().keptSections = {"clip.color.gamma.rgb", "clip.color.density"};
    app->clipPage.tab = 2;
    expectPicture("inspector/clip_color.png");
}

TEST_F(ClipPagePicture, FxTab) {
    quor::inspectorPrefs().clipView = "video";
    app->document.live.findItem("v1")->clip.timeline = "nested";
    app->clipPage.tab = 3;
    expectPicture("inspector/clip_fx.png");
}

TEST_F(ClipPagePicture, SoundBlock) {
    quor::inspectorPrefs().clipView = "sound";
    app->timeline.selection = {"a1"};
    expectPicture("inspector/clip_sound.png");
}

}  // namespace
}  // namespace inspectortest
