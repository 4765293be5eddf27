#pragma once
// The program mix: a play program rendered at a list of program times into
// left and right floats. The audio thread runs it for every device block,
// the export on its sound thread, and mixdown into a whole buffer. It reads
// decoded blocks without locks, hears a block not decoded yet as silence and
// counts it, and allocates nothing.

#include <cstdint>
#include <utility>

#include "dravkit/audio_buffer.h"
#include "quor/audio/peak_slots.h"
#include "quor/audio/play_program.h"

namespace quor::Mixer {

// A clip's envelope and balance at one time (0 outside its span or a
// stage's window).
inline float clipGainAt(const Clip& clip, double t) { return float(envelopeAt(clip, t)); }
inline std::pair<double, double> clipBalanceAt(const Clip& clip, double t) { return balanceAt(clip, t); }
// True when the clip or one of its stages has a pan curve.
bool clipPans(const Clip& clip);

// Reads one clip's source at a source position in seconds, interpolating
// between the two samples around it; keeps the block in hand between calls.
class ClipReader {
public:
    explicit ClipReader(const Clip& clip);
    ~ClipReader();
    ClipReader(const ClipReader&) = delete;
    ClipReader& operator=(const ClipReader&) = delete;

    bool hasSource() const { return rate_ > 0; }
    // The source's position in seconds for a program time inside the clip.
    double sourceSeconds(double t) const;
    // Adds nothing and answers false outside the source; counts a frame of a
    // block not decoded yet as missed.
    bool sample(double seconds, float& left, float& right);
    std::uint64_t missed() const { return missed_; }

private:
    const Clip& clip_;
    double rate_ = 0;
    std::int64_t frames_ = 0;
    const float* left_ = nullptr;
    const float* right_ = nullptr;
    const SoundFile* file_ = nullptr;
    std::int64_t blockIndex_ = -1;
    const float* block_ = nullptr;
    bool holdsMark_ = false;
    std::uint64_t missed_ = 0;
};

// Adds one clip with its fixed gains, envelope and balance.
void readClip(const Clip& clip, const double* times, int count, float* left, float* right);
// Adds a track's buffers into the output with the bus's gains; the largest
// absolute value added on each side.
std::pair<float, float> addTrack(const Bus& bus, const double* times, int count, const float* inLeft,
                                 const float* inRight, float* outLeft, float* outRight);
// The master's gains, volume and pan, in place.
void applyMaster(const Program& program, const double* times, int count, float* left, float* right);

// What a render through an effect runtime carries.
struct RenderContext {
    const Program* program = nullptr;
    FxRuntime* runtime = nullptr;
    PeakSlots* meters = nullptr;

    void render(const double* times, int count, float* outLeft, float* outRight);
    void renderTrackClips(const Bus& bus, const double* times, int count, float* left, float* right);
};

// Adds the program's sound at the times into the outputs (cleared by the
// caller). Scratch and outputs hold count floats. The effect path runs only
// when the runtime was made for this program's chains; otherwise every chain
// is left out and the gains still apply.
void renderProgram(const Program& program, const double* times, int count, float* outLeft, float* outRight,
                   float* scratchLeft, float* scratchRight, FxRuntime* runtime, PeakSlots* meters);

// The program's sound from a start time as a two-channel buffer; the sound
// store's blocks under each piece are pinned and waited for.
dravkit::AudioBuffer mixdown(const Program& program, double start, std::int64_t frames, double sampleRate,
                             FxRuntime* runtime);

}  // namespace quor::Mixer
