#pragma once
// Drawing pieces the audio-effect graphs share (internal to quor/audio).

#include <string>

#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/audio/audio_fx_graph.h"

namespace quor::fxgraph {

using dravkit::ui::Rect;

enum Slot : int {
    kPanel = 0, kRaised = 1, kBorder = 2, kLight = 6, kMid = 7, kDim = 8, kOrange = 9,
    kKnobTrack = 11, kKnobFace = 12, kKnobRim = 14, kMeterYellow = 23, kMeterRed = 24, kTeal = 26,
};
inline NVGcolor colour(int slot, float alpha = 1) { return dravkit::ui::withAlpha(dravkit::ui::theme()[slot], alpha); }

constexpr int kLeftMiddle = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;
constexpr int kCentreMiddle = NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE;
constexpr int kRightMiddle = NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE;

// The rounded plot background, panel colour fading to three quarters down.
void plotBackground(NVGcontext* vg, const Rect& r);
// A line of width 1; hLine and vLine put theirs at the pixel centre.
void segment(NVGcontext* vg, float ax, float ay, float bx, float by, NVGcolor c);
void hLine(NVGcontext* vg, float left, float right, float y, NVGcolor c);
void vLine(NVGcontext* vg, float x, float top, float bottom, NVGcolor c);
// Numbers and other texts that are not translated.
void label(const AudioFxGraphContext& context, float x, float y, const std::string& text, NVGcolor c, float size,
           int align);
bool alt(const AudioFxGraphContext& context);
bool shift(const AudioFxGraphContext& context);

void drawEqGraph(AudioFxGraphState& state, AudioFxGraphContext& context);

}  // namespace quor::fxgraph
