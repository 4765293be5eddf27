#pragma once
// What the editor needs to know of a movie before it decodes anything: its
// duration, size as shown, rate, codec, colour tags, the camera's gamma and
// gamut, its start timecode and its sound. Any thread may probe; a decoder
// borrowed from the cache is always given back.

#include <string>

#include "dravkit/ui/media_info.h"
#include "dravkit/ui/movie_names.h"

namespace dravkit::ui {

// Fills `info` (reset first) and answers true with `error` empty; false
// with the refusal (R3D, ARRIRAW, no decoder, "unknown duration").
bool probeMovie(const std::string& path, quor::sound::MediaInfo& info, std::string& error);

// The value of the element carrying name="`item`" (its value="…"
// attribute, only when it comes before that element's '>'); "" when none.
std::string xmlItemValue(const std::string& xml, const std::string& item);
// The text between the first <name> and the </name> after it.
std::string xmlElementText(const std::string& xml, const std::string& name);

}  // namespace dravkit::ui
