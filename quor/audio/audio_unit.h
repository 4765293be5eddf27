#pragma once
// The Audio Unit slot. Audio Units are not hosted on this system: every host
// operation answers with the reason, the entries stay in their chains
// untouched, and the run times pass their sound through. AuProcessor holds a
// unit's place where an instance exists.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravkit/audiofx/audiofx.h"
#include "quor/anim/audio_fx_plan.h"

namespace quor {

// Why no Audio Unit can be loaded here.
extern const char* const kAudioUnitsUnavailable;

// A live unit. None is ever made on this system.
struct AudioUnitInstance {
    std::string displayName;
    int latencySamples = 0;

    std::string name() const { return displayName; }
    // −1 (no preset), user false.
    int currentPreset(bool& user) const;
    // Saving or deleting a named user preset: false with the reason.
    bool savePreset(const std::string& presetName, std::string& error);
};

class AuProcessor final : public dravkit::audiofx::Processor {
public:
    AuProcessor(std::shared_ptr<AudioUnitInstance> instance, std::vector<uint64_t> paramIds, std::string entryKey,
                bool shared);
    int kind() const override { return dravkit::audiofx::gain; }
    int latency() const override { return instance_ ? instance_->latencySamples : 0; }
    void reset() override;
    // The samples pass unchanged; each parameter's value at the block's first
    // sample is pushed when it differs from the last one pushed.
    void process(float* left, float* right, int frames, const float* const* values) override;

    const std::vector<float>& pushed() const { return pushed_; }
    const std::string& entryKey() const { return entryKey_; }
    bool shared() const { return shared_; }

private:
    std::shared_ptr<AudioUnitInstance> instance_;
    std::vector<uint64_t> paramIds_;
    std::vector<float> pushed_;
    std::string entryKey_;
    bool shared_;
};

struct AudioUnitStatus {
    int status = 3;  // 1 ready; 3 not available
    std::string text;
    int number = 0;
};

// Logs "<component> (<entry key>): <reason>: bypassed" under "au" the first
// time a component is met in this process, from any thread; later entries of
// that component log nothing.
void logAudioUnitBypassed(const std::string& componentId, const AudioFxPlan::Effect& entry);
std::shared_ptr<AudioUnitInstance> sharedAudioUnit(const std::string& entryKey, const std::string& componentId,
                                                    const std::string& state, std::string& error);
std::shared_ptr<AudioUnitInstance> instantiateAudioUnit(const std::string& componentId, double sampleRate,
                                                        const std::string& state, std::string& error);
std::shared_ptr<AudioUnitInstance> liveAudioUnitOf(const std::string& entryKey);
AudioUnitStatus audioUnitStatus(const std::string& componentId);

}  // namespace quor
