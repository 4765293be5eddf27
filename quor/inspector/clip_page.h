#pragma once
// The clip page of the inspector: what it keeps between frames, and the
// edits of one clip its controls make.

#include <functional>
#include <string>
#include <vector>

#include "dravkit/sequence/records.h"
#include "dravkit/ui/color_grade.h"
#include "dravkit/ui/rect.h"

namespace dravkit::ui {
class Ui;
}

namespace quor {

class QuorApp;

// Rows are strips of 24 points, each followed by a gap of 5.
constexpr float kClipRowHeight = 24, kClipRowGap = 5;
// The label column: 76 points at the interface face's width.
float clipLabelWidth();
// A row's label, left in box and vertically centred: bright grey while the
// row's value is at its default, the text colour when it is not.
void drawRowText(dravkit::ui::Ui& ui, const dravkit::ui::Rect& box, const std::string& label, bool atDefault);

// The rows of the page's first clip, their strips taken off area: In, Out,
// Duration, the media line and Speed; the sound's own In and Out when it
// was slipped apart from its picture; Pan and the fades.
void drawClipTimingRows(QuorApp& app, dravkit::ui::Rect& area, const std::string& prefix, bool isStill);
void drawSoundInOut(QuorApp& app, dravkit::ui::Rect& area);
void drawPanAndFades(QuorApp& app, dravkit::ui::Rect& area, const dravkit::sequence::Item& item);
// The Color tab's rows below its header.
void drawGradeRows(QuorApp& app, dravkit::ui::Rect& area);

struct ClipPageState {
    int tab = 0;                   // 1 Transform, 2 Color, 3 FX; set to 1 when out of range
    std::vector<std::string> ids;  // the clips of the page being drawn
};

// round(v x 10^decimals) / 10^decimals, halves away from zero.
double roundToDecimals(double value, int decimals);

// A rotation turned by degrees, kept in (-180, 180].
double rotatedBy(double rotationDeg, double degrees);
// Scale 1, no offset, rotation or flip, desqueeze 1, fit "movie", opacity 1
// and no opacity keys.
bool transformAtDefaults(const dravkit::sequence::ClipPart& clip);
// The transform back at its defaults, the opacity keys removed (the other
// key lists kept); false when nothing changed.
bool resetTransform(dravkit::sequence::ClipPart& clip);

// The change applied to the clip's grade; false when no field changed.
bool applyGradeChange(dravkit::sequence::Item& item, const std::function<void(dravkit::ui::ColorGrade&)>& change);
// False when the grade leaves the picture as shot, also with values that do
// nothing (a density mixed at 0).
bool gradeHasVisibleEffect(const dravkit::ui::ColorGrade& grade);

// The clip items of the sequence sharing the item's non-empty link, the
// item itself left out, in track order.
std::vector<std::string> linkedPartners(const dravkit::sequence::Sequence& sequence,
                                        const dravkit::sequence::Item& item);
// The ids, each followed by its partners when asked; every id once, at its
// first place.
std::vector<std::string> editTargets(const dravkit::sequence::Sequence& sequence, const std::vector<std::string>& ids,
                                     bool withPartners);

// A frame rate as "%.3f" without its trailing zeros and point: "25", "29.97".
std::string fpsText(double fps);

}  // namespace quor
