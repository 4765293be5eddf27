// The palettes' graphs drawn on the GPU at their palettes' sizes, compared
// with the reference pictures kept in the tests.
#include "dravkit/ui/ui.h"
#include "tests/picture_check.h"
#include "tests/quor/audio/palette_fixture.h"

namespace palettetest {
namespace {

struct PalettePicture : PaletteTest {
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;

    // Frames of playback fed to the processor before the picture, then the
    // picture's own frame.
    void expectPicture(const std::string& effectId, const std::string& name, int playedFrames,
                       const std::function<void()>& setUp = {}) {
        open(effectId, &ui);
        if (setUp) setUp();
        float w = 0, h = 0;
        quor::audioFxPaletteSize(effectId, w, h);
        const dravkit::ui::Rect area{0, 0, w, h};
        const std::vector<uint8_t> px = picturetest::drawnOffscreen(int(w), int(h), [&](NVGcontext* vg) {
            nvgCreateFont(vg, "sans-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
            for (int i = 0; i <= playedFrames; ++i) {
                if (processor && i < playedFrames) {
                    // Louder and softer in turns, so that the history moves.
                    const float amplitude = i % 20 < 10 ? 0.6f : 0.08f;
                    feedSine(*processor, effectId == "eq" ? 1000 : 220, amplitude, 2400, processor->kind());
                }
                playing = i < playedFrames;
                clock.t += 0.05;
                ui.beginPanel(vg, &input, clock.t);
                // Only the last frame is kept: the others are drawn away.
                if (i < playedFrames) nvgSave(vg), nvgScissor(vg, 0, 0, 0, 0);
                draw(area);
                if (i < playedFrames) nvgRestore(vg);
                ui.endPanel();
            }
        });
        ASSERT_FALSE(px.empty());
        if (picturetest::writeReferenceInstead(px, int(w), int(h), name)) GTEST_SKIP() << "wrote";
        picturetest::expectMatchesReference(px, int(w), int(h), name);
    }
};

TEST_F(PalettePicture, CompressorWithHistory) {
    expectPicture("compressor", "audio/compressor_palette.png", 60, [&] {
        run(std::shared_ptr<afx::Processor>(afx::makeProcessor(afx::compressor, 48000, {})));
    });
}

TEST_F(PalettePicture, CompressorBeforePlayback) { expectPicture("compressor", "audio/compressor_unplayed.png", 0); }

TEST_F(PalettePicture, LimiterBypassed) {
    expectPicture("limiter", "audio/limiter_bypassed.png", 30, [&] {
        palette.effectOn = false;
        run(std::shared_ptr<afx::Processor>(afx::makeProcessor(afx::limiter, 48000, {})));
    });
}

TEST_F(PalettePicture, EqWithSpectrum) {
    expectPicture("eq", "audio/eq_palette.png", 6, [&] {
        setValue("lowCut", 1);
        setValue("b2Gain", 6);
        setValue("b3Gain", -4.5);
        setValue("b4Gain", 3);
        state.selectedBand = 2;
        run(std::shared_ptr<afx::Processor>(afx::makeProcessor(afx::eq, 48000, {})));
    });
}

}  // namespace
}  // namespace palettetest
