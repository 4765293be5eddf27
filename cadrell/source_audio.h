#pragma once
// A source file's whole decoded sound, shared read-only by shared pointer
// between the windows' audio caches, the beat analysis and the Auto Cadrell
// items.

#include <cstdint>
#include <memory>
#include <string>

#include "dravkit/audio_buffer.h"
#include "dravkit/ui/waveform.h"

namespace quor::sound {
struct MediaInfo;  // the media layer's description of a file
}

namespace cadrell {

struct SourceAudio {
    int64_t id = 0;  // the decode's process-wide serial; 0 when not numbered
    std::string path;
    // The media layer's description, kept as it was given and never read
    // here; null when the decoder gave none.
    std::shared_ptr<const quor::sound::MediaInfo> info;
    dravkit::AudioBuffer buffer{44100, 0, 0};
    dravkit::ui::Peaks peaks;  // for drawing waveforms
};

}  // namespace cadrell
