#pragma once
// Audio effect chains as the animation code reads and edits them. A chain is
// a JSON array of entries {"fx" or "au", "id", "params", "keys", ...}; the
// built-in effects are described by descriptors that the audio effects
// subsystem registers here.

#include <string>
#include <vector>

#include "dravkit/sequence/json.h"
#include "dravkit/sequence/records.h"

namespace quor {

struct AudioFxParamSpec {
    std::string key;
    std::string label;
    double min = 0;
    double max = 1;
    double defaultValue = 0;
    std::string unit;
    int decimals = 0;
    bool toggle = false;
    bool keyable = true;
};

struct AudioFxPreset {
    std::string key;
    std::string name;
};

struct AudioFxSpec {
    std::string id;
    std::string name;
    std::vector<AudioFxParamSpec> params;
    std::vector<AudioFxPreset> presets;

    const AudioFxParamSpec* param(const std::string& key) const;
};

// Adds a built-in effect; false when its id is empty or taken. Descriptors
// stay in place for the life of the process.
bool registerAudioFx(AudioFxSpec desc);
const AudioFxSpec* findAudioFx(const std::string& id);

using dravkit::sequence::Json;
using dravkit::sequence::Keyframe;

// The entry of a chain whose "id" is the id; null when none or not a chain.
const Json* audioFxById(const Json& chain, const std::string& id);
Json* audioFxById(Json& chain, const std::string& id);
const AudioFxSpec* audioFxSpecOf(const Json& entry);
bool isAudioUnitFx(const Json& entry);
std::string audioFxTitle(const Json& entry);

// A parameter's keys, sorted by frame; malformed pairs are skipped.
std::vector<Keyframe> audioFxKeys(const Json& entry, const std::string& key);
// An empty list takes the parameter's keys away, and "keys" with its last one.
void writeAudioFxKeys(Json& entry, const std::string& key, const std::vector<Keyframe>& keys);

bool audioFxParamAnimated(const Json& entry, const std::string& key);
double audioFxParamAt(const Json& entry, const std::string& key, double position);
double quantizeAudioFxValue(const AudioFxParamSpec& desc, double value);

bool setAudioFxFixedValue(Json& chain, const std::string& id, const std::string& key, double value);
bool setAudioFxParam(Json& chain, const std::string& id, const std::string& key, int64_t frame, double value);
bool animateAudioFxParam(Json& chain, const std::string& id, const std::string& key, int64_t frame);
bool removeAudioFxKey(Json& chain, const std::string& id, const std::string& key, int64_t frame);
bool stopAudioFxParam(Json& chain, const std::string& id, const std::string& key, int64_t frame);

}  // namespace quor
