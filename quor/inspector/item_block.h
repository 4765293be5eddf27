#pragma once
// Texts of the item block's rows.
#include <cstdint>
#include <string>

namespace quor {

// "%s into the song" with the lead-in as minutes and seconds, or "the song's start".
std::string leadInText(double seconds);
// The Length cell a transition of this many frames lights: "0.5", "1", "2" or none.
std::string transitionLengthCell(std::int64_t frames, double fps);
// "26 (1.04 s)".
std::string transitionFramesText(std::int64_t frames, double fps);

}  // namespace quor
