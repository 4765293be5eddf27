#include <algorithm>
#include <cmath>

#include "quor/export/export_sound.h"

namespace quor {

std::int64_t soundSampleOf(std::int64_t frame, std::int64_t rateNum, std::int64_t rateDen) {
    if (rateNum <= 0) return 0;
    return std::llrint(double(frame) * double(rateDen) / double(rateNum) * kExportSoundRate);
}

SoundTimeMap::SoundTimeMap(const std::vector<Range>& spans, std::int64_t rateNum, std::int64_t rateDen,
                           double startSeconds)
    : startSeconds_(startSeconds) {
    std::int64_t out = 0;
    for (const Range& s : spans) {
        SoundPart p;
        p.sourceStart = soundSampleOf(s.start, rateNum, rateDen);
        p.length = soundSampleOf(s.start + s.length, rateNum, rateDen) - p.sourceStart;
        p.outputStart = out;
        out += p.length;
        parts_.push_back(p);
    }
}

std::int64_t SoundTimeMap::length() const {
    std::int64_t sum = 0;
    for (const SoundPart& p : parts_) sum += p.length;
    return sum;
}

void SoundTimeMap::at(std::int64_t n, double& time, double& gain) {
    gain = 1;
    if (parts_.empty()) {
        time = double(n) / kExportSoundRate + startSeconds_;
        return;
    }
    while (cursor_ + 1 < parts_.size() && n >= parts_[cursor_ + 1].outputStart) ++cursor_;
    while (cursor_ > 0 && n < parts_[cursor_].outputStart) --cursor_;
    const SoundPart& p = parts_[cursor_];
    const std::int64_t m = n - p.outputStart;
    time = double(m + p.sourceStart) / kExportSoundRate;
    if (cursor_ > 0 && m < kJoinFade) gain = double(m) / double(kJoinFade);
    if (cursor_ + 1 < parts_.size() && kJoinFade >= p.length - m)
        gain = std::min(gain, double(p.length - m - 1) / double(kJoinFade));
}

}  // namespace quor
