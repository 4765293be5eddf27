#pragma once
// The feedback bubble as the window draws it in its status bar.

#include "dravkit/ui/rect.h"

struct NVGcontext;

namespace quor {

// A round bubble with a speech mark in the rectangle; nothing when it is empty.
void drawFeedbackBubble(NVGcontext* vg, const dravkit::ui::Rect& bubble);

}  // namespace quor
