// The window's scopes: their settings in the timeline, their commands, the
// scope shown while a colour control is dragged, moves over the viewer and
// the palettes' surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "quor/app/tool_window_owners.h"
#include "quor/viewer/scope_settings.h"
#include "quor/viewer/scope_viewer.h"
#include "tests/picture_check.h"
#include "tests/quor/app/app_test_support.h"

namespace quor {
namespace {

using dravkit::sequence::Json;
using dravkit::ui::Rect;

Json stateOf(const std::string& text) {
    Json state;
    std::string error;
    EXPECT_TRUE(Json::parse(text, state, error)) << error;
    return state;
}

std::size_t countContaining(const std::vector<std::string>& lines, const std::string& piece) {
    return std::size_t(std::count_if(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.find(piece) != std::string::npos; }));
}

TEST(ScopeSettings, ReadWithTheirDefaults) {
    const struct {
        const char* state;
        int kind;
        int corner;
    } corners[] = {
        {R"({"scopeCorner": 7})", kWaveformScope, 3},  {R"({"scopeCorner": -2})", kWaveformScope, 0},
        {R"({"scopeCorner": 1.6})", kWaveformScope, 2}, {R"({"scopeVectorscopeCorner": "x"})", kVectorscope, 1},
        {R"({})", kParadeScope, 3},                     {R"([1])", kHistogramScope, 2},
    };
    for (const auto& c : corners) EXPECT_EQ(scopeCornerOf(stateOf(c.state), c.kind), c.corner) << c.state;

    EXPECT_FALSE(scopeMeasuresBefore(stateOf(R"({"scopeMeasure": "Before"})")));
    EXPECT_TRUE(scopeMeasuresBefore(stateOf(R"({"scopeMeasure": "before"})")));
    EXPECT_FALSE(scopeOn(stateOf(R"({"scope": "Waveform"})")));
    EXPECT_TRUE(scopeOn(stateOf(R"({"scope": "waveform"})")));
    EXPECT_FALSE(extraScopeOn(stateOf(R"({"scopeHistogram": true})"), kHistogramScope));
    EXPECT_FALSE(extraScopeOn(stateOf(R"({"scope": "on"})"), kWaveformScope));
    EXPECT_EQ(scopeGainOf(stateOf(R"({"scopeGain": "2"})")), 1);
    EXPECT_EQ(scopeGainOf(stateOf(R"({"scopeGain": 20})")), 8);

    const struct {
        const char* key;
        int kind;
    } controls[] = {{"grade.", kWaveformScope}, {"grade.saturation", kVectorscope}, {"exposure", kWaveformScope},
                    {"wheels.hue", kVectorscope}, {"b", kVectorscope}, {"colourBoost", kVectorscope}};
    for (const auto& c : controls) EXPECT_EQ(scopeKindForControl(c.key), c.kind) << c.key;
}

class WindowScopes : public ::testing::Test {
protected:
    void SetUp() override {
        app = apptest::makeApp(clock);
        scopes = installScopes(*app, nullptr, &owners);
    }

    // One viewer frame without a GPU picture.
    void frame(const Rect& picture, const ScopePicture& copy = {}) {
        scopes->updateCapture(nullptr, clock.t);
        ui.input = &input;
        scopes->drawOver(ui, picture, copy, false);
    }

    apptest::FakeClock clock;
    std::unique_ptr<QuorApp> app;
    ToolWindowOwners owners;
    std::shared_ptr<ViewerScopes> scopes;
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
};

TEST_F(WindowScopes, CommandsTurnTheOtherScopesOnAndOff) {
    apptest::LogTap tap("scope");
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"view.scope.histogram", "Histogram: on"},
        {"view.scope.histogram.on", "Histogram: on already"},
        {"view.scope.histogram", "Histogram: off"},
        {"view.scope.histogram.off", "Histogram: off already"},
        {"view.scope.vectorscope.on", "Vectorscope: on"},
    };
    for (const auto& c : cases) EXPECT_EQ(app->command(c.name, "test"), c.answer) << c.name;
    EXPECT_EQ(app->document.live.state.find("scopeHistogram")->string(), "off");  // written, not removed
    EXPECT_EQ(countContaining(tap.lines(), "Vectorscope on (test): read back 480 columns wide, after the output "
                                           "transform; over the viewer's top left corner"),
              1u);

    // Its scope exists from the next frame, and goes at once when turned off.
    frame({0, 0, 800, 450});
    EXPECT_NE(scopes->scope(kVectorscope), nullptr);
    EXPECT_EQ(app->command("view.scope.vectorscope", "test"), "Vectorscope: off");
    EXPECT_EQ(scopes->scope(kVectorscope), nullptr);

    // Offered palettes: wanted while on, closing the window turns it off.
    scopes->setPalettesHosted(true);
    app->command("view.scope.parade.on", "test");
    EXPECT_NE(tap.lines().back().find("in a palette of its own"), std::string::npos) << tap.lines().back();
    EXPECT_TRUE(owners.scopes.wanted(kParadeScope));
    EXPECT_FALSE(owners.scopes.wanted(kHistogramScope));
    owners.scopes.close(kParadeScope, "its window's close box");
    EXPECT_EQ(app->document.live.state.find("scopeParade")->string(), "off");
    EXPECT_FALSE(owners.scopes.wanted(kParadeScope));
}

