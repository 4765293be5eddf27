#pragma once
// The span map the compositor reads: per owner, the composite spans of a
// track or the master with their state and made files; and where nested
// timelines show in the open one.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quor {

// A track's or the master's composite over [start, end), rendered in the
// background.
struct CompositeSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;         // exclusive
    std::int32_t state = 0;       // 0 pending, 1 made, 2 failed
    std::string madeFile;
    std::int32_t width = 0, height = 0;  // the timeline's, rounded down to even
    double progress = -1;
    std::int32_t renderJob = -1;
    std::int32_t secondJob = -1;
    std::string viewerFile;       // the viewer's frame, made first
    std::int64_t viewerFrame = -1;
    double changedAt = 0;
    std::string pluginNames;
    std::int32_t alpha = 0;
};

// Owner key ("master", a track id, prefixed by a scope and "/") to its spans,
// sorted by start and not overlapping.
using CompositeSpanMap = std::map<std::string, std::vector<CompositeSpan>>;

// One appearance of a nested timeline in the open timeline: open frame a
// shows nested frame round((a - offset) / ratio) when that lies in [first, end).
struct NestInstance {
    std::string timeline;
    std::int64_t first = 0;
    std::int64_t end = 0;
    double offset = 0;
    double ratio = 1;
};

}  // namespace quor
