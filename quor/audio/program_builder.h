#pragma once
// Builds the play program of a sequence: which clips sound (mute, solo, the
// sound switch, the master's mute, music left out of a no-music copy), where
// each plays with its transition handles, decoded or pitch-kept stretched
// sound, keyframes as curves, timelines played as clips and clip groups as
// stages and gains, effect chains, and the peaks normalize needs. It only
// looks up what is ready and asks for the rest, except for an export, which
// waits for what it needs.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dravkit/sequence/records.h"
#include "quor/audio/play_program.h"
#include "quor/audio/stretcher.h"

namespace quor {

struct CutTransition;

// One clip that found a place in the program, before its sound is looked up.
struct SoundingSource {
    std::string path;
    double start = 0, length = 0;  // program seconds
    double sourceIn = 0;           // source seconds
    double speed = 1;
    bool reverse = false;
};

// Measured peaks in dBFS by (end frame, first frame, source identity); kept
// across builds so that a range is measured once.
using PeakMap = std::map<std::tuple<std::int64_t, std::int64_t, std::string>, double>;

namespace Mixer {

// What a clip inherits from the timelines and tracks around it.
struct Context {
    double offset = 0;
    float leftGain = 1, rightGain = 1;
    std::vector<Stage> stages;
    std::int32_t depth = 0;
    std::string key;
};

}  // namespace Mixer

struct ProgramBuilder {
    static constexpr int kMaxDepth = 8;

    // What the builder reads through; empty slots find nothing.
    std::function<const dravkit::sequence::Sequence*(const std::string& id)> timelineOf;
    std::function<std::map<std::string, std::vector<CutTransition>>(const dravkit::sequence::Sequence&)> transitionsOf;
    std::function<std::string(const dravkit::sequence::Item&)> pathOf;  // the clip's file, resolved
    std::function<bool(const dravkit::sequence::Item&)> isPlainSound;
    std::function<std::shared_ptr<const SoundFile>(const std::string& path, bool start)> findSound;
    // The whole decoded sound of a source for stretching (waited for in the
    // export mode), or null.
    std::function<Stretcher::Source(const std::string& path, bool wait)> decodedSound;
    std::function<bool(const SoundFile&, std::int64_t first, std::int64_t end, bool wait, float& peak)> peakOf;
    Stretcher* stretcher = nullptr;
    PeakMap* peaks = nullptr;
    const FxRuntime* previousRuntime = nullptr;  // lends its processors to the new program
    std::string chainPrefix = "d1/";
    bool hold = false;
    bool exportMode = false;
    bool noMusic = false;

    // The outcome of the last build.
    std::vector<SoundingSource> sounding;
    std::vector<Stretcher::Key> stretchKeys;
    std::string summary;

    // The program of a sequence, with its summary line (and, in the no-music
    // mode, the line of clips left out) logged under "audio".
    std::shared_ptr<Mixer::Program> build(const dravkit::sequence::Sequence& sequence);

private:
    struct Counts {
        int effects = 0, staged = 0, decoding = 0, crossfades = 0, volumeKeyed = 0, animatedOutputs = 0,
            groupAnimated = 0, retimed = 0, stretched = 0, beingStretched = 0, resampled = 0, leftOut = 0;
    };
    void addTrackItems(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::Track& track,
                       const std::vector<CutTransition>* transitions, std::int32_t index, const Mixer::Context& context);
    void addClip(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::Item& item,
                 const std::vector<CutTransition>* transitions, std::int32_t index, const Mixer::Context& context);
    void addTimeline(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::Item& item,
                     const std::vector<CutTransition>* transitions, std::int32_t index, const Mixer::Context& context);
    std::int32_t addChain(const dravkit::sequence::Json& effects, const std::string& key,
                          const std::function<double(double)>& timeOf);
    bool normalize(const dravkit::sequence::Item& item, Mixer::Clip& clip, const Stretcher::Key* stretchKey);

    Mixer::Program* program_ = nullptr;
    Counts counts_;
};

}  // namespace quor
