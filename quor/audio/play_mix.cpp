#include "quor/audio/play_mix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "quor/audio/fx_runtime.h"
#include "quor/audio/sound_file.h"
#include "quor/audio/sound_store.h"

namespace quor::Mixer {

namespace {

constexpr double kDbToNeper = 0.11512925464970229;  // ln(10) / 20
static_assert(sound::kBlockFrames == std::int64_t(1) << 19);

bool overlaps(const Clip& c, double lo, double hi) { return hi >= c.start && lo < c.start + c.length; }
bool hasSource(const Clip& c) { return c.stretched || c.samples; }

void timeSpan(const double* times, int count, double& lo, double& hi) {
    lo = hi = times[0];
    for (int i = 1; i < count; ++i) {
        lo = std::min(lo, times[i]);
        hi = std::max(hi, times[i]);
    }
}

// Volume and pan of a level per frame: a curve when it has points, else the
// static value.
struct LevelAt {
    const Curve& volume;
    const Curve& pan;
    double volumeDb, panValue;

    void at(double t, double& left, double& right) const {
        const double v = volume.empty() ? volumeDb : volume.valueAt(t);
        const double p = std::clamp(pan.empty() ? panValue : pan.valueAt(t), -1.0, 1.0);
        const double g = std::exp(v * kDbToNeper);
        left = std::min(1.0, 1 - p) * g;
        right = std::min(1.0, 1 + p) * g;
    }
};

// The largest |x| of a block. The bits of a float without its sign order
// like its magnitude, so an integer maximum serves and vectorizes.
float largestMagnitude(const float* x, int count) {
    std::uint32_t most = 0;
    for (int k = 0; k < count; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &x[k], sizeof bits);
        bits &= 0x7fffffffu;
        most = bits > most ? bits : most;
    }
    float v;
    std::memcpy(&v, &most, sizeof v);
    return v;
}

}  // namespace

bool clipPans(const Clip& clip) {
    if (!clip.pan.empty()) return true;
    for (const Stage& s : clip.stages)
        if (!s.pan.empty()) return true;
    return false;
}

ClipReader::ClipReader(const Clip& clip) {
    if (clip.stretched) {
        const dravkit::AudioBuffer& b = *clip.stretched;
        if (b.samples.empty() || !(b.sampleRate > 0)) return;
        rate_ = b.sampleRate;
        frames_ = std::int64_t(b.samples[0].size());
        left_ = b.samples[0].data();
        right_ = b.samples.size() > 1 && b.samples[1].size() >= b.samples[0].size() ? b.samples[1].data() : left_;
    } else if (clip.samples && clip.samples->rate > 0) {
        file_ = clip.samples.get();
        rate_ = file_->rate;
        frames_ = file_->frames;
        rightOffset_ = file_->channels > 1 ? sound::kBlockStride : 0;
        SoundStore::usersUp();
        holdsMark_ = true;
    }
    base_ = clip.sourceIn * rate_;
    start_ = clip.start;
    slope_ = (clip.reverse ? -clip.speed : clip.speed) * rate_;
}

ClipReader::~ClipReader() {
    if (missed_) SoundStore::countMisses(missed_);
    if (holdsMark_) SoundStore::usersDown();
}

TimeGrid timeGrid(const double* times, int count) {
    TimeGrid g;
    if (count < 2) return g;
    g.first = times[0];
    g.step = (times[count - 1] - times[0]) / (count - 1);
    if (!(g.step > 0)) return g;
    bool off = false;  // no early exit: the loop vectorizes
    for (int k = 1; k < count; ++k) off |= std::fabs(times[k] - (g.first + k * g.step)) > 1e-9;
    g.even = !off;
    return g;
}

void readClip(const Clip& clip, const double* times, int count, float* left, float* right) {
    readClipOn(clip, times, count, timeGrid(times, count), left, right);
}