TEST_F(WindowScopes, ADraggedSaturationShowsTheVectorscopeUntilTheDragEnds) {
    apptest::LogTap tap("scope");
    const Rect viewer{0, 0, 1000, 600}, picture{250, 0, 500, 600}, library{};
    scopes->showWhileDragging("Saturation", "grade.saturation");
    EXPECT_EQ(scopes->shownWhileDragging(), kVectorscope);
    for (int i = 0; i < 3; ++i) {
        frame(picture);
        app->inspectorPages.showScope("saturation");  // each step of the drag
        scopes->drawWhileDragging(ui, library, viewer);
        ASSERT_NE(scopes->scope(kVectorscope), nullptr);
    }
    EXPECT_EQ(countContaining(tap.lines(), "Vectorscope shown temporarily (Saturation dragged, the Vectorscope off): "
                                           "over the viewer's band left of the picture"),
              1u);
    EXPECT_EQ(scopes->scope(kVectorscope)->rect(), scopeRect({0, 0, 250, 600}, 1, kVectorscope));

    frame(picture);
    scopes->drawWhileDragging(ui, library, viewer);  // no drag reported
    EXPECT_EQ(scopes->shownWhileDragging(), -1);
    EXPECT_EQ(countContaining(tap.lines(), "Vectorscope hidden when the drag ended (Saturation, shown temporarily)"),
              1u);
    frame(picture);
    EXPECT_EQ(scopes->scope(kVectorscope), nullptr);

    // No room beside a picture that fills the viewer: one line for the drag.
    scopes->showWhileDragging("Exposure", "grade.exposure");
    for (int i = 0; i < 3; ++i) {
        frame(viewer);
        scopes->stillDragging();
        scopes->drawWhileDragging(ui, library, viewer);
    }
    EXPECT_EQ(countContaining(tap.lines(), "Waveform not shown temporarily (Exposure dragged): no room beside the "
                                           "picture (the library hidden, no band)"),
              1u);
    ASSERT_NE(scopes->scope(kWaveformScope), nullptr);
    frame(viewer);
    scopes->drawWhileDragging(ui, library, viewer);
    EXPECT_EQ(scopes->scope(kWaveformScope), nullptr);  // "scope" was off: the drag's waveform goes with it
}

TEST_F(WindowScopes, DraggingAScopeOverTheViewerMovesItsCorner) {
    apptest::LogTap tap("scope");
    app->command("view.scope.vectorscope.on", "test");
    const Rect picture{0, 0, 1000, 500};
    frame(picture);
    const Rect r = scopes->scope(kVectorscope)->rect();
    EXPECT_EQ(r, scopeRect(picture, 1, kVectorscope));
    input.leftPressed = input.leftDown = true;
    input.pressX = input.pointerX = r.x + 3;
    input.pressY = input.pointerY = r.y + 5;
    frame(picture);
    input.beginFrame();
    input.pointerX = 900;
    input.pointerY = 450;
    frame(picture);
    input.leftDown = false;
    frame(picture);
    frame(picture);
    EXPECT_EQ(app->document.live.state.find("scopeVectorscopeCorner")->integer(), 3);
    EXPECT_EQ(countContaining(tap.lines(), "Vectorscope moved to the viewer's bottom right corner"), 1u);
    EXPECT_EQ(scopes->scope(kVectorscope)->rect(), scopeRect(picture, 3, kVectorscope));
}

