#pragma once
// Pictures drawn under a red veil: the library's tile of a file it marks,
// and the strip of frames along a timeline item that is marked the same way.

#include <functional>

#include "dravkit/ui/rect.h"

struct NVGcontext;

namespace quor {

// The picture (a vector-context image) covers the rectangle, cropped at its
// sides, inside a rounded rectangle of `radius`, and the veil goes over it.
// Nothing is drawn without a picture or with an empty size.
void drawVeiledPicture(NVGcontext* vg, const dravkit::ui::Rect& r, int picture, int pictureWidth, int pictureHeight,
                       float radius);

// The picture at a time: an image (0 not ready yet, negative: no more
// tiles) with its size.
using FrameProvider = std::function<int(double time, int& width, int& height)>;

// Square tiles as high as the rectangle along a time axis whose zero lies
// at `timeZeroX`, at most 64 of them, each showing the frame at its middle;
// the veil over the whole rectangle once any tile is drawn. `notReady` is
// set when some tile's picture was not ready. True when a tile was drawn.
bool drawVeiledFilmstrip(NVGcontext* vg, const dravkit::ui::Rect& r, float timeZeroX, double startTime,
                         double secondsPerPoint, const FrameProvider& provider, bool& notReady);

}  // namespace quor