void readClipOn(const Clip& clip, const double* times, int count, const TimeGrid& grid, float* left, float* right) {
    ClipReader reader(clip);
    if (!reader.hasSource()) return;
    const bool pans = clipPans(clip);
    const double start = clip.start, end = clip.start + clip.length;
    const float gl = clip.leftGain, gr = clip.rightGain;
    auto frame = [&](int k) {
        const double t = times[k];
        if (!(t >= start && t < end)) return;
        const double e = envelopeAt(clip, t);
        if (e == 0) return;
        float l, r;
        if (!reader.sample(reader.sourceFrame(t), l, r)) return;
        double fl = 1, fr = 1;
        if (pans) std::tie(fl, fr) = balanceAt(clip, t);
        left[k] += float(l * gl * e * fl);
        right[k] += float(r * gr * e * fr);
    };
    // Where the envelope is exactly 1 (past the fade in and crossfade in,
    // before the fade out and crossfade out, for a clip without a volume
    // curve, stages or pan) and the source is read forwards one frame per
    // frame, the frames are a plain multiply-add over the block's memory. The
    // bounds use the envelope's own tests, so both roads meet exactly.
    int plainFrom = count, plainTo = count;
    if (grid.even && !pans && clip.volume.empty() && clip.stages.empty()) {
        const double from = clip.crossfadeIn ? std::max(start, clip.crossfadeInEnd) : start;
        const double to = clip.crossfadeOut ? std::min(end, clip.crossfadeOutStart) : end;
        // Rising times: the first frame at which a rising test holds.
        auto firstWhere = [&](auto&& test) {
            int lo = 0, hi = count;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (test(times[mid]))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return lo;
        };
        plainFrom = firstWhere([&](double t) { return t >= from && !(clip.fadeIn > 0 && t - start < clip.fadeIn); });
        plainTo = std::max(plainFrom, firstWhere([&](double t) {
                               return !(t < to && !(clip.fadeOut > 0 && end - t < clip.fadeOut));
                           }));
    }
    for (int k = 0; k < plainFrom; ++k) frame(k);
    if (plainFrom < plainTo) {
        const double x0 = reader.sourceFrame(times[plainFrom]);
        const double dx = grid.step * reader.slope();
        const int n = plainTo - plainFrom;
        const std::int64_t i0 = std::int64_t(std::floor(x0));
        const float *l, *r;
        if (std::fabs(dx - 1) < 1e-9 && reader.span(i0, i0 + n - 1, l, r)) {
            const float f = float(x0 - double(i0));
            float* outL = left + plainFrom;
            float* outR = right + plainFrom;
            for (int j = 0; j < n; ++j) {
                outL[j] += (l[j] + (l[j + 1] - l[j]) * f) * gl;
                outR[j] += (r[j] + (r[j + 1] - r[j]) * f) * gr;
            }
        } else {
            for (int k = plainFrom; k < plainTo; ++k) {
                float a, b;
                if (!reader.sample(reader.sourceFrame(times[k]), a, b)) continue;
                left[k] += a * gl;
                right[k] += b * gr;
            }
        }
    }
    for (int k = plainTo; k < count; ++k) frame(k);
}

std::pair<float, float> addTrack(const Bus& bus, const double* times, int count, const float* inLeft,
                                 const float* inRight, float* outLeft, float* outRight) {
    float peakLeft = 0, peakRight = 0;
    if (bus.volume.empty() && bus.pan.empty()) {
        const float gl = bus.leftGain, gr = bus.rightGain;
        for (int k = 0; k < count; ++k) {
            outLeft[k] += inLeft[k] * gl;
            outRight[k] += inRight[k] * gr;
        }
        // Rounding is monotone: the largest |in × g| is the largest |in| × |g|.
        return {largestMagnitude(inLeft, count) * std::fabs(gl), largestMagnitude(inRight, count) * std::fabs(gr)};
    }
    const LevelAt level{bus.volume, bus.pan, bus.volumeDb, bus.panValue};
    for (int k = 0; k < count; ++k) {
        double gl, gr;
        level.at(times[k], gl, gr);
        const float l = float(inLeft[k] * gl), r = float(inRight[k] * gr);
        outLeft[k] += l;
        outRight[k] += r;
        peakLeft = std::max(peakLeft, std::fabs(l));
        peakRight = std::max(peakRight, std::fabs(r));
    }
    return {peakLeft, peakRight};
}

