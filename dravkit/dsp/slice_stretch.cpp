// The Slice method of the time-stretch: cut at onsets, each slice placed at
// its scaled start, shortened with a fade or lengthened by silence, a loop of
// its second half or a ping-pong; neighbours meet in short linear
// crossfades. Nothing is resampled, so pitch and attacks stay exact.

#include <algorithm>
#include <cmath>

#include "dravkit/dsp/rounding.h"
#include "dravkit/dsp/stretch.h"
#include "dravkit/dsp/transients.h"

namespace dravkit {

namespace {

struct Slice {
    int64_t inStart = 0, inLength = 0, outStart = 0, outLength = 0;
    int64_t fadeIn = 0, fadeOut = 0;
    SliceFill fill = SliceFill::None;
    int64_t loopStart = 0, loopFade = 0, endFade = 0, envelope = 0;
};

// A rising zero crossing of the mix near the middle of the slice, else the
// middle itself.
int64_t loopStartOf(const std::vector<float>& mono, int64_t start, int64_t length) {
    const int64_t middle = length / 2;
    auto rises = [&](int64_t u) {
        return u >= 1 && u < length && mono[std::size_t(start + u - 1)] < 0 && mono[std::size_t(start + u)] >= 0;
    };
    for (int64_t d = 0; d <= length / 8; ++d) {
        if (rises(middle + d)) return middle + d;
        if (rises(middle - d)) return middle - d;
    }
    return middle;
}

}  // namespace

AudioBuffer stretchSlices(const AudioBuffer& input, const StretchParams& params) {
    const double rate = input.sampleRate;
    const int64_t n = input.frames();
    const int64_t total = stretchedFrames(n, params.ratio);
    checkStretchRoom(total * input.channels * 4 + n * 4);
    AudioBuffer out(rate, input.channels, total);
    if (n == 0 || total == 0) return out;
    const std::vector<float> mono = input.mono();

    std::vector<int64_t> onsets;
    if (params.onsetsSec.empty()) {
        onsets = detectTransients(input, mono);
    } else {
        const double duration = double(n) / rate;
        for (double t : params.onsetsSec)
            if (t > 0 && t < duration) onsets.push_back(roundEven(rate * t));
        std::sort(onsets.begin(), onsets.end());
    }

    const int64_t minSlice = std::max<int64_t>(8, roundEven(rate * 0.01));
    std::vector<int64_t> inStart{0};
    for (int64_t g : onsets)
        if (g - inStart.back() >= minSlice && n - g >= minSlice) inStart.push_back(g);
    const std::size_t k = inStart.size();
    std::vector<int64_t> outStart(k);
    for (std::size_t i = 0; i < k; ++i) {
        int64_t o = std::clamp<int64_t>(roundEven(double(inStart[i]) * params.ratio), 0, total);
        if (i > 0) o = std::max(o, outStart[i - 1]);
        outStart[i] = o;
    }
    inStart.push_back(n);
    outStart.push_back(total);

    const int64_t fadeMax = std::max<int64_t>(1, roundEven(rate * 0.003));
    std::vector<int64_t> cross(k, 0);
    for (std::size_t i = 1; i < k; ++i)
        cross[i] = std::max<int64_t>(
            0, std::min({fadeMax, (outStart[i] - outStart[i - 1]) / 2, (inStart[i] - inStart[i - 1]) / 2}));
    const int64_t envelope = params.sliceEnvelopeMs > 0 ? roundEven(rate * params.sliceEnvelopeMs * 0.001) : 0;
    const int64_t minLoop = std::max<int64_t>(4, roundEven(rate * 0.005));

    std::vector<Slice> slices;
    for (std::size_t i = 0; i < k; ++i) {
        Slice s;
        s.inStart = inStart[i];
        s.inLength = inStart[i + 1] - inStart[i];
        s.outStart = outStart[i];
        s.outLength = outStart[i + 1] - outStart[i];
        if (s.inLength < 1 || s.outLength < 1) continue;
        const int64_t m = s.inLength, v = s.outLength;
        s.fadeIn = i == 0 ? 0 : cross[i];
        s.fadeOut = i + 1 < k ? cross[i + 1] : (v < m ? std::min(v / 2, fadeMax) : 0);
        if (v > m) {
            s.envelope = envelope;
            s.fill = params.sliceFill;
            if (s.fill != SliceFill::None) {
                const int64_t u = loopStartOf(mono, s.inStart, m);
                s.loopStart = u;
                if (s.fill == SliceFill::PingPong) {
                    if (m - u - 1 < std::max<int64_t>(2, minLoop / 2)) s.fill = SliceFill::None;
                } else if (s.fill == SliceFill::Loop) {
                    s.loopFade = std::min({fadeMax, u, (m - u) / 2});
                    if (s.loopFade < 1 || m - u < std::max(minLoop, 2 * s.loopFade)) s.fill = SliceFill::None;
                }
            }
            if (s.fill == SliceFill::None) s.endFade = std::min(m / 2, fadeMax);
        }
        slices.push_back(s);
    }

    for (int c = 0; c < input.channels; ++c) {
        const float* in = input.samples[std::size_t(c)].data();
        float* o = out.samples[std::size_t(c)].data();
        for (const Slice& s : slices) {
            const int64_t is = s.inStart, os = s.outStart, m = s.inLength, v = s.outLength;
            for (int64_t q = 0; q < s.fadeIn; ++q)
                o[os - s.fadeIn + q] += float((double(q) + 0.5) / double(s.fadeIn)) * in[is - s.fadeIn + q];
            const bool longer = v > m;
            for (int64_t j = 0; j < v; ++j) {
                double g = 1;
                if (s.fadeOut >= 1 && j >= v - s.fadeOut) g *= (double(v - j) - 0.5) / double(s.fadeOut);
                if (longer && s.fill != SliceFill::None) {
                    if (s.envelope >= 1) {
                        const int64_t e = std::min(v, s.envelope);
                        if (j >= v - e) g *= (double(v - j) - 0.5) / double(e);
                    }
                } else if (longer) {
                    if (j >= m) continue;
                    if (s.endFade >= 1 && j >= m - s.endFade) g *= (double(m - j) - 0.5) / double(s.endFade);
                    if (s.envelope >= 1) {
                        const int64_t e = std::min(m, s.envelope);
                        if (j >= m - e) g *= (double(m - j) - 0.5) / double(e);
                    }
                }
                if (g == 0) continue;
                const bool looping = longer && s.fill == SliceFill::Loop;
                double sample = 0;
                if (looping ? j < m - s.loopFade : j < m) {
                    sample = in[is + j];
                } else if (looping) {
                    const int64_t x = s.loopFade, u = s.loopStart;
                    const int64_t r = (j - (m - x)) % (m - u);
                    if (r >= x) {
                        sample = in[is + u - x + r];
                    } else {
                        const double t = (double(r) + 0.5) / double(x);
                        sample = (1 - t) * in[is + m - x + r] + t * in[is + u - x + r];
                    }
                } else if (s.fill == SliceFill::PingPong) {
                    const int64_t span = m - s.loopStart - 1;
                    const int64_t r = (j - m + 1) % (2 * span);
                    sample = r <= span ? in[is + m - 1 - r] : in[is + s.loopStart + r - span];
                }
                o[os + j] += float(g * sample);
            }
        }
    }
    return out;
}

}  // namespace dravkit
