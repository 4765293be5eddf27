#include "dravkit/dsp/spectral.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>

namespace dravkit {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// n = 2^k × m with m odd.
void splitSize(int n, int& k, int& m) {
    k = 0;
    m = n;
    while (m > 0 && m % 2 == 0) {
        m /= 2;
        ++k;
    }
}

void checkSize(int n) {
    if (n < 16 || n % 2 != 0)
        throw std::invalid_argument("Fft: size must be even and >= 16 (got " + std::to_string(n) + ")");
    if (!Fft::isSupportedSize(n))
        throw std::invalid_argument("Fft: size " + std::to_string(n) +
                                    " is not supported (2^k \xC3\x97 1, 3, 5 or 15, k \xE2\x89\xA5 4)");
}

}  // namespace

bool Fft::isSupportedSize(int n) {
    if (n < 16 || n % 2 != 0) return false;
    int k = 0, m = 0;
    splitSize(n, k, m);
    return k >= 4 && (m == 1 || m == 3 || m == 5 || m == 15);
}

Fft::Fft(int n) {
    checkSize(n);
    n_ = n;
    forwardPlan_ = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    inversePlan_ = kiss_fftr_alloc(n, 1, nullptr, nullptr);
    if (!forwardPlan_ || !inversePlan_) {
        release();
        throw std::bad_alloc();
    }
    spectrum_.assign(std::size_t(n / 2 + 1) * 2, 0.0f);
}

Fft::~Fft() { release(); }

Fft::Fft(Fft&& other) noexcept
    : n_(other.n_), forwardPlan_(other.forwardPlan_), inversePlan_(other.inversePlan_),
      spectrum_(std::move(other.spectrum_)) {
    other.forwardPlan_ = other.inversePlan_ = nullptr;
    other.n_ = 0;
}

Fft& Fft::operator=(Fft&& other) noexcept {
    if (this != &other) {
        release();
        n_ = other.n_;
        forwardPlan_ = other.forwardPlan_;
        inversePlan_ = other.inversePlan_;
        spectrum_ = std::move(other.spectrum_);
        other.forwardPlan_ = other.inversePlan_ = nullptr;
        other.n_ = 0;
    }
    return *this;
}

void Fft::release() {
    if (forwardPlan_) kiss_fftr_free(forwardPlan_);
    if (inversePlan_) kiss_fftr_free(inversePlan_);
    forwardPlan_ = inversePlan_ = nullptr;
}

void Fft::forward(const float* input, float* re, float* im) {
    auto* bins = reinterpret_cast<kiss_fft_cpx*>(spectrum_.data());
    kiss_fftr(static_cast<kiss_fftr_cfg>(forwardPlan_), input, bins);
    const int half = n_ / 2;
    for (int k = 0; k <= half; ++k) {
        re[k] = bins[k].r;
        im[k] = bins[k].i;
    }
    im[0] = 0.0f;
    im[half] = 0.0f;
}

void Fft::inverse(const float* re, const float* im, float* output) {
    auto* bins = reinterpret_cast<kiss_fft_cpx*>(spectrum_.data());
    const int half = n_ / 2;
    for (int k = 0; k <= half; ++k) {
        bins[k].r = re[k];
        bins[k].i = im[k];
    }
    bins[0].i = 0.0f;
    bins[half].i = 0.0f;
    kiss_fftri(static_cast<kiss_fftr_cfg>(inversePlan_), bins, output);
    const float scale = 1.0f / float(n_);
    for (int i = 0; i < n_; ++i) output[i] *= scale;
}

std::vector<float> makeWindow(WindowKind kind, int length, bool periodic) {
    if (length <= 0) return {};
    if (length == 1) return {1.0f};
    std::vector<float> w(static_cast<std::size_t>(length));
    const double d = periodic ? length : length - 1;
    for (int i = 0; i < length; ++i) {
        const double x = kTwoPi * i / d;
        double v = 1;
        switch (kind) {
            case WindowKind::Hann: v = 0.5 - 0.5 * std::cos(x); break;
            case WindowKind::Hamming: v = 0.54 - 0.46 * std::cos(x); break;
            case WindowKind::Blackman: v = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x); break;
            case WindowKind::BlackmanHarris:
                v = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
                break;
            default: v = 1; break;
        }
        w[std::size_t(i)] = float(v);
    }
    return w;
}

Stft::Stft(int frameSize, int hop, WindowKind kind)
    : n_(frameSize), hop_(hop), fft_(frameSize), window_(makeWindow(kind, frameSize, true)),
      frame_(std::size_t(frameSize), 0.0f) {
    if (hop <= 0) throw std::invalid_argument("Stft: hop must be > 0");
}

