#pragma once
// The summary of a window's renders and background work behind its status
// line.

#include <cstdint>
#include <string>
#include <vector>

namespace quor {

// A queued or running job of the render queue, kept between frames.
struct RenderJobRow {
    std::int32_t jobId = 0;
    std::int32_t rowKind = 0;  // 0 effects render, 1 stabilization render, 2 proxy
    bool running = false;
    double progress = 0;
    std::string label;
    std::string detail;
};

struct WorkRow {
    std::string name;
    std::string kind;
    double progress = -1.0;  // -1: none to show
    bool running = false;
    bool span = true;  // false for a composite of a single frame, which never counts as waiting

    bool operator==(const WorkRow&) const = default;
};

struct WorkCount {
    std::string name;
    std::int64_t count = -1;  // -1: no number to show

    bool operator==(const WorkCount&) const = default;
};

struct BackgroundWork {
    std::vector<WorkRow> rows;  // running rows, then waiting rows
    std::int64_t cadrellWaiting = 0;
    std::vector<WorkCount> counts;  // thumbnails, proxies, waveforms, audio decode, posters
    std::string pausedBy;
};

}  // namespace quor
