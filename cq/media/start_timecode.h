#pragma once
// The start timecode of a movie file, from the first source that gives one:
// a QuickTime or MP4 timecode track, a Sony real-time metadata track, a
// Sony camera's XML inside the movie or beside it, or an MXF timecode track.
// Nothing is reported as an error: a source that gives nothing is passed by.

#include <string>

#include "dravkit/ui/media_timecode.h"

namespace dravkit::ui {

// The empty value when no source gives a start.
MediaTimecode readMediaTimecode(const std::string& path);

// The start of a Sony NonRealTimeMeta text's LtcChangeTable. `videoRate`
// (0 when unknown) moves a whole-number rate onto its 1000/1001 neighbour.
// `out` is written only on success; its source is left to the caller.
bool parseLtcChangeTable(const std::string& xml, double videoRate, MediaTimecode& out);

}  // namespace dravkit::ui
