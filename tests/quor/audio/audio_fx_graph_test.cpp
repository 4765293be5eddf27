// The palettes' graphs driven through the toolkit, headless, with the values
// read back from the chain's JSON and the undo steps counted.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/dravkit/ui/ui_env.h"
#include "tests/quor/audio/palette_fixture.h"

namespace palettetest {
namespace {

using dravkit::ui::Rect;

struct Graph : PaletteTest {
    uitest::Harness h;
    Rect area;
    void open(const std::string& effectId) {
        // The bold face of "Bypassed" and the band editor's title.
        nvgCreateFont(h.rec.vg, "sans-bold", uitest::sansPath());
        PaletteTest::open(effectId, &h.ui);
        float w = 0, hh = 0;
        quor::audioFxPaletteSize(effectId, w, hh);
        area = Rect{0, 0, w, hh};
        frame();
    }
    void frame() {
        h.frame([&] { draw(area); });
    }
    static float cx(const Rect& r) { return r.x + r.w / 2; }
    static float cy(const Rect& r) { return r.y + r.h / 2; }
    // Press at a point, move by (dx, dy) in four steps, release.
    void drag(float x, float y, float dx, float dy, std::uint32_t modifiers = 0) {
        h.in.modifiers = modifiers;
        h.press(x, y);
        frame();
        for (int i = 1; i <= 4; ++i) {
            h.move(x + dx * float(i) / 4, y + dy * float(i) / 4);
            frame();
        }
        h.release();
        frame();
        h.in.modifiers = 0;
        frame();
    }
    void click(const Rect& r, int clicks = 1, std::uint32_t modifiers = 0) {
        h.in.modifiers = modifiers;
        h.press(cx(r), cy(r), clicks);
        frame();
        h.release();
        frame();
        h.in.modifiers = 0;
    }
    // A text of that colour across the point.
    bool drewTextAt(const NVGcolor& c, float x, float y) {
        for (const uitest::Drawn& d : h.rec.drawn)
            if (d.kind == 't' && uitest::sameColor(d.color, c) && d.bounds[0] < x && d.bounds[2] > x &&
                d.bounds[1] < y && d.bounds[3] > y)
                return true;
        return false;
    }
};

TEST_F(Graph, KnobDragCrossesItsRangeInOneStep) {
    struct Case {
        float dx, dy;
        std::uint32_t modifiers;
        double value;
    };
    const Case cases[] = {
        {150, 0, 0, 0},        {0, -150, 0, 0},          {75, 0, 0, -30},
        {150, 0, dravkit::ui::kShift, -54}, {1500, 0, dravkit::ui::kShift, 0}, {-40, 0, 0, -60},
    };
    open("compressor");
    for (const Case& c : cases) {
        setValue("threshold", -60);
        frame();
        const std::size_t before = steps();
        const Rect knob = named(".threshold");
        drag(cx(knob), cy(knob), c.dx, c.dy, c.modifiers);
        EXPECT_DOUBLE_EQ(valueOf("threshold"), c.value) << c.dx << " " << c.dy;
        EXPECT_EQ(steps(), before + (c.value != -60 ? 1 : 0)) << c.dx;
        if (c.value != -60) EXPECT_EQ(app->document.lastStepLabel(), "Change Threshold");
    }
    // A log-scale knob halfway: the geometric middle, rounded to its decimals.
    setValue("ratio", 1);
    frame();
    const Rect ratio = named(".ratio");
    drag(cx(ratio), cy(ratio), 75, 0);
    EXPECT_DOUBLE_EQ(valueOf("ratio"), 4.5);
}

TEST_F(Graph, DoubleClickSetsTheDefaultOnlyWhenItDiffers) {
    open("compressor");
    const Rect knob = named(".threshold");
    std::size_t before = steps();
    click(knob, 2);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(valueOf("threshold"), -18);
    setValue("threshold", -30.25);
    frame();
    // A press alone leaves a value finer than the knob's steps as it is.
    click(knob);
    EXPECT_EQ(valueOf("threshold"), -30.25);
    EXPECT_EQ(steps(), before);
    click(knob, 2);
    EXPECT_EQ(valueOf("threshold"), -18);
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(Graph, BandPointDrags) {
    open("eq");
    // A switched-off Low Cut switches on when dragged, and a double click
    // switches it off again.
    ASSERT_EQ(valueOf("lowCut"), 0);
    std::size_t before = steps();
    const Rect low = named(".band1.point");
    drag(cx(low), cy(low), -20, 0);
    EXPECT_EQ(valueOf("lowCut"), 1);
    EXPECT_EQ(valueOf("lowCutHz"), 58);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(state.selectedBand, 0);
    click(named(".band1.point"), 2);
    EXPECT_EQ(valueOf("lowCut"), 0);
    EXPECT_EQ(steps(), before + 2);

    // A bell moved by 0.3 points stays; by 0.6 both its frequency and gain move.
    const Rect bell = named(".band3.point");
    before = steps();
    drag(cx(bell), cy(bell), 0.3f, 0);
    EXPECT_EQ(valueOf("b2Hz"), 400);
    EXPECT_EQ(valueOf("b2Gain"), 0);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(state.selectedBand, 2);
    drag(cx(bell), cy(bell), 0.3f, 0.3f);
    EXPECT_EQ(valueOf("b2Hz"), 402);
    EXPECT_EQ(valueOf("b2Gain"), -0.1);
    EXPECT_EQ(steps(), before + 1);

    // Option-drag sets the Q alone: 40 points up doubles it.
    before = steps();
    const Rect moved = named(".band3.point");
    drag(cx(moved), cy(moved), 5, -40, dravkit::ui::kAlt);
    EXPECT_EQ(valueOf("b2Q"), 2);
    EXPECT_EQ(valueOf("b2Hz"), 402);
    EXPECT_EQ(steps(), before + 1);
    // A double click takes the gain back to 0.
    click(named(".band3.point"), 2);
    EXPECT_EQ(valueOf("b2Gain"), 0);
}

TEST_F(Graph, WheelOverTheGraphIsConsumed) {
    open("eq");
    struct Case {
        const char* point;
        const char* qKey;  // null: the band has none
        double q;
    };
    const Case cases[] = {{".band6.point", nullptr, 0}, {".band3.point", "b2Q", 1.12}, {".band3.point", "b2Q", 1.25}};
    for (const Case& c : cases) {
        const int selected = state.selectedBand;
        const std::size_t before = steps();
        const Rect point = named(c.point);
        h.move(cx(point), cy(point));
        frame();
        h.in.wheelY = 1;
        float left = -1;
        h.frame([&] {
            draw(area);
            left = h.in.wheelY;
        });
        EXPECT_EQ(left, 0) << c.point;
        if (!c.qKey) {
            EXPECT_EQ(steps(), before);
            EXPECT_EQ(state.selectedBand, selected);
            continue;
        }
        EXPECT_DOUBLE_EQ(valueOf(c.qKey), c.q);
        EXPECT_EQ(state.selectedBand, 2);
        // Wheel changes within 0.8 s on one band are one step.
        EXPECT_EQ(steps(), c.q == 1.12 ? before + 1 : before);
        clock.t += 0.3;
    }
    // Outside the graph the wheel is left to others.
    h.move(area.x + 200, area.bottom() - 10);
    h.in.wheelY = 1;
    float left = 0;
    h.frame([&] {
        draw(area);
        left = h.in.wheelY;
    });
    EXPECT_EQ(left, 1);
}

TEST_F(Graph, DiamondAddsAndRemovesKeysAtThePlayhead) {
    open("compressor");
    const auto keys = [&] { return quor::audioFxKeys(entry(), "threshold"); };
    app->playhead = 10;
    click(named(".threshold.key"));
    ASSERT_EQ(keys().size(), 1u);
    EXPECT_EQ(keys()[0].frame, 10);
    EXPECT_EQ(keys()[0].value, -18);
    app->playhead = 40;
    frame();
    // Animated, a knob drag keys the playhead's frame.
    const Rect knob = named(".threshold");
    drag(cx(knob), cy(knob), 15, 0);
    ASSERT_EQ(keys().size(), 2u);
    EXPECT_EQ(keys()[1].frame, 40);
    EXPECT_EQ(keys()[1].value, -12);
    const std::size_t before = steps();
    click(named(".threshold.key"));
    EXPECT_EQ(keys().size(), 1u);
    EXPECT_EQ(steps(), before + 1);
    click(named(".threshold.key"));
    EXPECT_EQ(keys().size(), 2u);
    // Alt makes it fixed again at its value there.
    click(named(".threshold.key"), 1, dravkit::ui::kAlt);
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(valueOf("threshold"), -18);
    EXPECT_EQ(steps(), before + 3);
}

TEST_F(Graph, ClipDiamondWaitsForThePlayhead) {
    PaletteTest::open("compressor", &h.ui);
    master = addClip();
    ds::Json chain = ds::Json::makeArray();
    id = quor::addAudioFx(chain, "compressor");
    app->document.live.findItem("c1")->clip.audioEffects = chain;
    area = Rect{0, 0, 400, 270};
    app->playhead = 20;
    frame();
    click(named(".threshold.key"));
    const auto& effects = app->document.live.findItem("c1")->clip.audioEffects;
    EXPECT_FALSE(quor::audioFxParamAnimated(*quor::audioFxById(effects, id), "threshold"));
    app->playhead = 110;
    frame();
    click(named(".threshold.key"));
    const auto keys = quor::audioFxKeys(*quor::audioFxById(effects, id), "threshold");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].frame, 10);  // the clip's own frame
}

TEST_F(Graph, TextsOfTheStates) {
    open("compressor");
    const NVGcolor dim = nvgRGB(92, 97, 106);
    const Rect plot = named(".graph");
    const auto playText = [&] { return drewTextAt(dim, cx(plot), cy(plot)); };
    EXPECT_TRUE(playText());
    // "Play to see its gain reduction" until two history entries.
    auto comp = afx::makeProcessor(afx::compressor, 48000, {});
    run(std::shared_ptr<afx::Processor>(std::move(comp)));
    playing = true;
    const auto playFrame = [&] {
        feedSine(*processor, 440, 0.5f, 2400, afx::compressor);
        clock.t += 0.05;
        frame();
    };
    playFrame();
    EXPECT_EQ(state.historyCount, 1);
    EXPECT_TRUE(playText());
    playFrame();
    EXPECT_EQ(state.historyCount, 2);
    EXPECT_FALSE(playText());
    EXPECT_GT(state.reduction.display, 3);

    // Switched off: drawn at half opacity under "Bypassed".
    palette.effectOn = false;
    frame();
    EXPECT_TRUE(drewTextAt(nvgRGB(146, 151, 160), 20, 18));
    for (const uitest::Drawn& d : h.rec.drawn)
        if (d.kind == 'f' && d.bounds[1] > 20) EXPECT_LE(d.color.a, 0.51f);
}

TEST_F(Graph, MissingEntryDrawsNothing) {
    open("limiter");
    id = "gone";
    frame();
    EXPECT_TRUE(h.rec.drawn.empty());
}

TEST_F(Graph, LimiterHasNoTransferBox) {
    open("limiter");
    const Rect plot = named(".graph");
    EXPECT_EQ(plot.right(), area.right() - 60 - 8);
    open("compressor");
    EXPECT_EQ(named(".graph").right(), area.right() - 60 - 8 - std::min(112.f, area.h - 92) - 8);
}

TEST_F(Graph, TooltipNearTheTopIsBelowThePoint) {
    open("eq");
    setValue("b2Gain", 18);
    frame();
    const Rect point = named(".band3.point");
    h.move(cx(point), cy(point));
    frame();
    // The tooltip's box: the raised colour at 0.94 alpha.
    bool below = false;
    for (const uitest::Drawn& d : h.rec.drawn)
        if (d.kind == 'f' && std::fabs(d.color.a - 0.94f) < 0.01f) below = d.bounds[1] >= cy(point) + 11;
    EXPECT_TRUE(below);
}

}  // namespace
}  // namespace palettetest

