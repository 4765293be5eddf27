#pragma once
// The play program: an immutable description of how a sequence sounds
// (clips, track buses, nested-timeline stages, curves, master gains), built
// on the UI thread and then read by any number of renderers at once. A
// change builds a new program; nothing edits one after it is handed over.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dravkit/audio_buffer.h"
#include "dravkit/sequence/records.h"
#include "quor/anim/audio_fx_plan.h"

namespace quor {

class SoundFile;
class FxRuntime;

namespace Mixer {

// Points (program seconds, value) sorted by time: held at both ends, linear
// between. Volume curves are in dB, pan curves from -1 to 1.
struct Curve {
    std::vector<std::pair<double, double>> points;

    bool empty() const { return points.empty(); }
    // 0 for an empty curve: callers use the static value then.
    double valueAt(double t) const;
};

// An effect chain of the master, a track or a clip, as the effect runtime
// runs it: the key names its owner, each entry's key is the chain's key, ":"
// and the entry's id, and entries switched off are left out.
using ChainEntry = AudioFxPlan::Effect;
using ParamTrack = AudioFxPlan::Slot;
struct Chain {
    std::string key;
    std::vector<ChainEntry> entries;
    std::int32_t latency = 0;  // samples at 48000: its built-in entries' sum
};

struct Stage {
    double windowStart = 0, windowEnd = 0;
    double fadeIn = 0, fadeOut = 0;
    bool crossfadeIn = false, crossfadeOut = false;
    double crossfadeInStart = 0, crossfadeInEnd = 0, crossfadeOutStart = 0, crossfadeOutEnd = 0;
    Curve volume, pan;
};

struct Clip {
    std::shared_ptr<const dravkit::AudioBuffer> stretched;
    std::shared_ptr<const SoundFile> samples;
    double start = 0, length = 0;
    double sourceIn = 0;
    double speed = 1;
    bool reverse = false;
    float leftGain = 1, rightGain = 1;
    double fadeIn = 0, fadeOut = 0;
    bool crossfadeIn = false, crossfadeOut = false;
    double crossfadeInStart = 0, crossfadeInEnd = 0, crossfadeOutStart = 0, crossfadeOutEnd = 0;
    Curve volume, pan;
    std::int32_t track = 0;
    std::int32_t chain = -1;
    std::vector<Stage> stages;  // outermost first
};

struct Bus {
    float leftGain = 1, rightGain = 1;
    Curve volume, pan;
    double volumeDb = 0, panValue = 0;
    std::int32_t chain = -1;
    std::uint64_t firstClip = 0, endClip = 0;  // this track's run in the clip list
};

struct Program {
    std::vector<Clip> clips;  // runs of one track each, in track order
    std::vector<Bus> buses;   // one per track
    float masterLeftGain = 1, masterRightGain = 1;
    Curve masterVolume, masterPan;
    double masterVolumeDb = 0, masterPanValue = 0;
    double length = 0;  // seconds
    std::vector<Chain> chains;
    std::int32_t masterChain = -1;
    std::shared_ptr<FxRuntime> runtime;

    // Points every bus at the run of clips whose track it is.
    void indexTracks();
};

struct Level {
    Curve volume, pan;
    double volumeDb = 0, panValue = 0;
};

// Balance law: the centre keeps both sides at full level; a pan to one side
// lowers only the other side. Pan is clamped to [-1, 1].
std::pair<float, float> balance(double volumeDb, double pan);
Curve curveOfKeys(const std::vector<dravkit::sequence::Keyframe>& keys, double framesPerSecond, double offset);
// The sum of two dB curves at the union of their times.
Curve sumCurves(const Curve& a, const Curve& b);
// "volumeDb" and "pan" keys of a keyframe map beside the static values.
Level levelOf(const dravkit::sequence::KeyframeMap& keys, double framesPerSecond, double volumeDb, double pan);

// A clip's gain at program time t from its span, fades, crossfades, volume
// curve and stages (0 outside them), and its left and right balance factors.
double envelopeAt(const Clip& clip, double t);
std::pair<double, double> balanceAt(const Clip& clip, double t);

}  // namespace Mixer

}  // namespace quor
