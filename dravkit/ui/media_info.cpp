#include "dravkit/ui/media_info.h"

#include <limits>

namespace quor::sound {

void MediaInfo::setTimecode(const dravkit::ui::MediaTimecode& tc) {
    timecode = tc;
    hasTimecode = tc.valid;
    timecodeText = tc.text();
    timecodeBase = tc.valid ? tc.base : 0;
    timecodeDrop = tc.valid && tc.dropFrame;
    int64_t value = 0, scale = 0;
    tc.startAsTime(value, scale);
    timecodeValue = value;
    timecodeScale = scale > std::numeric_limits<int32_t>::max() ? 0 : int32_t(scale);
}

}  // namespace quor::sound
