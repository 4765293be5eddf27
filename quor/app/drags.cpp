#include "quor/app/drags.h"

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"

namespace quor {

namespace {
constexpr double kStillSeconds = 5;
}

std::int64_t dragFrames(const MediaDrag& r, double fps) {
    if (r.kind == 2) return std::llround(fps * kStillSeconds);
    if (r.in >= 0 && r.in < r.out) return r.out - r.in;
    return std::max<std::int64_t>(std::llround(fps * r.duration), 1);
}

MediaDrag mergeDrag(const std::vector<MediaDrag>& list, double fps, unsigned flags) {
    if (list.size() == 1) return list[0];
    const bool shift = flags & 1, option = flags & 4, cmd = flags & 8;
    MediaDrag merged;
    merged.name = dravkit::formatString("%zu clips", list.size());
    bool anyPicture = false, anySound = false;
    std::int64_t frames = 0;
    for (const MediaDrag& r : list) {
        const bool picture = (r.kind == 1 || r.kind == 2) && !(shift && !cmd);
        const bool sound = (r.kind == 3 || (r.kind == 1 && r.hasSound)) && !option;
        if (!picture && !sound) continue;
        anyPicture |= picture;
        anySound |= sound;
        frames += dragFrames(r, fps);
    }
    merged.duration = fps > 0 ? double(frames) / fps : 0;
    merged.kind = anyPicture ? 1 : anySound ? 3 : 0;
    merged.hasSound = anySound;
    return merged;
}

std::string dragCountText(const std::vector<MediaDrag>& list) {
    if (list.size() == 1) return list[0].name;
    return dravkit::formatString("%zu clips", list.size());
}

}  // namespace quor
