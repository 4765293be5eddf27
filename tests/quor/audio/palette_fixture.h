#pragma once
// An audio-effect palette's graph on the master's chain of a window's app,
// with a processor the player runs under the entry's key, fed generated
// blocks, and the app's clock moved by the test.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "quor/anim/audio_fx.h"
#include "quor/audio/app_playback.h"
#include "quor/audio/audio_fx_graph.h"
#include "quor/audio/fx_runtime.h"
#include "tests/quor/app/app_test_support.h"

namespace palettetest {

namespace ds = dravkit::sequence;
namespace afx = dravkit::audiofx;

// Runs blocks of a sine through a processor as the run time does: metered
// in, processed at the effect's default values, metered out.
inline void feedSine(afx::Processor& p, double hertz, float amplitude, int frames, int kind) {
    const afx::EffectSpec& desc = afx::effectOfKind(kind);
    std::vector<std::vector<float>> rows(desc.params.size() + 1);
    std::vector<const float*> values;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].assign(std::size_t(frames), i < desc.params.size() ? float(desc.params[i].defaultValue) : 1.f);
        values.push_back(rows[i].data());
    }
    std::vector<float> left(static_cast<std::size_t>(frames)), right;
    for (int i = 0; i < frames; ++i)
        left[std::size_t(i)] = amplitude * float(std::sin(2 * std::numbers::pi * hertz * i / 48000));
    right = left;
    p.meterInput(left.data(), right.data(), frames);
    p.process(left.data(), right.data(), frames, values.data());
    p.meterOutput(left.data(), right.data(), frames);
}

struct PaletteTest : ::testing::Test {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app = apptest::makeApp(clock);
    quor::AudioFxTarget master;
    quor::EffectPalettes::Palette palette;
    quor::AudioFxGraphState state;
    std::string id;
    bool playing = false;
    std::shared_ptr<afx::Processor> processor;

    // The master's chain with one effect, the palette drawing with `ui`.
    void open(const std::string& effectId, dravkit::ui::Ui* ui) {
        master = quor::audioFxTargetFor(*app, quor::AudioFxTarget::master, "");
        ds::Json chain = ds::Json::makeArray();
        id = quor::addAudioFx(chain, effectId);
        app->document.live.master.audioEffects = chain;
        palette.ui = ui;
        palette.idPrefix = "palette.master." + id;
        palette.automationName = "afx.master." + id;
        palette.namedRects = &app->namedRects;
        app->services.audioPlaying = [this] { return playing; };
    }
    // The player runs `p` for the entry.
    void run(std::shared_ptr<afx::Processor> p) {
        processor = std::move(p);
        auto program = std::make_shared<quor::Mixer::Program>();
        program->runtime = std::make_shared<quor::FxRuntime>();
        quor::FxRuntime::ChainInstance chain;
        chain.entryKeys = {app->audioFxKeyOf(master, id)};
        chain.processors = {processor};
        program->runtime->chains.push_back(chain);
        app->playback->program = program;
    }
    // A new track with the clip "c1" over frames 100 to 150.
    quor::AudioFxTarget addClip() {
        ds::Track t;
        t.id = app->document.live.newTrackId();
        ds::Item clip;
        clip.id = "c1";
        clip.start = 100;
        clip.duration = 50;
        t.items.push_back(clip);
        app->document.live.tracks.push_back(t);
        return quor::audioFxTargetFor(*app, quor::AudioFxTarget::clip, "c1");
    }
    const ds::Json& entry() { return *quor::audioFxById(app->document.live.master.audioEffects, id); }
    double valueOf(const std::string& key) { return quor::audioFxParamAt(entry(), key, double(app->playhead)); }
    void setValue(const std::string& key, double v) {
        ASSERT_TRUE(quor::setAudioFxFixedValue(app->document.live.master.audioEffects, id, key, v));
    }
    std::size_t steps() const { return app->document.undoSteps.size(); }
    dravkit::ui::Rect named(const std::string& suffix) { return app->namedRects.at(palette.automationName + suffix).rect; }
    void draw(const dravkit::ui::Rect& r) { quor::drawAudioFxGraph(state, *app, palette, master, id, r); }
};

}  // namespace palettetest
