#pragma once
// The toolbar's stereo level meter: bars that follow the peaks the audio
// callback played, falling 20 dB a second while sound plays and 200 dB a
// second once it stops.

#include <string>

#include "quor/toolbar/toolbar_frame.h"

namespace quor {

struct LevelMeter {
    float left = 0, right = 0;
    double lastTime = 0;   // 0 before the first frame
    double stopTime = -1;  // -1 when not counting
    float stopDb = 0;

    // One frame at `now` with the peaks taken since the last one; answers
    // the log line of a meter that just emptied, else the empty text.
    std::string advance(double now, float peakLeft, float peakRight, bool playing);
};

}  // namespace quor
