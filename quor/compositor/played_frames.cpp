#include "quor/compositor/played_frames.h"

#include <cmath>

#include "dravkit/log.h"

namespace quor {

namespace {

constexpr std::size_t kPatternLength = 48;
// Beyond this a file frame number means nothing (and would not fit 64 bits).
constexpr double kMaxFrame = 9007199254740992.0;  // 2^53

char stepChar(std::int64_t step) {
    if (step < 0) return '-';
    return step >= 9 ? '9' : char('0' + step);
}

}  // namespace

void recordPlayedFrame(PlayedFramesMap& map, const std::string& clipKey, const std::string& label,
                       double timelineTime, double mediaTime, double frameDuration) {
    if (!(frameDuration > 0) || !(mediaTime >= 0)) return;
    const double frame = std::round(mediaTime / frameDuration);
    if (!(frame <= kMaxFrame)) return;
    PlayedFrames& r = map[clipKey];
    if (r.count > 0 && std::abs(timelineTime - r.lastTime) <= 1e-9) return;
    r.label = label;
    r.lastTime = timelineTime;
    const auto f = std::int64_t(frame);
    if (r.count == 0) {
        r.firstFrame = f;
        r.run = r.longestRun = 1;
    } else {
        const std::int64_t step = f - r.lastFrame;
        ++r.steps[step];
        if (step < 0) ++r.backSteps;
        r.run = step == 0 ? r.run + 1 : 1;
        r.longestRun = std::max(r.longestRun, r.run);
        if (r.pattern.size() < kPatternLength) r.pattern += stepChar(step);
    }
    r.frames.insert(f);
    r.lastFrame = f;
    ++r.count;
}

std::string playedFramesText(const PlayedFramesMap& map) {
    std::string out;
    for (const auto& [key, r] : map) {
        std::string steps;
        for (const auto& [step, times] : r.steps)
            steps += dravkit::formatString("%s%lld x%lld", steps.empty() ? "" : ", ", (long long)step,
                                           (long long)times);
        const long long first = r.frames.empty() ? 0 : *r.frames.begin();
        const long long last = r.frames.empty() ? 0 : *r.frames.rbegin();
        out += dravkit::formatString("%s%s (%s): %lld frames, %zu of the file's (%lld-%lld), the longest run of one "
                                     "%lld, %lld back, steps %s: %s",
                                     out.empty() ? "" : "; ", key.c_str(), r.label.c_str(), (long long)r.count,
                                     r.frames.size(), first, last, (long long)r.longestRun,
                                     (long long)r.backSteps, steps.c_str(), r.pattern.c_str());
    }
    return out;
}

}  // namespace quor
