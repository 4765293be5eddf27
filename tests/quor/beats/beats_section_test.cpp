// The inspector's Beats section: its states drawn on the GPU and compared
// with reference pictures, and scripted clicks on its named controls.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis_support.h"
#include "beats_support.h"
#include "window_support.h"
#include "quor/app/quor_app.h"
#include "quor/audio/audio_cache.h"
#include "quor/beats/beat_analysis.h"
#include "dravkit/ui/theme.h"
#include "tests/dravkit/ui/ui_env.h"
#include "tests/picture_check.h"

namespace {

namespace ds = dravkit::sequence;
using beatstest::evenBeats;
using beatstest::giveBeats;
using dravkit::ui::Rect;

constexpr int kW = 560, kH = 180;  // wide enough for the longest grid line
constexpr float kLabelWidth = 76;

// A window at 25 frames a second; the ids in `analysed` have beats of their
// own, those in `chosen` are used as the grid.
std::unique_ptr<quor::QuorApp> window(apptest::FakeClock& clock, const std::string& tracks,
                                      const std::vector<std::string>& analysed,
                                      const std::vector<std::string>& chosen = {}) {
    auto app = beatstest::hiddenWindow(clock, tracks, {25, 1});
    ds::Sequence& s = app->document.live;
    for (ds::Track& t : s.tracks)
        for (ds::Item& item : t.items) {
            item.clip.source.path = "/m/" + item.id + ".wav";
            if (std::count(analysed.begin(), analysed.end(), item.id))
                giveBeats(item, evenBeats(0, 0.5, 40), item.clip.source.path.c_str());
            item.clip.beatSource = std::count(chosen.begin(), chosen.end(), item.id) > 0;
        }
    return app;
}

// Makes the analysis of `id` fail as a decode that broke off.
void failAnalysis(quor::QuorApp& app, const std::string& id) {
    app.audioCache = std::make_unique<quor::AudioCache>([] {}, beatstest::analysisDecoders());
    app.beatAnalysis->setAudioCache(app.audioCache.get());
    app.document.live.findItem(id)->clip.source.path = "/m/halfway.wav";
    app.analyseBeats({id}, "test");
    ASSERT_TRUE(beatstest::within(
        [&] {
            app.audioCache->collect();
            app.updateBeats();
        },
        [&] { return app.beatAnalysis->statusOf(id).state == quor::BeatAnalysis::Status::kFailed; }));
}

TEST(BeatsSection, StatesMatchTheReferences) {
    struct Case {
        const char* picture;
        const char* tracks;
        std::vector<std::string> analysed, chosen, page;
        std::function<void(quor::QuorApp&)> prepare;
    } cases[] = {
        {"never_analysed", "snd:a@0+100", {}, {}, {"a"}, {}},
        {"waiting_behind_two", "snd:x@0+100 snd:y@100+100 snd:a@200+100", {}, {}, {"a"},
         [](quor::QuorApp& app) { app.beatAnalysis->ask(app.beatRequestsOf({"x", "y", "a"}), "test"); }},
        {"one_of_three_failed", "snd:a@0+100 snd:b@100+100 snd:c@200+100", {"a", "b"}, {}, {"a", "b", "c"},
         [](quor::QuorApp& app) { failAnalysis(app, "c"); }},
        {"mixed_divisions", "snd:a@0+100 snd:b@100+100 snd:c@200+100", {"a", "b", "c"}, {}, {"a", "b", "c"},
         [](quor::QuorApp& app) { app.document.live.findItem("c")->clip.beatDivision = 4; }},
        {"division_8", "snd:a@0+100", {"a"}, {"a"}, {"a"},
         [](quor::QuorApp& app) { app.document.live.findItem("a")->clip.beatDivision = 8; }},
        {"automatic_grid", "snd:a@0+100", {"a"}, {}, {"a"}, {}},
        {"under_another_grid", "snd:t@0+100 | snd:g@50+100", {"t", "g"}, {"t", "g"}, {"g"}, {}},
        {"under_four_grids", "snd:g1@0+40 snd:g2@40+40 | snd:g3@80+40 snd:g4@120+40 | snd:s@0+200",
         {"g1", "g2", "g3", "g4", "s"}, {"g1", "g2", "g3", "g4"}, {"s"}, {}},
    };
    quor::setAutoBeatGrid(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        apptest::FakeClock clock;
        auto app = window(clock, c.tracks, c.analysed, c.chosen);
        if (c.prepare) c.prepare(*app);
        const std::vector<uint8_t> px = picturetest::drawnOffscreen(kW, kH, [&](NVGcontext* vg) {
            dravkit::ui::Ui ui;
            dravkit::ui::Input input;
            app->ui = &ui;
            ui.beginPanel(vg, &input, 0);
            nvgBeginPath(vg);
            nvgRect(vg, 0, 0, kW, kH);
            nvgFillColor(vg, dravkit::ui::theme()[1]);
            nvgFill(vg);
            Rect area{8, 4, kW - 16, kH - 4};
            app->drawBeatsSection(area, c.page, kLabelWidth);
            ui.endPanel();
            app->ui = nullptr;
        });
        ASSERT_FALSE(px.empty());
        const std::string name = std::string("beats/section_") + c.picture + ".png";
        if (picturetest::writeReferenceInstead(px, kW, kH, name)) continue;
        picturetest::expectMatchesReference(px, kW, kH, name);
    }
}

// The section drawn into a recording context, clicked by its named rectangles.
struct Clicks {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;
    uitest::Harness h;
    std::vector<std::string> page;
    Rect left;

