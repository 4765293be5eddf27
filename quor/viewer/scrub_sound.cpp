// Grains of sound while scrubbing the ruler, the clip view's scrub bar or a
// library tile.

#include "quor/viewer/scrub_sound.h"

#include <algorithm>

#include "cadrell/source_audio.h"
#include "dravkit/log.h"

namespace quor {

std::shared_ptr<const Mixer::Program> sourceGrainProgram(const std::shared_ptr<const cadrell::SourceAudio>& sound,
                                                         double t) {
    if (!sound) return nullptr;
    const double length = std::max(0.0, std::min(kGrainSeconds, sound->buffer.seconds() - t));
    if (length <= 0) return nullptr;
    auto program = std::make_shared<Mixer::Program>();
    Mixer::Clip clip;
    clip.stretched = std::shared_ptr<const dravkit::AudioBuffer>(sound, &sound->buffer);
    clip.start = t;
    clip.sourceIn = t;
    clip.length = length;
    clip.fadeIn = 0.006;
    clip.fadeOut = 0.03;
    program->clips.push_back(std::move(clip));
    program->buses.emplace_back();
    program->indexTracks();
    program->length = t + kGrainSeconds;
    return program;
}

bool ScrubSound::playGrain(const std::string& key, std::int64_t frame, double fps, double now,
                           const GrainFunction& grain, const std::string& how, const std::string& name,
                           const std::string& timecode) {
    if (!enabled || failed_ || frame < 0) return false;
    if (key != key_) {
        key_ = key;
        lastFrame_ = -1;
    }
    if (frame == lastFrame_) return false;  // holding still plays one grain
    if (opened_ && player_.playing && player_.playing() && now - lastTime_ < kGrainSpacing) return false;
    if (!opened_) {
        std::string description;
        if (!player_.open || !player_.open(nullDevice, description)) {
            dravkit::logError("Audio While Scrubbing: %s (no grains)", description.c_str());
            failed_ = true;
            return false;
        }
        opened_ = true;
        dravkit::logMessage("scrub", "Audio While Scrubbing: grains through %s", description.c_str());
    }
    const double t = double(frame) / std::max(fps, 1.0);
    std::shared_ptr<const Mixer::Program> program = grain ? grain(t) : nullptr;
    if (!program) return false;
    if (player_.setGain) player_.setGain(gain);
    if (player_.setProgram) player_.setProgram(std::move(program));
    if (player_.setLoop) player_.setLoop(false);
    if (player_.seek) player_.seek(t);
    if (player_.requestStart) player_.requestStart(1);
    lastFrame_ = frame;
    lastTime_ = now;
    if (nullDevice)
        dravkit::logMessage("scrub", "%s: a grain of its sound at %s (%.3f s), %.0f ms (%s; not heard: the null device)",
                            name.c_str(), timecode.c_str(), t, kGrainSeconds * 1000, how.c_str());
    return true;
}

}  // namespace quor
