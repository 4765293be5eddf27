#pragma once
// What every painter that shows an item shares: its colour, its label, its
// kind's icon, its box in a row, and the rounded outlines of boxes.

#include <cstdint>
#include <string>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/rect.h"
#include "quor/timeline/timeline.h"

namespace dravkit::ui {
class Ui;
}

namespace quor {

struct ItemColour {
    NVGcolor colour{};
    float cornerRadius = 3;
    std::int32_t pictureCode = 0;  // 1 clip with a picture, 2 clip without, 3 Auto Cadrell item, 0 other
};

// The group colour when found, else the colour of the item's kind.
ItemColour itemColour(const dravkit::sequence::Item& item, const Timeline::GroupColour& group);
// The body of items whose media is missing.
NVGcolor offlineColour();
// What follows the last "/" of a path; a backslash is part of a Linux name.
std::string pathFileName(const std::string& path);
// An item's one label text, shown in its band, cards and badges.
std::string itemLabel(const dravkit::sequence::Item& item);
// An Auto Cadrell item's title: its label under one "Auto Cadrell" prefix.
std::string cadrellTitle(const std::string& label);
// Whether an AI prompt clip's generated file is there.
bool promptGenerated(const dravkit::sequence::Item& item);

// An item's boxes in a row: the raw box cut to the visible span (2 points
// beyond it), the inset box pulled in by half a point where the item's own
// edge shows (at least 1 point wide), and the corner radius.
struct ItemBoxes {
    dravkit::ui::Rect raw, inset;
    float radius = 0;
};
ItemBoxes itemBoxes(float x0, float x1, float rowY, float rowHeight, const dravkit::ui::Rect& span);
// The label band's height for an inset box height.
float labelBandHeight(float insetHeight);
// How many flags (from the last) fit a raw box: each 11 points from 6 inside
// the right edge while more than 40 points right of the left edge.
std::size_t flagsShown(const dravkit::ui::Rect& raw, std::size_t count);

struct RoundedBox {
    dravkit::ui::Rect box;
    float radius = 0;
};
// Strokes all boxes, each inset by half the width, in one path.
void strokeRoundedRects(NVGcontext* vg, const std::vector<RoundedBox>& boxes, NVGcolor colour, float width);
// Adds a closed rounded rectangle to the current path; a radius below 0.25
// gives a plain rectangle.
void roundedRectPath(NVGcontext* vg, const dravkit::ui::Rect& r, float radius);
// Draws the icon of an icon kind with its left edge at x, centred on y; the
// width it takes.
float drawItemKindIcon(NVGcontext* vg, dravkit::ui::Ui* ui, std::int32_t kind, float x, float y);

}  // namespace quor
