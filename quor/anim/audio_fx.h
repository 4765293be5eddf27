#pragma once
// Audio effect chains as the application reads and edits them. A chain is a
// JSON array of entries {"fx" or "au", "id", "params", "keys", "preset",
// "state", "name", "maker"} held by a clip part, a track, a group or the
// master; anything else counts as an empty chain. The built-in effects are
// the engine's catalogue; other descriptors may be registered beside it.
//
// Every edit works on the chain in place and answers whether it changed
// something; callers edit a copy and commit it as one undo step. Malformed
// members are skipped, never repaired behind the caller's back.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dravkit/audiofx/audiofx.h"
#include "dravkit/sequence/json.h"
#include "dravkit/sequence/records.h"

namespace quor {

using AudioFxSpec = dravkit::audiofx::EffectSpec;
using AudioFxParamSpec = dravkit::audiofx::ParamSpec;
using AudioFxKey = dravkit::sequence::Keyframe;

// Adds an effect beside the built-in catalogue; false when its id is empty or
// taken (the catalogue's ids are taken). Descriptors stay for the process.
bool registerAudioFx(AudioFxSpec desc);
// The catalogue's effect of that id, else a registered one; null when none.
const AudioFxSpec* findAudioFx(const std::string& id);

using dravkit::sequence::Json;
using dravkit::sequence::Keyframe;

// The entry's "id" when a non-empty string, else "u" and its index from 1.
std::string audioFxIdOf(const Json& entry, size_t index);
// The first entry whose audioFxIdOf is the id; null when none or not a chain.
const Json* audioFxById(const Json& chain, const std::string& id);
Json* audioFxById(Json& chain, const std::string& id);
bool audioFxEnabled(const Json& entry);
bool isAudioUnitFx(const Json& entry);
std::string audioUnitIdOf(const Json& entry);
std::string audioFxStateOf(const Json& entry);
const AudioFxSpec* audioFxSpecOf(const Json& entry);
std::string audioFxTitle(const Json& entry);
// One line for a log or a status text; "none" for an empty chain.
std::string audioFxSummary(const Json& chain);

// A parameter's keys sorted by frame, one per frame (of two on one frame the
// smaller value); pairs that are not two finite numbers, or whose frame lies
// beyond ±2^53, are skipped.
std::vector<Keyframe> audioFxKeys(const Json& entry, const std::string& key);
size_t audioFxKeyCount(const Json& entry, const std::string& key);
bool audioFxHasKeyAt(const Json& entry, const std::string& key, int64_t frame);
// An empty list takes the parameter's keys away, and "keys" with its last one.
void writeAudioFxKeys(Json& entry, const std::string& key, const std::vector<Keyframe>& keys);

bool audioFxParamAnimated(const Json& entry, const std::string& key);
double audioFxFixedValue(const Json& entry, const std::string& key, double fallback);
// The value at a time in owner-local frames: keys interpolated in straight
// lines, else the fixed value; 0 for a parameter the entry does not have.
double audioFxParamAt(const Json& entry, const std::string& key, double position);
// Clamped, a toggle made 0 or 1, rounded to one place more than it shows.
double quantizeAudioFxValue(const AudioFxParamSpec& desc, double value);

std::string newAudioFxId(const Json& chain);
// The new entry's id; empty (chain untouched) for an unknown effect.
std::string addAudioFx(Json& chain, const std::string& effectId, const std::string& presetKey = {});
void addAudioUnitFx(Json& chain, const std::string& componentId, const std::string& name, const std::string& maker);
// Removal and moving match the stored "id" only. A chain left empty becomes
// null, so that the owner writes no "audioEffects".
bool removeAudioFx(Json& chain, const std::string& id);
bool moveAudioFx(Json& chain, const std::string& id, int offset);
bool setAudioFxEnabled(Json& chain, const std::string& id, bool on);
bool setAudioFxState(Json& chain, const std::string& id, const std::string& state);
bool applyAudioFxPreset(Json& chain, const std::string& id, const std::string& presetKey);
bool setAudioFxParams(Json& chain, const std::string& id, const std::map<std::string, double>& values);
// Gives "params" every missing default; returns it.
Json& fillAudioFxDefaults(Json& entry, const AudioFxSpec& desc);

bool setAudioFxFixedValue(Json& chain, const std::string& id, const std::string& key, double value);
bool setAudioFxParam(Json& chain, const std::string& id, const std::string& key, int64_t frame, double value);
bool animateAudioFxParam(Json& chain, const std::string& id, const std::string& key, int64_t frame);
bool removeAudioFxKey(Json& chain, const std::string& id, const std::string& key, int64_t frame);
// Turns an animated parameter back into a fixed one holding its value at frame.
bool stopAudioFxParam(Json& chain, const std::string& id, const std::string& key, int64_t frame);

}  // namespace quor
