// The track page and the master page drawn on the GPU, compared with the
// reference pictures kept in the tests.
#include "dravkit/ui/ui.h"
#include "quor/inspector/grade_json.h"
#include "tests/quor/inspector/picture_fixture.h"

namespace inspectortest {
namespace {

constexpr int kW = 320, kH = 420;

struct PagePicture : InspectorPicture {
    void SetUp() override {
        InspectorPicture::SetUp();
        ds::Track t;
        t.id = app->document.live.newTrackId();
        t.name = "Drums";
        t.opacity = 0.8;
        t.blend = "screen";
        t.volumeDb = -6;
        t.keyframes["pan"] = {{0, 0.25}};
        app->document.live.tracks.push_back(t);
        app->timeline.currentTrack = t.id;
    }
    // Drawn twice when `toSection` is named: the second time scrolled so
    // that the section's header stands at the top.
    void expectPicture(const std::string& name, const std::string& toSection = "") {
        std::function<void()> scroll;
        if (!toSection.empty())
            scroll = [&] { app->inspector.scroll += app->namedRects.at("section." + toSection).rect.y - 24; };
        expectInspectorPicture(kW, kH, name, scroll);
    }
};

TEST_F(PagePicture, TrackPage) {
    quor::inspectorPrefs().block = "track";
    expectPicture("inspector/track_page.png");
}

TEST_F(PagePicture, MasterPage) {
    ds::MasterOutput& m = app->document.live.master;
    m.transform.scale = 1.5;
    m.transform.flipH = true;
    m.grade = quor::gradeToJson([] {
        dravkit::ui::ColorGrade g;
        g.exposure = 0.5;
        return g;
    }());
    app->timeline.currentTrack.clear();  // MASTER shows with no track selected
    quor::inspectorPrefs().keptSections = {"master"};
    expectPicture("inspector/master_page.png", "master");
}

}  // namespace
}  // namespace inspectortest

namespace inspectortest {
namespace {

TEST_F(PagePicture, TimelinePage) {
    app->timeline.currentTrack.clear();
    app->document.live.outputSpace = "hlg";
    app->document.live.toneMap = "1000";
    expectPicture("inspector/timeline_page.png");
}

}  // namespace
}  // namespace inspectortest
