#include "dravkit/ui/waveform.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "dravkit/sys/shims.h"

namespace dravkit::ui {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// The minimum and maximum of 64 samples.
inline void fold64(const float* p, float* min, float* max) {
#if defined(__SSE__)
    __m128 lo = _mm_loadu_ps(p), hi = lo;
    for (int i = 4; i < 64; i += 4) {
        const __m128 v = _mm_loadu_ps(p + i);
        lo = _mm_min_ps(lo, v);
        hi = _mm_max_ps(hi, v);
    }
    lo = _mm_min_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
    hi = _mm_max_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
    lo = _mm_min_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 3, 0, 1)));
    hi = _mm_max_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(2, 3, 0, 1)));
    *min = _mm_cvtss_f32(lo);
    *max = _mm_cvtss_f32(hi);
#else
    *min = FLT_MAX, *max = -FLT_MAX;
    minMaxOf(p, 0, 64, min, max);
#endif
}

// One level-0 entry per 64 samples of [0, count); the last may be shorter.
// Appended one by one: the tables are written once, never zero-filled first.
void appendBlocks(const float* data, int64_t count, std::vector<float>& minima, std::vector<float>& maxima) {
    int64_t i = 0;
    float lo, hi;
    for (; i + 64 <= count; i += 64) {
        fold64(data + i, &lo, &hi);
        minima.push_back(lo);
        maxima.push_back(hi);
    }
    if (i < count) {
        lo = FLT_MAX, hi = -FLT_MAX;
        minMaxOf(data, i, count, &lo, &hi);
        minima.push_back(lo);
        maxima.push_back(hi);
    }
}

void foldEntries(const PeakLevel& level, int64_t from, int64_t to, float* min, float* max) {
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, int64_t(level.minima.size()));
    for (int64_t i = from; i < to; ++i) {
        *min = std::min(*min, level.minima[size_t(i)]);
        *max = std::max(*max, level.maxima[size_t(i)]);
    }
}

// Folds [start, end) from level L down, raw samples only at the ragged ends.
void foldRange(const std::vector<PeakLevel>& levels, const WaveformSamples& samples, int channel, int level,
               int64_t start, int64_t end, float* min, float* max, bool* complete) {
    while (start < end) {
        if (level < 0) {
            if (!samples.minMax(channel, start, end, min, max)) {
                if (!levels.empty()) foldEntries(levels[0], start / 64, (end - 1) / 64 + 1, min, max);
                *complete = false;
            }
            return;
        }
        const PeakLevel& l = levels[size_t(level)];
        const int64_t s = l.samplesPerEntry;
        const int64_t e = ceilDiv(start, s), k = end / s;
        if (e < k) {
            foldEntries(l, e, k, min, max);
            foldRange(levels, samples, channel, level - 1, start, e * s, min, max, complete);
            start = k * s;
        }
        --level;
    }
}

// The range's exact extremes, or 0 and 0 when nothing was folded.
void rangeExtremes(const std::vector<PeakLevel>* levels, const WaveformSamples& samples, int channel, int64_t start,
                   int64_t end, float* min, float* max, bool* complete) {
    *min = FLT_MAX;
    *max = -FLT_MAX;
    *complete = true;
    if (levels && start < end) {
        int level = -1;
        for (size_t i = 0; i < levels->size(); ++i)
            if ((*levels)[i].samplesPerEntry <= end - start) level = int(i);
        foldRange(*levels, samples, channel, level, start, end, min, max, complete);
    }
    if (*min > *max) *min = *max = 0;
}

}  // namespace

// --- samples ----------------------------------------------------------------------------

int64_t BufferSamples::length() const { return buffer_.frames(); }
int BufferSamples::channels() const { return int(buffer_.samples.size()); }
double BufferSamples::sampleRate() const { return buffer_.sampleRate; }

bool BufferSamples::minMax(int channel, int64_t start, int64_t end, float* min, float* max) const {
    if (channel < 0 || channel >= channels()) return true;
    const std::vector<float>& data = buffer_.samples[size_t(channel)];
    end = std::min<int64_t>(end, int64_t(data.size()));
    if (start < end) minMaxOf(data.data(), start, end, min, max);
    return true;
}