namespace palettetest {
namespace {

using Commands = PaletteTest;

TEST_F(Commands, PutRefusesWhatItCannotSet) {
    open("compressor", nullptr);
    const quor::AudioFxTarget onClip = addClip();
    ds::Json chain = ds::Json::makeArray();
    const std::string clipFx = quor::addAudioFx(chain, "compressor");
    quor::animateAudioFxParam(chain, clipFx, "ratio", 0);
    app->document.live.findItem("c1")->clip.audioEffects = chain;
    app->playhead = 20;  // off the clip

    struct Case {
        quor::AudioFxTarget target;
        std::string entry, key;
        double value;
        bool changed;
    };
    const Case cases[] = {
        {master, id, "threshold", -20, true},
        {master, id, "threshold", -20, false},  // as it was
        {master, id, "threshold", std::nan(""), false},
        {master, id, "threshold", INFINITY, false},
        {master, id, "wobble", 1, false},
        {master, "a9", "threshold", -20, false},
        {onClip, clipFx, "threshold", -30, true},
        {onClip, clipFx, "ratio", 8, false},  // animated: no frame of the clip's to key
    };
    for (const Case& c : cases) {
        const std::size_t before = steps();
        EXPECT_EQ(app->audioFxPut(c.target, c.entry, c.key, c.value, false, "a test"), c.changed) << c.key << c.value;
        EXPECT_EQ(steps(), before + (c.changed ? 1 : 0));
    }
    EXPECT_EQ(app->audioFxDiamond(onClip, clipFx, "ratio", false, "a test"), "Ratio: put the playhead over the clip first");
    EXPECT_EQ(app->status.text, "Ratio: put the playhead over the clip first");

    // The keys are those the player's program runs the effects under (a
    // clip without sound plays none).
    ds::Track& track = app->document.live.tracks.back();
    const std::string trackFx = quor::addAudioFx(track.audioEffects, "limiter");
    const quor::AudioFxTarget onTrack = quor::audioFxTargetFor(*app, quor::AudioFxTarget::track, track.id);
    app->playback->program = app->playback->builder.build(app->document.live);
    EXPECT_TRUE(quor::runningAudioFx(*app, app->audioFxKeyOf(master, id)));
    EXPECT_TRUE(quor::runningAudioFx(*app, app->audioFxKeyOf(onTrack, trackFx)));
    EXPECT_EQ(quor::runningAudioFx(*app, app->audioFxKeyOf(onTrack, trackFx))->kind(), afx::limiter);
    EXPECT_FALSE(quor::runningAudioFx(*app, app->audioFxKeyOf(onClip, clipFx)));
}

}  // namespace
}  // namespace palettetest