TEST_F(WindowScopes, TheWaveformDescribesItsSecondResultAndIsReadAtOnceWhenItMustBeCurrent) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    apptest::LogTap tap("scope");
    std::vector<std::uint8_t> px(64 * 36 * 4, 100);
    std::int32_t texture = cq::gpu::createTexture(64, 36, cq::gpu::RGBA8, px.data(), 64 * 4, false);
    const ScopePicture copy{texture, 64, 36};
    app->command("view.scope.on", "test");
    const Rect picture{0, 0, 800, 450};
    for (int i = 0; i < 200 && countContaining(tap.lines(), "waveform at ") == 0; ++i) {
        clock.t += 0.05;
        scopes->updateCapture(nullptr, clock.t);
        scopes->drawOver(ui, picture, copy, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<std::string> lines = tap.lines();
    ASSERT_EQ(countContaining(lines, "waveform at "), 1u);
    EXPECT_EQ(countContaining(lines, ", after the output transform: the output space's codes (Rec.709 (gamma 2.4)), "
                                     "the movie's pixels; read back 64x36: mean level R 39.2 % G 39.2 % B 39.2 %, "
                                     "over 75 %: R 0.00% G 0.00% B 0.00%; gain \xC3\x97" "1: the plot"),
              1u);
    EXPECT_EQ(countContaining(lines, "over the viewer's top right corner at 523,10 267x118 (its title bar 18 high: "),
              1u);
    ASSERT_GE(scopes->scope(kWaveformScope)->resultsApplied(), 2);
    ViewerPicture plot;  // what a frame dump writes beside the frame
    ASSERT_TRUE(app->docServices.waveformPicture(plot));
    EXPECT_EQ(plot.width, 64);
    EXPECT_EQ(plot.height, 256);
    EXPECT_EQ(plot.rgba.size(), 64u * 256 * 4);

    // The other side: read on the next frame, not at the next thirtieth of a second.
    app->command("view.scope.before", "test");
    const std::int64_t before = scopes->scope(kWaveformScope)->resultsApplied();
    scopes->updateCapture(nullptr, clock.t + 0.001);
    scopes->drawOver(ui, picture, copy, true);
    EXPECT_EQ(scopes->scope(kWaveformScope)->resultsApplied(), before + 1);
    // So is every frame while a scripted screenshot is still to be taken.
    app->options.screenshot = "shot.png";
    for (int i = 2; i <= 3; ++i) {
        scopes->updateCapture(nullptr, clock.t + 0.001 * i);
        scopes->drawOver(ui, picture, copy, true);
        EXPECT_EQ(scopes->scope(kWaveformScope)->resultsApplied(), before + i);
    }
    app->options.screenshot.clear();

    // Turned off: let go with its statistics.
    app->command("view.scope.off", "test");
    EXPECT_EQ(scopes->scope(kWaveformScope), nullptr);
    EXPECT_EQ(countContaining(tap.lines(), "off: the picture read back 64x36"), 1u);
    cq::gpu::releaseTexture(texture);
}

TEST_F(WindowScopes, APalettesSurfaceShowsTheScopeUpright) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    NVGcontext* vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    ASSERT_GE(nvgCreateFont(vg, "sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0);
    scopes = installScopes(*app, vg, &owners);
    owners.nativeToolWindows = true;
    app->command("view.scope.on", "test");

    ToolBodySize size;
    size.shown = true;
    size.width = 0;
    size.height = 0;
    owners.scopes.bodySize(kWaveformScope, size);  // an empty body is not drawn
    frame({0, 0, 800, 450});
    scopes->drawPalettes();
    ToolPicture shown;
    EXPECT_FALSE(owners.scopes.picture(kWaveformScope, shown));

    size.width = 420;
    size.height = 260;
    owners.scopes.bodySize(kWaveformScope, size);
    frame({0, 0, 800, 450});
    scopes->drawPalettes();
    ASSERT_TRUE(owners.scopes.picture(kWaveformScope, shown));
    EXPECT_EQ(shown.width, 420);
    EXPECT_EQ(shown.height, 260);

    // Shown as the shell shows it: the texture stretched over the window's body.
    const std::vector<std::uint8_t> px = picturetest::drawnOffscreen(420, 260, [&](NVGcontext*) {
        cq::gpu::blit(shown.texture, 420, 260, 0, 0, 420, 260, 0, 0, 0, 420, 260, true, false);
    });
    ASSERT_FALSE(px.empty());
    // The white 75 % line runs a third of the way down the plot, not a third of the way up.
    const int plotBottom = 260 - 6, plotHeight = 260 - 28;
    const int y75 = int(std::round(plotBottom - 0.75 * plotHeight));
    const auto red = [&px](int x, int y) { return px[(std::size_t(y) * 420 + std::size_t(x)) * 4]; };
    EXPECT_GT(red(200, y75), 150);
    EXPECT_LT(red(200, 260 - 1 - y75), 100);
    owners.scopes = {};  // the slots share the scopes, which draw with `vg`
    scopes.reset();
    app.reset();
    cq::gpu::deleteVgContext(vg);
}

}  // namespace
}  // namespace quor