void minMaxOf(const float* data, int64_t start, int64_t end, float* min, float* max) {
    float lo = *min, hi = *max;
    int64_t i = start;
#if defined(__SSE__)
    if (end - start >= 16) {
        __m128 lo0 = _mm_set1_ps(lo), lo1 = lo0, hi0 = _mm_set1_ps(hi), hi1 = hi0;
        for (; i + 16 <= end; i += 16) {
            const __m128 a = _mm_loadu_ps(data + i), b = _mm_loadu_ps(data + i + 4);
            const __m128 c = _mm_loadu_ps(data + i + 8), d = _mm_loadu_ps(data + i + 12);
            lo0 = _mm_min_ps(lo0, _mm_min_ps(a, b));
            lo1 = _mm_min_ps(lo1, _mm_min_ps(c, d));
            hi0 = _mm_max_ps(hi0, _mm_max_ps(a, b));
            hi1 = _mm_max_ps(hi1, _mm_max_ps(c, d));
        }
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, _mm_min_ps(lo0, lo1));
        _mm_store_ps(h, _mm_max_ps(hi0, hi1));
        lo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
        hi = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
    }
#endif
    for (; i < end; ++i) {
        lo = std::min(lo, data[i]);
        hi = std::max(hi, data[i]);
    }
    *min = lo;
    *max = hi;
}

// --- pyramids ------------------------------------------------------------------------------

void buildPeakLevels(std::vector<PeakLevel>& levels) {
    while (!levels.empty() && levels.back().minima.size() > 8) {
        const PeakLevel& below = levels.back();
        PeakLevel next;
        next.samplesPerEntry = below.samplesPerEntry * 8;
        const size_t n = below.minima.size(), entries = (n + 7) / 8;
        next.minima.resize(entries);
        next.maxima.resize(entries);
        for (size_t e = 0; e < entries; ++e) {
            float lo = FLT_MAX, hi = -FLT_MAX;
            for (size_t i = e * 8; i < std::min(n, e * 8 + 8); ++i) {
                lo = std::min(lo, below.minima[i]);
                hi = std::max(hi, below.maxima[i]);
            }
            next.minima[e] = lo;
            next.maxima[e] = hi;
        }
        levels.push_back(std::move(next));
    }
}

Peaks peaksOf(const AudioBuffer& buffer) {
    const auto t0 = Clock::now();
    Peaks peaks;
    const int64_t length = buffer.frames();
    peaks.channels.resize(buffer.samples.size());
    if (length > 0) {
        for (size_t c = 0; c < buffer.samples.size(); ++c) {
            const std::vector<float>& data = buffer.samples[c];
            PeakLevel level0;
            const int64_t entries = ceilDiv(length, 64);
            level0.minima.reserve(size_t(entries));
            level0.maxima.reserve(size_t(entries));
            // A channel shorter than the first gives silence where it has none.
            appendBlocks(data.data(), std::min<int64_t>(length, int64_t(data.size())), level0.minima, level0.maxima);
            level0.minima.resize(size_t(entries), 0);
            level0.maxima.resize(size_t(entries), 0);
            peaks.channels[c].push_back(std::move(level0));
            buildPeakLevels(peaks.channels[c]);
        }
    }
    peaks.seconds = secondsSince(t0);
    return peaks;
}

PeakBuilder::PeakBuilder(int channels, int64_t expectedLength)
    : channels_(std::max(channels, 0)), minima_(size_t(channels_)), maxima_(size_t(channels_)),
      blockMin_(size_t(channels_)), blockMax_(size_t(channels_)) {
    if (expectedLength > 0)
        for (int c = 0; c < channels_; ++c) {
            minima_[size_t(c)].reserve(size_t(expectedLength / 64 + 1));
            maxima_[size_t(c)].reserve(size_t(expectedLength / 64 + 1));
        }
}

