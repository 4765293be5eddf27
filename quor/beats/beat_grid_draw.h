#pragma once
// The beat grid drawn over the timeline's lanes, and the beat ticks over a
// sound clip's waveform. Both are drawn immediate-mode each frame; when asked
// they describe what they drew in one line, logged only when it changes.

#include <string>
#include <vector>

#include "dravkit/ui/rect.h"
#include "quor/beats/beat_grid.h"

struct NVGcontext;

namespace dravkit::ui {
class Ui;
}

namespace quor {

// Lines over the full height of `lanes`, whose left edge shows `viewStart`;
// bar numbers along the bottom edge of `ruler`. `sources`, when given, are
// the sequence's grid sources read before.
void drawBeatGrid(NVGcontext* vg, dravkit::ui::Ui& ui, const dravkit::sequence::Sequence& sequence,
                  const CadrellItems* items, const dravkit::ui::Rect& ruler, const dravkit::ui::Rect& lanes,
                  double viewStart, double framesPerPoint, float deviceScale, bool describe,
                  const GridSources* sources = nullptr);

// The clip's own beats and downbeats over its row; `clipX` is where its
// start frame lies.
void drawClipBeatTicks(NVGcontext* vg, const dravkit::sequence::Sequence& sequence,
                       const dravkit::sequence::Item& clip, const CadrellItems* items, const dravkit::ui::Rect& row,
                       float clipX, double framesPerPoint, float deviceScale, bool describe);

// The grid's sounds in one line: which clips, their beats and where they lie.
std::string describeBeatSpans(const dravkit::sequence::Sequence& sequence, const std::vector<BeatSpan>& spans);

}  // namespace quor
