#pragma once
// Where each sample of an export's sound is read in the timeline: spans of
// the sequence written one after the other, with 5 ms fades at their joins
// (none at the very start or end). Sound runs at 48000 Hz in stereo;
// positions count stereo samples.

#include <cstdint>
#include <vector>

namespace quor {

inline constexpr double kExportSoundRate = 48000;
inline constexpr std::int64_t kJoinFade = 240;  // 5 ms

struct SoundPart {
    std::int64_t sourceStart = 0;  // the span's first sample in the timeline's time
    std::int64_t length = 0;
    std::int64_t outputStart = 0;  // the lengths of the parts before it
};

// The sample of a frame position: llrint(frame x rateDen / rateNum x 48000).
std::int64_t soundSampleOf(std::int64_t frame, std::int64_t rateNum, std::int64_t rateDen);

class SoundTimeMap {
public:
    struct Range {
        std::int64_t start = 0, length = 0;
    };
    // No spans: one range from startSeconds, gain 1 throughout.
    SoundTimeMap(const std::vector<Range>& spans, std::int64_t rateNum, std::int64_t rateDen, double startSeconds);

    const std::vector<SoundPart>& parts() const { return parts_; }
    // The sum of the parts' lengths.
    std::int64_t length() const;
    // The play time in seconds and the gain of export sample n; the cursor
    // makes runs of rising samples cheap.
    void at(std::int64_t n, double& time, double& gain);

private:
    std::vector<SoundPart> parts_;
    double startSeconds_ = 0;
    std::size_t cursor_ = 0;
};

}  // namespace quor
