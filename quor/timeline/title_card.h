#pragma once
// The picture area of a Titles browser card whose template has no picture to
// show: a dark rounded gradient with the template's name in its middle.

#include <string>

#include "compat/nanovg/nanovg.h"
#include "dravkit/ui/rect.h"

namespace dravkit::ui {
class Ui;
}

namespace quor {

// Draws in the face the caller has current; keeps nothing and reads no input.
void drawTitleCardPlaceholder(dravkit::ui::Ui& ui, NVGcontext* vg, const dravkit::ui::Rect& area,
                              const std::string& caption);

}  // namespace quor
