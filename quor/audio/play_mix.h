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
#include "quor/audio/sound_file.h"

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
    // The source's position in frames for a program time inside the clip.
    double sourceFrame(double t) const { return base_ + (t - start_) * slope_; }
    double slope() const { return slope_; }  // source frames per program second
    // Adds nothing and answers false outside the source; counts a frame of a
    // block not decoded yet as missed.
    bool sample(double x, float& left, float& right) {
        if (!(x > -1.0)) return false;           // also NaN
        const std::int64_t i = std::int64_t(x);  // towards zero
        if (i + 1 >= frames_) return false;
        const float frac = float(x - double(i));
        const float *l, *r;
        if (left_) {
            l = left_ + i;
            r = right_ + i;
        } else {
            const std::int64_t b = i >> kBlockShift;
            if (b != blockIndex_) {
                blockIndex_ = b;
                block_ = file_->block(b);
            }
            if (!block_) {
                ++missed_;
                return false;
            }
            // The block's guard frame makes i + 1 readable from the same block.
            l = block_ + (i & kBlockMask);
            r = l + rightOffset_;
        }
        left = l[0] + (l[1] - l[0]) * frac;
        right = r[0] + (r[1] - r[0]) * frac;
        return true;
    }
    std::uint64_t missed() const { return missed_; }
    // Frames first to last (and the one after) when they lie in the source
    // and in one block in memory: their left and right samples.
    bool span(std::int64_t first, std::int64_t last, const float*& left, const float*& right) {
        if (first < 0 || last + 1 >= frames_ || last < first) return false;
        if (left_) {
            left = left_ + first;
            right = right_ + first;
            return true;
        }
        const std::int64_t b = first >> kBlockShift;
        if (b != last >> kBlockShift) return false;
        if (b != blockIndex_) {
            blockIndex_ = b;
            block_ = file_->block(b);
        }
        if (!block_) return false;
        left = block_ + (first & kBlockMask);
        right = left + rightOffset_;
        return true;
    }

private:
    static constexpr int kBlockShift = 19;  // blocks of 2^19 frames
    static constexpr std::int64_t kBlockMask = (std::int64_t(1) << kBlockShift) - 1;

    double rate_ = 0, base_ = 0, start_ = 0, slope_ = 0;
    std::int64_t rightOffset_ = 0;
    std::int64_t frames_ = 0;
    const float* left_ = nullptr;
    const float* right_ = nullptr;
    const SoundFile* file_ = nullptr;
    std::int64_t blockIndex_ = -1;
    const float* block_ = nullptr;
    bool holdsMark_ = false;
    std::uint64_t missed_ = 0;
};

// Whether a block's times are evenly spaced and rising; renders find it once.
struct TimeGrid {
    bool even = false;
    double first = 0, step = 0;
};
TimeGrid timeGrid(const double* times, int count);

// Adds one clip with its fixed gains, envelope and balance.
void readClip(const Clip& clip, const double* times, int count, float* left, float* right);
void readClipOn(const Clip& clip, const double* times, int count, const TimeGrid& grid, float* left, float* right);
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
