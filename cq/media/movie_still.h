#pragma once
// One frame of a movie as a picture: the frame shown at a time, decoded
// with a borrowed decoder and converted upright at a chosen size.

#include <atomic>
#include <cstdint>
#include <string>

#include "dravkit/ui/picture.h"

namespace cq::media {
struct VideoFrame;
struct VideoInfo;
}  // namespace cq::media

namespace dravkit::ui {

// The frame shown at numerator / denominator seconds into `picture`
// (longest side `longestSide`; 0 or less: full size), and from the same
// decoded frame into `second` when given. `frameTime` gets the frame's own
// time. `ownColour` keeps the source's colour instead of Rec. 709.
bool movieStill(const std::string& path, std::int64_t numerator, std::int32_t denominator, int longestSide,
                Picture& picture, Picture* second, int secondSide, double* frameTime, std::string& error,
                bool ownColour = false);

// One decoded frame into a picture (RGBA, or "l10r" words when allowed and
// fitting); `description`, when given, gets the conversion's log text.
bool pictureOf(const cq::media::VideoFrame& frame, const cq::media::VideoInfo& info, int longestSide, bool ownColour,
               bool allowTenBit, Picture& picture, std::string* description = nullptr);

// Even sides of at least 2 fitting `longest`, never enlarged.
void fitSize(int width, int height, int longest, int& outWidth, int& outHeight);

// True the first time a text is given in this process.
bool noteOnce(const std::string& text);

// Set when the process ends: stills then refuse, and decodes under way stop.
std::atomic<bool>& stillsStopping();

}  // namespace dravkit::ui