void applyMaster(const Program& p, const double* times, int count, float* left, float* right) {
    if (p.masterVolume.empty() && p.masterPan.empty()) {
        if (p.masterLeftGain == 1 && p.masterRightGain == 1) return;
        for (int k = 0; k < count; ++k) {
            left[k] *= p.masterLeftGain;
            right[k] *= p.masterRightGain;
        }
        return;
    }
    const LevelAt level{p.masterVolume, p.masterPan, p.masterVolumeDb, p.masterPanValue};
    for (int k = 0; k < count; ++k) {
        double gl, gr;
        level.at(times[k], gl, gr);
        left[k] = float(left[k] * gl);
        right[k] = float(right[k] * gr);
    }
}

void renderProgram(const Program& p, const double* times, int count, float* outLeft, float* outRight,
                   float* scratchLeft, float* scratchRight, FxRuntime* runtime, PeakSlots* meters) {
    if (count <= 0) return;
    if (runsEffects(p, runtime)) {
        // The runtime's rows hold one output block; longer asks go in pieces.
        for (int o = 0; o < count; o += FxRuntime::kRowFrames)
            RenderContext{&p, runtime, meters}.render(times + o, std::min(FxRuntime::kRowFrames, count - o),
                                                      outLeft + o, outRight + o);
        return;
    }
    double lo, hi;
    timeSpan(times, count, lo, hi);
    TimeGrid grid;
    bool gridKnown = false;
    for (std::size_t i = 0; i < p.clips.size();) {
        const std::int32_t track = p.clips[i].track;
        std::size_t end = i;
        bool sounds = false;
        for (; end < p.clips.size() && p.clips[end].track == track; ++end)
            sounds = sounds || (hasSource(p.clips[end]) && overlaps(p.clips[end], lo, hi));
        if (sounds) {
            if (!gridKnown) {
                grid = timeGrid(times, count);
                gridKnown = true;
            }
            std::fill(scratchLeft, scratchLeft + count, 0.0f);
            std::fill(scratchRight, scratchRight + count, 0.0f);
            for (std::size_t c = i; c < end; ++c)
                if (hasSource(p.clips[c]) && overlaps(p.clips[c], lo, hi))
                    readClipOn(p.clips[c], times, count, grid, scratchLeft, scratchRight);
            if (track >= 0 && std::size_t(track) < p.buses.size()) {
                const auto [pl, pr] =
                    addTrack(p.buses[std::size_t(track)], times, count, scratchLeft, scratchRight, outLeft, outRight);
                if (meters) meters->raise(track, pl, pr);
            } else {
                for (int k = 0; k < count; ++k) {
                    outLeft[k] += scratchLeft[k];
                    outRight[k] += scratchRight[k];
                }
            }
        }
        i = end;
    }
    applyMaster(p, times, count, outLeft, outRight);
}

dravkit::AudioBuffer mixdown(const Program& p, double start, std::int64_t frames, double rate, FxRuntime* runtime) {
    constexpr int kBlock = 4096;
    dravkit::AudioBuffer out(rate, 2, std::max<std::int64_t>(frames, 0));
    if (!(rate > 0) || frames <= 0) return out;
    std::vector<double> times(kBlock);
    std::vector<float> scratchLeft(kBlock), scratchRight(kBlock);
    std::shared_ptr<SoundStore> store = SoundStore::existing();
    SoundStore::Reader reader;
    for (std::int64_t o = 0; o < frames; o += kBlock) {
        const int n = int(std::min<std::int64_t>(kBlock, frames - o));
        for (int k = 0; k < n; ++k) times[std::size_t(k)] = double(o + k) / rate + start;
        if (store) store->prepare(p.clips, {{times[0], times[std::size_t(n - 1)]}}, 12.0, reader);
        renderProgram(p, times.data(), n, out.samples[0].data() + o, out.samples[1].data() + o, scratchLeft.data(),
                      scratchRight.data(), runtime, nullptr);
    }
    reader.release();
    return out;
}

}  // namespace quor::Mixer
