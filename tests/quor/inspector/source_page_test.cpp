// The source page: its row texts, the timecode line logged once, and the
// STABILIZATION section with and without the service.
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "quor/inspector/item_block.h"
#include "quor/inspector/source_page.h"
#include "quor/library/media_cache.h"
#include "tests/quor/inspector/panel_fixture.h"

namespace inspectortest {
namespace {

TEST(SourceRows, Texts) {
    EXPECT_EQ(quor::soundText(44100, 1), "44.1 kHz, mono");
    EXPECT_EQ(quor::soundText(48000, 6), "48 kHz, 6 channels");
    EXPECT_EQ(quor::soundText(48000, 2), "48 kHz, stereo");
    const double seconds = quor::selectionSeconds({"/m/a.jpg", "/m/b.png", "/m/c.mp4", "/m/unknown.mov"},
                                                  [](const std::string& path, double& s) {
                                                      s = 3.5;
                                                      return path == "/m/c.mp4";
                                                  });
    EXPECT_EQ(dravkit::formatString("%.2f s", seconds), "13.50 s");
    dravkit::ui::MediaTimecode none;
    EXPECT_EQ(quor::timecodeRowText(none), "none (from 00:00:00:00)");
    apptest::LogTap log("inspector");
    for (int i = 0; i < 3; ++i) quor::logSourceTimecode("/m/a.mp4", "a.mp4", none);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"SOURCE a.mp4: timecode none (its frames from 00:00:00:00)"}));
    struct Case {
        quor::StabilizationStatus status;
        const char* line;
    } cases[] = {
        {{0, "", 0}, "not in this build"}, {{2, "", 0}, ""},         {{3, "asked", 0}, "queued"},
        {{3, "asked again", 0}, "asked again"}, {{4, "", 0.4}, "rendering 40%"}, {{5, "", 1}, "ready"},
        {{6, "its file cannot be read now", 0}, "failed: its file cannot be read now"},
    };
    for (const Case& c : cases) EXPECT_EQ(quor::stabilizationStatusLine(c.status), c.line) << c.status.state;
}

TEST(ItemRows, Texts) {
    EXPECT_EQ(quor::leadInText(75.5), "1:15.50 into the song");
    EXPECT_EQ(quor::leadInText(0.0004), "the song's start");
    EXPECT_EQ(quor::transitionLengthCell(25, 25), "1");
    EXPECT_EQ(quor::transitionLengthCell(26, 25), "");
    EXPECT_EQ(quor::transitionLengthCell(12, 25), "0.5");
    EXPECT_EQ(quor::transitionFramesText(26, 25), "26 (1.04 s)");
}

struct Failing : quor::QuorStabilization {
    int requests = 0;
    quor::StabilizationStatus status(const std::string&) override { return {6, "no gyro", 0}; }
    quor::GyroSettings settingsOf(const std::string&) override { return {}; }
    bool request(const std::string&, const quor::GyroSettings&, std::string&) override { return ++requests, true; }
    void turnOff(const std::string&) override {}
    std::string statusText(const std::string&) override { return "failed"; }
};

struct SourcePageTest : PanelTest {
    bool drawnInErrorColour() {
        const NVGcolor error = dravkit::ui::theme()[24];
        for (const uitest::Drawn& d : h.rec.drawn)
            if (d.kind == 't' && uitest::sameColor(d.color, error)) return true;
        return false;
    }
};

TEST_F(SourcePageTest, StabilizationSection) {
    app->pageServices.librarySelection = [] { return std::set<std::string>{"/m/clip.mp4"}; };
    frame();
    EXPECT_EQ(app->inspector.block, "nothing selected: the source block");
    ASSERT_EQ(app->namedRects.count("stabilization.on"), 1u);
    EXPECT_FALSE(drawnInErrorColour());  // "not in this build", the button disabled

    auto failing = std::make_shared<Failing>();
    app->pageServices.stabilization = failing;
    frame();
    EXPECT_TRUE(drawnInErrorColour());
    click(rect("stabilization.on"));  // "✓ Stabilize": a press turns it off, asks for nothing
    EXPECT_EQ(failing->requests, 0);

    // Not media: the panel shows its other content.
    app->pageServices.librarySelection = [] { return std::set<std::string>{"/m/notes.txt"}; };
    frame();
    EXPECT_EQ(app->inspector.block, "nothing selected: TIMELINE");
}

TEST_F(SourcePageTest, OnlyWebLicencesOpen) {
    quor::MediaCache::Services services;
    services.describeSound = [](const std::string&) {
        quor::SoundFacts f;
        f.sampleRate = 44100;
        f.channels = 1;
        f.frames = 44100 * 3;
        return f;
    };
    app->mediaCache = std::make_shared<quor::MediaCache>(services);
    app->pageServices.librarySelection = [] { return std::set<std::string>{"/m/a.wav"}; };
    frame();  // the sound described
    app->mediaCache->setRights("/m/a.wav", {quor::kRightsRisk, "commercial", "file:///etc/passwd", "Tagged as a label's."});
    apptest::LogTap log("music");
    frame();
    ASSERT_EQ(app->namedRects.count("music.licence"), 1u);
    click(rect("music.licence"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"a.wav: its licence's page not opened (file:///etc/passwd)"}));
    app->mediaCache.reset();
}

TEST_F(PanelTest, ItemBlocksOfTransitionsAndTextClips) {
    ds::Item& t = addClip("x1", 0, 25);
    t.kind = ds::ItemKind::fxregion;
    t.fx.transition = "dissolve";
    app->timeline.selection = {"x1"};
    frame();
    EXPECT_EQ(app->inspector.block, "an item selected: the fxregion block");
    EXPECT_EQ(app->namedRects.count("section.transition"), 1u);
    EXPECT_EQ(app->namedRects.at("transition.length").segments, 3);  // shown with the section closed
    // A clip on no track: its block with "-" for its track and no pages.
    ds::Item loose;
    loose.id = "loose";
    quor::inspectorPrefs().keptSections.insert("clip");
    h.frame([&] {
        float y = 40;
        app->drawItemBlock(panel, 14, 112, y, loose);
    });
    EXPECT_EQ(app->namedRects.count("section.clip"), 1u);
    EXPECT_EQ(app->namedRects.count("text.font"), 0u);
    addClip("t1", 30, 25).kind = ds::ItemKind::title;
    app->timeline.selection = {"t1"};
    frame();
    EXPECT_EQ(app->namedRects.count("section.title"), 1u);
    EXPECT_EQ(app->namedRects.count("text.font"), 1u);
}

}  // namespace
}  // namespace inspectortest
