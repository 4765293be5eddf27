#pragma once
// What this computer can encode: FFmpeg's libx264 and libx265, and whether
// libx265 takes a Main 10 stream or only a Main (8-bit) one. The encoders
// are looked up on every question; the HEVC verdict is made once per
// process by opening libx265 in memory, logged and kept.

#include <string>

namespace cq::media {

struct HevcVerdict {
    bool usable = false;         // an HEVC stream was accepted
    bool eightBitOnly = false;   // only the Main stream was accepted
};

// Whether an H.264 (or HEVC) encoder can be used here; `reason`, when not
// null, gets why not.
bool encoderAvailable(bool hevc, std::string* reason);
// The process's HEVC verdict; the first call runs logHevcProbe.
HevcVerdict hevcProbe(unsigned listed);
// Both trials and the log line; answers the verdict.
HevcVerdict logHevcProbe(unsigned listed);
// Opens libx265 for a 1920x1080 Main 10 (or Main) stream in memory.
bool trialHevcStream(bool tenBit, std::string& reason);
// HEVC is available and takes only 8 bits.
bool hevcEightBitOnly();

inline constexpr const char* kNoHevcEncoderReason =
    "HEVC: no encoder on this computer (FFmpeg here has no libx265)";
inline constexpr const char* kNoH264EncoderReason =
    "no H.264 encoder here (FFmpeg here has no libx264)";

namespace detail {
// Tests: a verdict as another computer's encoder would give it (set), or
// the real one again (reset, which also forgets the logged lines).
void setHevcVerdictForTests(HevcVerdict verdict);
void resetHevcProbeForTests();
// Tests: the encoder names looked up ("" restores libx264 and libx265).
void setEncoderNamesForTests(const std::string& h264, const std::string& hevc);
}  // namespace detail

}  // namespace cq::media