void Stft::analyze(const float* signal, int64_t length, int64_t start, float* re, float* im) {
    const int64_t n = n_;
    // The part of the frame that lies inside the signal.
    const int64_t from = std::clamp<int64_t>(-start, 0, n);
    const int64_t to = std::clamp<int64_t>(length - start, from, n);
    std::fill(frame_.begin(), frame_.begin() + from, 0.0f);
    for (int64_t i = from; i < to; ++i) frame_[std::size_t(i)] = signal[start + i] * window_[std::size_t(i)];
    std::fill(frame_.begin() + to, frame_.end(), 0.0f);
    fft_.forward(frame_.data(), re, im);
}

OverlapAdd::OverlapAdd(int frameSize, WindowKind kind)
    : n_(frameSize), fft_(frameSize), window_(makeWindow(kind, frameSize, true)), time_(static_cast<std::size_t>(frameSize)) {}

void OverlapAdd::begin(int64_t base, int64_t length) {
    base_ = base;
    const std::size_t count = std::size_t(std::max<int64_t>(length, 0));
    // Fresh vectors, so that a finished output's memory goes at once.
    std::vector<double>(count, 0.0).swap(sum_);
    std::vector<double>(count, 0.0).swap(windowSquare_);
}

void OverlapAdd::add(const float* re, const float* im, int64_t start) {
    fft_.inverse(re, im, time_.data());
    const int64_t length = int64_t(sum_.size());
    const int64_t offset = start - base_;
    const int64_t from = std::clamp<int64_t>(-offset, 0, n_);
    const int64_t to = std::clamp<int64_t>(length - offset, from, n_);
    for (int64_t i = from; i < to; ++i) {
        const double w = window_[std::size_t(i)];
        sum_[std::size_t(offset + i)] += double(time_[std::size_t(i)]) * w;
        windowSquare_[std::size_t(offset + i)] += w * w;
    }
}

std::vector<float> OverlapAdd::finish() const {
    std::vector<float> out(sum_.size(), 0.0f);
    double peak = 0;
    for (double v : windowSquare_) peak = std::max(peak, v);
    if (peak <= 0) return out;
    const double floor = 0.01 * peak;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = float(sum_[i] / std::max(windowSquare_[i], floor));
    return out;
}

double besselI0(double y) {
    const double x = y * y / 4;
    double term = 1, sum = 1;
    for (int m = 1; m <= 199; ++m) {
        term *= x / (double(m) * m);
        sum += term;
        if (term < 1e-14 * sum) break;
    }
    return sum;
}

SincTable::SincTable(int zeros, double beta, int stepsPer)
    : zeroCrossings(std::max(zeros, 2)), steps(std::max(stepsPer, 16)) {
    const int count = zeroCrossings * steps;
    values.assign(std::size_t(count) + 2, 0.0f);
    const double norm = besselI0(beta);
    for (int i = 0; i <= count; ++i) {
        const double f = double(i) / steps;
        const double s = i == 0 ? 1.0 : std::sin(std::numbers::pi * f) / (std::numbers::pi * f);
        const double r = std::max(0.0, 1 - (f / zeroCrossings) * (f / zeroCrossings));
        values[std::size_t(i)] = float(s * besselI0(beta * std::sqrt(r)) / norm);
    }
}

std::vector<float> resampleChannel(const SincTable& table, const float* input, int64_t length, double step,
                                   int64_t count, double start, double cutoff) {
    std::vector<float> out(std::size_t(std::max<int64_t>(count, 0)), 0.0f);
    if (length <= 0 || count <= 0) return out;
    const double c = std::clamp(cutoff, 0.001, 1.0);
    const double half = table.zeroCrossings / c;
    const int64_t last = int64_t(table.zeroCrossings) * table.steps;
    const double scale = table.steps * c;
    const float* v = table.values.data();
    for (int64_t t = 0; t < count; ++t) {
        const double pos = step * double(t) + start;
        const int64_t lo = int64_t(std::ceil(pos - half));
        const int64_t hi = int64_t(std::floor(pos + half));
        double weights = 0, acc = 0;
        for (int64_t k = lo; k <= hi; ++k) {
            const double x = scale * std::fabs(pos - double(k));
            const int64_t j = int64_t(x);
            if (j >= last) continue;
            const double w = v[j] + (x - double(j)) * (v[j + 1] - v[j]);
            weights += w;
            if (k >= 0 && k < length) acc += w * input[k];
        }
        out[std::size_t(t)] = weights > 1e-12 ? float(acc / weights) : 0.0f;
    }
    return out;
}

AudioBuffer resampleToLength(const AudioBuffer& buffer, int64_t frames, const SincTable& table) {
    AudioBuffer out(buffer.sampleRate, buffer.channels, frames);
    const int64_t inFrames = buffer.frames();
    if (inFrames < 1 || frames <= 0) return out;
    const double step = double(inFrames) / double(frames);
    const double cutoff = step > 1 ? 1 / step : 1;
    for (std::size_t c = 0; c < out.samples.size() && c < buffer.samples.size(); ++c)
        out.samples[c] = resampleChannel(table, buffer.samples[c].data(), int64_t(buffer.samples[c].size()), step,
                                         frames, 0, cutoff);
    return out;
}

}  // namespace dravkit
