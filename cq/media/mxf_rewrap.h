#pragma once
// MXF made playable: the decoders read QuickTime, so an MXF whose picture is
// ProRes, H.264 or HEVC is rewrapped once, its frames and PCM sound copied as
// they are, into a movie of the cache folder named by a key of the source.

#include <string>

namespace dravkit::ui {
struct MxfRecord;
}

namespace cq::media {

// The path to open: the path itself for other files, the rewrapped movie for
// a playable MXF, or "" with the reason in `error` (may be null).
std::string playableVideoPath(const std::string& path, std::string* error);
// True with the phase ("reading", "rewrapping") and progress 0..1 while a
// rewrap of the path runs.
bool mxfRewrapStatus(const std::string& path, double* progress, std::string* phase);
void setMxfRewrapFolder(const std::string& folder);
// The folder rewraps go to now: the set one, else the user's cache folder's.
std::string mxfRewrapFolder();

// Inner steps, open for the tests.
// An empty phase removes the status.
void setMxfRewrapStatus(const std::string& path, const std::string& phase, double progress);
bool mxfVerdict(const std::string& path, std::string& verdict);
// 16 hex digits of the path, size and modification time.
std::string mxfRewrapKey(const std::string& path);
// Writes the movie to `moviePath`, which appears only once complete.
bool rewrapMxfToMov(const std::string& source, const dravkit::ui::MxfRecord& record, const std::string& moviePath,
                    std::string& message);

}  // namespace cq::media
