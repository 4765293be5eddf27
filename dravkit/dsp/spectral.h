#pragma once
// The small signal-processing kit under the time-stretch, the transient
// detector and the beat tracker: a real FFT of one size, analysis windows,
// short-time analysis, overlap-add synthesis with window normalisation and a
// Kaiser-windowed sinc resampler. Single-precision samples, double-precision
// bookkeeping, whole arrays in memory, no shared state: each object belongs
// to one thread at a time.

#include <cstdint>
#include <vector>

#include "dravkit/audio_buffer.h"

namespace dravkit {

// A real FFT of one size n: 2^k × 1, 3, 5 or 15 with k >= 4. The forward
// transform is unscaled; the inverse is scaled by 1 / n, so that inverse
// after forward gives the input back.
class Fft {
public:
    // Throws std::invalid_argument for a size the rule refuses.
    explicit Fft(int n);
    ~Fft();
    Fft(Fft&& other) noexcept;
    Fft& operator=(Fft&& other) noexcept;
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    static bool isSupportedSize(int n);
    int size() const { return n_; }

    // n samples in; n / 2 + 1 bins out (the imaginary parts of bin 0 and
    // bin n / 2 exactly 0).
    void forward(const float* input, float* re, float* im);
    // n / 2 + 1 bins in (the imaginary parts of bins 0 and n / 2 read as 0);
    // n samples out.
    void inverse(const float* re, const float* im, float* output);

private:
    void release();
    int n_ = 0;
    void* forwardPlan_ = nullptr;
    void* inversePlan_ = nullptr;
    std::vector<float> spectrum_;  // n / 2 + 1 interleaved complex values
};

enum class WindowKind : int { Rectangular = 0, Hann = 1, Hamming = 2, Blackman = 3, BlackmanHarris = 4 };

// A window of that kind; periodic windows divide by the length, symmetric
// ones by the length - 1. Length <= 0 gives none, length 1 gives [1].
std::vector<float> makeWindow(WindowKind kind, int length, bool periodic);

// Windowed frames of one size and their spectra.
class Stft {
public:
    // The FFT's size texts come first; then "Stft: hop must be > 0".
    Stft(int frameSize, int hop, WindowKind kind);

    int size() const { return n_; }
    int hop() const { return hop_; }
    const std::vector<float>& window() const { return window_; }

    // The frame from `start` (which may lie before 0 or past the end:
    // missing samples read as 0), windowed and transformed into n / 2 + 1
    // bins.
    void analyze(const float* signal, int64_t length, int64_t start, float* re, float* im);

private:
    int n_ = 0;
    int hop_ = 0;
    Fft fft_;
    std::vector<float> window_;
    std::vector<float> frame_;
};

// Spectra turned back into sound, windowed again and added into one output;
// the output is divided by the sum of the squared windows that reached it.
class OverlapAdd {
public:
    OverlapAdd(int frameSize, WindowKind kind);

    // Output samples [base, base + length), all zero.
    void begin(int64_t base, int64_t length);
    // One frame whose first sample is at `start`; samples outside the
    // output are dropped.
    void add(const float* re, const float* im, int64_t start);
    // The sum over the window-square sum, floored at 1 % of its largest
    // value; zeros when no frame reached the output.
    std::vector<float> finish() const;

private:
    int n_ = 0;
    Fft fft_;
    std::vector<float> window_;
    std::vector<float> time_;
    int64_t base_ = 0;
    std::vector<double> sum_;
    std::vector<double> windowSquare_;
};

// Modified Bessel function of the first kind, order 0.
double besselI0(double y);

// A Kaiser-windowed sinc, tabulated at `steps` points per zero crossing.
struct SincTable {
    SincTable(int zeroCrossings, double beta, int steps);
    int zeroCrossings = 2;
    int steps = 16;
    std::vector<float> values;  // zeroCrossings × steps + 2; the last stays 0
};

// `count` output samples at input positions step × t + start; the kernel is
// widened by 1 / cutoff (cutoff clamped to [0.001, 1]) and normalised by the
// sum of its weights, positions outside the input counting as zeros.
std::vector<float> resampleChannel(const SincTable& table, const float* input, int64_t length, double step,
                                   int64_t count, double start, double cutoff);

// Every channel resampled to `frames` frames; the rate stays, so pitch
// follows the change of length.
AudioBuffer resampleToLength(const AudioBuffer& buffer, int64_t frames, const SincTable& table);

}  // namespace dravkit
