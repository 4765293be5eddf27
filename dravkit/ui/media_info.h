#pragma once
// What the editor knows of a media file: the description of a movie, filled
// by the media probe, and of a still, filled by the still reader. Plain
// values, copied member by member. They live in the engine because the Auto
// Cadrell engine's pool keeps them in its sources.

#include <cstdint>
#include <string>

#include "dravkit/ui/media_timecode.h"

namespace quor::sound {

struct MediaInfo {
    int64_t durationValue = 0;  // in the stream's own time units
    int32_t durationScale = 0;  // units a second
    double durationSeconds = 0;
    int32_t width = 0;   // as shown: exchanged for a quarter turn
    int32_t height = 0;
    double fps = 0;
    // The frame rate is frameScale / frameDuration; readers take `fps` when
    // either is below 1.
    int64_t frameDuration = 0;
    int64_t frameScale = 0;
    std::string codec;  // four-character code of the video stream
    dravkit::ui::MediaTimecode timecode;
    // Derived from `timecode`; set only through setTimecode.
    bool hasTimecode = false;
    int64_t timecodeValue = 0;  // start x rateDen
    int32_t timecodeScale = 0;  // rateNum
    std::string timecodeText;
    int32_t timecodeBase = 0;
    bool timecodeDrop = false;
    int32_t soundStreams = 0;
    int32_t firstStreamChannels = 0;
    int32_t soundChannels = 0;  // all streams together
    int32_t sampleRate = 0;     // first stream, Hz
    std::string primaries, transfer, matrix;  // colour names; all empty: untagged
    bool fullRange = false;
    std::string log;  // a log curve's name; stands in where captureGamma is empty
    std::string captureGamma;
    std::string capturePrimaries;
    std::string captureSource;  // "its Sony XML", "its MXF descriptor", ...

    void setTimecode(const dravkit::ui::MediaTimecode& tc);
    // The gamma the camera recorded with, as shown: captureGamma, else log.
    const std::string& recordedGamma() const { return captureGamma.empty() ? log : captureGamma; }
    bool untagged() const { return primaries.empty() && transfer.empty() && matrix.empty(); }
};

}  // namespace quor::sound

namespace quor {

struct StillInfo {
    int32_t width = 0;  // as shown: exchanged for orientations 5 to 8
    int32_t height = 0;
    int32_t orientation = 1;  // EXIF, 1 to 8; 1 is upright
    std::string typeName;     // "public.jpeg", "public.png", ...
    std::string profileName;  // the embedded colour profile's description
    int32_t bitsPerChannel = 8;
};

}  // namespace quor
