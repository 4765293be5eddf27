#pragma once
// What a sound clip shows in its picture area: its waveform from the sound
// store (nothing while the file decodes; a later frame draws it), mirrored
// for a reversed clip, and its fade ramps.

#include <cstdint>

#include "dravkit/ui/rect.h"

struct NVGcontext;

namespace dravkit::sequence {
struct Item;
struct Rate;
}

namespace quor {

class Timeline;
struct TimelineFrame;

// The shade and ramp of one fade, cut to the area's width.
struct FadeShape {
    bool shown = false;
    float x0 = 0, x1 = 0, top = 0, bottom = 0;
    float handleX = 0;  // the ramp's top end
};
FadeShape fadeShape(const dravkit::ui::Rect& area, const dravkit::ui::Rect& raw, double framesPerPoint,
                    std::int64_t frames, bool atStart);
void drawFade(NVGcontext* vg, const FadeShape& fade, bool atStart);

// The waveform's request: where it is drawn and the source seconds at its
// left edge (its right edge for a reversed clip, drawn mirrored).
struct WaveRequest {
    bool shown = false;
    bool mirrored = false;
    float x = 0, y = 0, w = 0, h = 0;
    double start = 0, secondsPerPoint = 0;
};
WaveRequest waveRequest(const Timeline& timeline, const dravkit::sequence::Item& clip, const dravkit::sequence::Rate& rate,
                        const dravkit::ui::Rect& area);

void drawClipWaveform(Timeline& timeline, TimelineFrame& frame, const dravkit::sequence::Item& clip,
                      const dravkit::ui::Rect& area);
// Waveform, then the fade-in and fade-out of a clip without picture.
void drawSoundClipContents(Timeline& timeline, TimelineFrame& frame, const dravkit::sequence::Item& clip,
                           const dravkit::ui::Rect& area, const dravkit::ui::Rect& raw);

}  // namespace quor