double PeakBuilder::add(const float* const* channels, int64_t count) {
    const auto t0 = Clock::now();
    if (!mapped_) {
        // The reserved tables mapped in one call each, by the thread that
        // fills them, not a fault a page as entries arrive.
        mapped_ = true;
        for (int ch = 0; ch < channels_; ++ch)
            for (std::vector<float>* table : {&minima_[size_t(ch)], &maxima_[size_t(ch)]})
                populatePages(table->data(), table->capacity() * sizeof(float));
    }
    int64_t offset = 0;
    while (offset < count) {
        const int64_t left = count - offset;
        if (blockCount_ > 0 || left < 64) {
            const int64_t c = std::min<int64_t>(left, 64 - blockCount_);
            for (int ch = 0; ch < channels_; ++ch) {
                if (blockCount_ == 0) {
                    blockMin_[size_t(ch)] = FLT_MAX;
                    blockMax_[size_t(ch)] = -FLT_MAX;
                }
                minMaxOf(channels[ch] + offset, 0, c, &blockMin_[size_t(ch)], &blockMax_[size_t(ch)]);
            }
            blockCount_ += int(c);
            offset += c;
            if (blockCount_ == 64) {
                for (int ch = 0; ch < channels_; ++ch) {
                    minima_[size_t(ch)].push_back(blockMin_[size_t(ch)]);
                    maxima_[size_t(ch)].push_back(blockMax_[size_t(ch)]);
                }
                blockCount_ = 0;
            }
        } else {
            const int64_t whole = left / 64 * 64;
            for (int ch = 0; ch < channels_; ++ch)
                appendBlocks(channels[ch] + offset, whole, minima_[size_t(ch)], maxima_[size_t(ch)]);
            offset += whole;
        }
    }
    seconds_ += secondsSince(t0);
    return seconds_;
}

void PeakBuilder::finish(Peaks& peaks) {
    const auto t0 = Clock::now();
    if (blockCount_ > 0) {
        for (int ch = 0; ch < channels_; ++ch) {
            minima_[size_t(ch)].push_back(blockMin_[size_t(ch)]);
            maxima_[size_t(ch)].push_back(blockMax_[size_t(ch)]);
        }
        blockCount_ = 0;
    }
    if (channels_ > 0 && !minima_[0].empty()) {
        peaks.channels.assign(size_t(channels_), {});
        for (int ch = 0; ch < channels_; ++ch) {
            PeakLevel level0;
            level0.minima = std::move(minima_[size_t(ch)]);
            level0.maxima = std::move(maxima_[size_t(ch)]);
            level0.minima.shrink_to_fit();
            level0.maxima.shrink_to_fit();
            peaks.channels[size_t(ch)].push_back(std::move(level0));
            buildPeakLevels(peaks.channels[size_t(ch)]);
        }
    }
    seconds_ += secondsSince(t0);
    peaks.seconds = seconds_;
}

void peakRange(const Peaks& peaks, const WaveformSamples& samples, int channel, int64_t start, int64_t end,
               float* min, float* max, bool* complete) {
    bool whole = true;
    const int64_t length = samples.length();
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, 0, length);
    const bool valid = channel >= 0 && size_t(channel) < peaks.channels.size();
    rangeExtremes(valid ? &peaks.channels[size_t(channel)] : nullptr, samples, channel, start, end, min, max, &whole);
    if (complete) *complete = whole;
}

int64_t peaksBytes(const Peaks& peaks) {
    int64_t n = 0;
    for (const auto& levels : peaks.channels)
        for (const PeakLevel& l : levels) n += int64_t(l.minima.size() + l.maxima.size());
    return 4 * n;
}

// --- column cache ------------------------------------------------------------------------------

void WaveColumns::update(const WaveformSamples& samples, const Peaks& peaks, uint64_t newKey, double spc,
                         int64_t wantFirst, int64_t wantEnd) {
    if (!(spc > 0)) return;
    const int64_t length = samples.length();
    const int64_t total = int64_t(std::ceil(double(length) / spc));
    wantFirst = std::clamp<int64_t>(wantFirst, 0, total);
    wantEnd = std::clamp<int64_t>(wantEnd, wantFirst, total);
    if (generation > 0 && key == newKey && samplesPerColumn == spc && first <= wantFirst && wantEnd <= end) return;
    const int64_t width = wantEnd - wantFirst;
    key = newKey;
    samplesPerColumn = spc;
    first = std::max<int64_t>(wantFirst - width, 0);
    end = std::min<int64_t>(wantEnd + width, total);
    lanes = std::min(samples.channels(), 2);
    const int64_t columns = end - first;
    minima.assign(size_t(std::max(lanes, 0) * columns), 0.f);
    maxima.assign(minima.size(), 0.f);
    for (int lane = 0; lane < lanes; ++lane) {
        const bool hasPeaks = size_t(lane) < peaks.channels.size() && !peaks.channels[size_t(lane)].empty();
        if (!hasPeaks) continue;
        const auto& levels = peaks.channels[size_t(lane)];
        for (int64_t j = first; j < end; ++j) {
            const int64_t a = std::max<int64_t>(int64_t(std::floor(double(j) * spc)), 0);
            const int64_t b = std::min<int64_t>(
                std::max(int64_t(std::floor(double(j) * spc)), int64_t(std::floor(double(j + 1) * spc))) + 1, length);
            float lo = 0, hi = 0;
            bool whole = true;
            rangeExtremes(&levels, samples, lane, a, b, &lo, &hi, &whole);
            const size_t at = size_t(lane * columns + (j - first));
            minima[at] = lo;
            maxima[at] = hi;
        }
    }
    ++generation;
}

