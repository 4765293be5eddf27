#pragma once
// The toolbar's vector icons, drawn about a centre in the colour the control
// chose. The tool icons also serve the tools' chooser.

#include "compat/nanovg/nanovg.h"
#include "quor/toolbar/tools.h"

namespace quor {

// Kinds outside 0-9 draw nothing.
void drawToolIcon(NVGcontext* vg, ToolKind kind, float cx, float cy, NVGcolor colour);
void drawTrimIcon(NVGcontext* vg, float cx, float cy, NVGcolor colour, bool live);
void drawSoundIcon(NVGcontext* vg, float cx, float cy, NVGcolor colour, bool soundOn);
void drawAudioSkimIcon(NVGcontext* vg, float cx, float cy, NVGcolor colour, bool on);
// A filled triangle with its tip at (tipX, tipY) pointing along (dx, dy);
// nothing when the direction has no length.
void drawArrowHead(NVGcontext* vg, float tipX, float tipY, float dx, float dy, float length, NVGcolor colour);
// Dashes along the segment as sub-paths of the current path; the caller strokes.
void strokeDashedLine(NVGcontext* vg, float x0, float y0, float x1, float y1, float dash, float gap);

// The icon of a named row control ("edit.cover", "magnet" …); `state` is the
// switch the icon shows (sound on, Audio While Scrubbing on, playing, taller).
void drawControlIcon(NVGcontext* vg, const char* name, float cx, float cy, NVGcolor colour, bool state = false);
// Before (direction -1) and After (+1).
void drawSelectAroundIcon(NVGcontext* vg, float cx, float cy, NVGcolor colour, int direction);

}  // namespace quor
