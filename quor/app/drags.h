#pragma once
// Media dragged between panels and from outside onto a window.

#include <cstdint>
#include <string>
#include <vector>

namespace quor {

struct MediaDrag {
    std::string path;
    std::string name;
    int kind = 0;  // 1 video, 2 still picture, 3 sound
    double duration = 0;  // seconds
    bool hasSound = false;
    std::int64_t in = -1, out = -1;  // -1 none
    std::string timelineId;          // a timeline of the project being dragged
};

// How long one record runs on a timeline at fps: a still 5 seconds, a marked
// span its marks, anything else its length, at least one frame.
std::int64_t dragFrames(const MediaDrag& record, double fps);

// One record standing for a whole list in a drop preview; `flags` are the
// modifier bits held (1 Shift, 2 Control, 4 Option, 8 Cmd).
MediaDrag mergeDrag(const std::vector<MediaDrag>& list, double fps, unsigned flags);

// What the log says of records let go outside the tracks: "%zu clips" for
// several, the one record's name otherwise.
std::string dragCountText(const std::vector<MediaDrag>& list);

}  // namespace quor