    Clicks(const std::string& tracks, const std::vector<std::string>& analysed, std::vector<std::string> ids)
        : app(window(clock, tracks, analysed)), page(std::move(ids)) {
        app->ui = &h.ui;
        frame();
    }
    ~Clicks() { app->ui = nullptr; }
    void frame() {
        h.frame([&] {
            left = Rect{0, 0, 320, 400};
            app->drawBeatsSection(left, page, kLabelWidth);
        });
    }
    // A click on segment `segment` of the named control.
    void click(const std::string& name, int segment = 0) {
        const quor::QuorApp::NamedRect& n = app->namedRects.at(name);
        const float w = n.rect.w / float(n.segments);
        h.press(n.rect.x + w * (float(segment) + 0.5f), n.rect.y + n.rect.h / 2);
        frame();
        h.release();
        frame();
    }
};

TEST(BeatsSection, ScriptedClicksRunTheCommandsFromTheInspector) {
    quor::setAutoBeatGrid(true);
    Clicks page("snd:a@0+100 | snd:b@0+100", {"a", "b"}, {"a", "b"});
    ASSERT_EQ(page.app->namedRects.count("clip.beats"), 1u);
    EXPECT_EQ(page.app->namedRects.at("clip.beats.division").segments, 5);
    EXPECT_EQ(page.app->namedRects.at("clip.beats.division2").segments, 4);
    page.app->timeline.selection = {"a", "b"};
    beatstest::BeatsLog log;

    struct Step {
        const char* name;
        int segment;
        const char* logged;
    } steps[] = {
        {"clip.beats.division", 0, "the grid of a, b: 4 lines a beat (was a a line every beat, b a line every beat) "
                                   "(the inspector)"},
        {"clip.beats.division2", 3, "the grid of a, b: a line every 48 beats (was a 4 lines a beat, b 4 lines a beat) "
                                    "(the inspector)"},
        // a is the automatic grid: the toggle shows on.
        {"clip.beats.grid", 0, "a, b: Use as Grid off; none left chosen: the automatic grid off for this timeline "
                               "(the inspector)"},
        {"clip.beats.grid", 0, "a, b: Use as Grid on; this timeline's automatic grid on again (the inspector)"},
    };
    for (const Step& s : steps) {
        page.click(s.name, s.segment);
        EXPECT_TRUE(beatstest::anyHas(log.take(), s.logged)) << s.name << " " << s.segment;
    }
    EXPECT_EQ(page.app->document.undoSteps.size(), 4u);
    EXPECT_EQ(page.app->document.live.findItem("b")->clip.beatDivision, 48);

    // The Analyse button asks for the page's sounds, and is off while they wait.
    page.click("clip.beats");
    EXPECT_EQ(page.app->beatAnalysis->statusOf("b").state, quor::BeatAnalysis::Status::kWaiting);
    EXPECT_TRUE(beatstest::anyHas(log.take(), "(the inspector)"));
    const std::size_t made = page.app->document.undoSteps.size();
    page.click("clip.beats.grid");  // still works while analysing
    EXPECT_EQ(page.app->document.undoSteps.size(), made + 1);
}

TEST(BeatsSection, NoRowsWithoutAnItem) {
    Clicks page("snd:a@0+100", {"a"}, {"gone"});
    EXPECT_EQ(page.left.y, 0);
    EXPECT_TRUE(page.app->namedRects.empty());
}

}  // namespace
