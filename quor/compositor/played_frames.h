#pragma once
// Which frames of the file a retimed clip actually showed: a record per clip,
// grown picture by picture, and its text for status and automation checks.

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace quor {

struct PlayedFrames {
    std::string label;
    std::string pattern;  // a character per step, at most 48: "-" back, "0"-"8", "9" for 9 or more
    std::int64_t count = 0;
    std::int64_t firstFrame = 0, lastFrame = 0;
    std::int64_t run = 0, longestRun = 0;  // the last frame shown so many times in a row
    std::int64_t backSteps = 0;
    double lastTime = 0;
    std::set<std::int64_t> frames;
    std::map<std::int64_t, std::int64_t> steps;  // step in file frames -> how often
};

using PlayedFramesMap = std::map<std::string, PlayedFrames>;

void recordPlayedFrame(PlayedFramesMap& map, const std::string& clipKey, const std::string& label,
                       double timelineTime, double mediaTime, double frameDuration);
std::string playedFramesText(const PlayedFramesMap& map);

}  // namespace quor