void WaveColumns::updateFromBuffer(const AudioBuffer& buffer, const Peaks& peaks, uint64_t newKey, double spc,
                                   int64_t wantFirst, int64_t wantEnd) {
    update(BufferSamples(buffer), peaks, newKey, spc, wantFirst, wantEnd);
}

float WaveColumns::minAt(int lane, int64_t column) const {
    if (lane < 0 || lane >= lanes || column < first || column >= end) return 0;
    return minima[size_t(lane * (end - first) + (column - first))];
}

float WaveColumns::maxAt(int lane, int64_t column) const {
    if (lane < 0 || lane >= lanes || column < first || column >= end) return 0;
    return maxima[size_t(lane * (end - first) + (column - first))];
}

// --- drawing ------------------------------------------------------------------------------------

void drawWaveform(NVGcontext* vg, const WaveView& v, const WaveformSamples& samples, const Peaks& peaks, uint64_t key,
                  WaveColumns& cache, NVGcolor fill, NVGcolor line) {
    if (!vg || samples.channels() <= 0 || samples.length() <= 0 || !(v.w > 0) || !(v.h > 0) ||
        !(v.secondsPerPoint > 0) || !(v.pixelRatio > 0))
        return;
    const double pr = v.pixelRatio;
    const double spc = samples.sampleRate() * v.secondsPerPoint / pr;
    if (!(spc > 0)) return;
    const double g = samples.sampleRate() * v.start / spc;
    const int64_t first = int64_t(std::floor(g));
    const int64_t end = first + int64_t(std::ceil(pr * v.w)) + 2;
    cache.update(samples, peaks, key, spc, first, end);
    const int64_t from = std::max(first, cache.first), to = std::min(end, cache.end);
    const int lanes = std::min(samples.channels(), 2);
    const float laneH = v.h / float(lanes);
    const float p = float(1 / pr);
    auto X = [&](int64_t j) { return float(v.x + (double(j) - g) / pr); };
    for (int k = 0; k < lanes; ++k) {
        const float cy = v.y + float(k) * laneH + laneH / 2;
        const float amp = 0.94f * laneH / 2;
        const float ly = float(std::round(cy * pr) / pr) + p / 2;
        nvgBeginPath(vg);
        nvgMoveTo(vg, v.x, ly);
        nvgLineTo(vg, v.x + v.w, ly);
        nvgStrokeColor(vg, line);
        nvgStrokeWidth(vg, p);
        nvgStroke(vg);
        if (from >= to) continue;
        auto span = [&](int64_t j, float& top, float& bottom) {
            top = cy - amp * std::clamp(cache.maxAt(k, j), -1.f, 1.f);
            bottom = cy - amp * std::clamp(cache.minAt(k, j), -1.f, 1.f);
            if (bottom - top < p) {
                const float mid = (top + bottom) / 2;
                top = mid - p / 2;
                bottom = mid + p / 2;
            }
        };
        float top = 0, bottom = 0;
        nvgBeginPath(vg);
        span(from, top, bottom);
        nvgMoveTo(vg, X(from), top);
        for (int64_t j = from; j < to; ++j) {
            span(j, top, bottom);
            nvgLineTo(vg, X(j), top);
            nvgLineTo(vg, X(j + 1), top);
        }
        for (int64_t j = to - 1; j >= from; --j) {
            span(j, top, bottom);
            nvgLineTo(vg, X(j + 1), bottom);
            nvgLineTo(vg, X(j), bottom);
        }
        nvgClosePath(vg);
        nvgFillColor(vg, fill);
        nvgFill(vg);
    }
}

void drawBufferWaveform(NVGcontext* vg, const WaveView& view, const AudioBuffer& buffer, const Peaks& peaks,
                        uint64_t key, WaveColumns& cache, NVGcolor fill, NVGcolor line) {
    if (buffer.samples.empty() || buffer.frames() <= 0) return;
    drawWaveform(vg, view, BufferSamples(buffer), peaks, key, cache, fill, line);
}

}  // namespace dravkit::ui
