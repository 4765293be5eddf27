#pragma once
// How large a source picture is drawn in an output frame for a clip's fit,
// and the fit's project words. Kept apart from the look record so that the
// compositor, transitions and exports can size pictures without the rest of
// the engine.

#include <cstdint>
#include <string>

namespace cadrell {

// Movie: the item's own cover or fit; Width / Height: the rotated picture's
// box fills the frame's width / height; None: the caller's own scale.
enum class Fit : std::int32_t { Movie = 0, Width = 1, Height = 2, None = 3 };

// The scale of a srcW x srcH picture in a frameW x frameH frame; 1 for a
// source without a size. `cover` is the item's fit (fill the frame rather
// than show all of the picture), read only for Movie.
double fitScale(Fit fit, bool cover, double frameW, double frameH, double srcW, double srcH, double rotationDeg,
                double noneScale);

// "width", "height", "none"; "movie" for 0 and for any other value.
const char* fitName(std::int32_t fit);
// True for exactly "movie", "width", "height" or "none" (case matters);
// `out` is left alone otherwise.
bool parseFit(const std::string& text, Fit& out);

}  // namespace cadrell
