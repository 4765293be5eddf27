#pragma once
// The audio-effect state of one consumer of a play program (the playback,
// the scrub player, an export): a processor per chain entry and a clock per
// chain, with scratch rows of 4096 frames made up front so that rendering
// allocates nothing. Processors and clocks of chains that did not change are
// taken over from the runtime it replaces, so an edit during playback keeps
// the effects' state. One thread renders through a runtime at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravkit/audiofx/audiofx.h"
#include "quor/audio/play_mix.h"

namespace quor {

// Stands in for an effect that cannot run here: the sound passes unchanged.
class PassThrough final : public dravkit::audiofx::Processor {
public:
    int kind() const override { return dravkit::audiofx::gain; }
    void reset() override {}
    void process(float*, float*, int, const float* const*) override {}
};

class FxRuntime {
public:
    static constexpr int kRowFrames = 4096;

    struct Clock {
        double lastTime = 0;  // latency-shifted time of the last frame rendered
        double step = 0;      // seconds per frame of that render
        bool running = false;
    };
    struct ChainInstance {
        std::vector<std::string> entryKeys;
        std::vector<std::shared_ptr<dravkit::audiofx::Processor>> processors;
        std::shared_ptr<Clock> clock;
        std::vector<std::uint64_t> entryNanoseconds;  // while timed
        std::uint64_t framesProcessed = 0;
    };
    struct Row {
        std::vector<double> times;
        std::vector<float> left, right;
        Mixer::TimeGrid grid;  // of the times last written
    };
    enum RowIndex { masterRow = 0, trackRow = 1, clipRow = 2 };

    // A runtime for the program's chains; previous (or null) lends its
    // processors and clocks where they still fit. With sharedInstances the
    // Audio Unit host's shared instances are asked for (none here) and no
    // bypass line is logged.
    static std::shared_ptr<FxRuntime> instantiate(const Mixer::Program& program, double sampleRate,
                                                  const FxRuntime* previous, bool sharedInstances);

    void renderMasterChain(Mixer::RenderContext& context, const double* times, int count);
    void renderTrackChain(Mixer::RenderContext& context, const Mixer::Bus& bus, const double* times, int count);
    void renderClipChain(Mixer::RenderContext& context, const Mixer::Clip& clip, const double* times, int count);
    // Adds every track into the output on the effect path.
    void renderTracks(Mixer::RenderContext& context, const double* times, int count, float* outLeft,
                      float* outRight);
    void runChain(ChainInstance& instance, const Mixer::Chain& chain, const double* times, int count, float* left,
                  float* right);

    double sampleRate = 48000;
    bool timed = false;
    std::vector<ChainInstance> chains;
    std::vector<std::string> chainKeys;  // of the program it was made for, parallel to chains
    Row rows[3];
    std::vector<float> paramBlocks;  // parameterCount blocks of kRowFrames
    std::vector<const float*> paramPointers;
    int parameterCount = 0;

    // The grid of a render's times, or of a row's: found once, not per track.
    Mixer::TimeGrid gridOf(const double* times, int count) const;
    const double* baseTimes = nullptr;
    Mixer::TimeGrid baseGrid;

private:
    template <class Source>
    void renderLevel(RowIndex row, const Mixer::Chain& chain, ChainInstance& instance, const double* times,
                     int count, const Source& source);
};

// True when a render through the runtime fits the program's chains.
bool runsEffects(const Mixer::Program& program, const FxRuntime* runtime);

// A clip's sound at the times without any gain: what its chain is fed.
void readClipRaw(const Mixer::Clip& clip, const double* times, int count, float* left, float* right);

}  // namespace quor
