#include "quor/audio/audio_unit.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "dravkit/log.h"

namespace quor {

const char* const kAudioUnitsUnavailable =
    "Audio Units are a macOS technology: not available on Linux (VST3 after parity)";

int AudioUnitInstance::currentPreset(bool& user) const {
    user = false;
    return -1;
}

bool AudioUnitInstance::savePreset(const std::string&, std::string& error) {
    error = kAudioUnitsUnavailable;
    return false;
}

AuProcessor::AuProcessor(std::shared_ptr<AudioUnitInstance> instance, std::vector<uint64_t> paramIds,
                         std::string entryKey, bool shared)
    : instance_(std::move(instance)), paramIds_(std::move(paramIds)),
      pushed_(paramIds_.size(), std::nanf("")), entryKey_(std::move(entryKey)), shared_(shared) {}

void AuProcessor::reset() { std::fill(pushed_.begin(), pushed_.end(), std::nanf("")); }

void AuProcessor::process(float*, float*, int frames, const float* const* values) {
    if (frames <= 0 || !values) return;
    for (size_t i = 0; i < paramIds_.size(); ++i) {
        if (!values[i]) continue;
        float v = values[i][0];
        if (!(v == pushed_[i])) pushed_[i] = v;  // NaN never equals: a reset slot always pushes
    }
}

void logAudioUnitBypassed(const std::string& componentId, const AudioFxPlan::Effect& entry) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        std::lock_guard lock(mutex);
        if (!reported.insert(componentId).second) return;
    }
    dravkit::logMessage("au", "%s (%s): %s: bypassed", componentId.c_str(), entry.key.c_str(),
                        kAudioUnitsUnavailable);
}

std::shared_ptr<AudioUnitInstance> sharedAudioUnit(const std::string&, const std::string& componentId,
                                                    const std::string&, std::string& error) {
    error = componentId + ": " + kAudioUnitsUnavailable;
    return nullptr;
}

std::shared_ptr<AudioUnitInstance> instantiateAudioUnit(const std::string& componentId, double, const std::string&,
                                                        std::string& error) {
    error = componentId + ": " + kAudioUnitsUnavailable;
    return nullptr;
}

std::shared_ptr<AudioUnitInstance> liveAudioUnitOf(const std::string&) { return nullptr; }

AudioUnitStatus audioUnitStatus(const std::string&) { return {3, kAudioUnitsUnavailable, 0}; }

}  // namespace quor
