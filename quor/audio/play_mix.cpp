#include "quor/audio/play_mix.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "quor/audio/fx_runtime.h"
#include "quor/audio/sound_file.h"
#include "quor/audio/sound_store.h"

namespace quor::Mixer {

namespace {

constexpr double kDbToNeper = 0.11512925464970229;  // ln(10) / 20
constexpr std::int64_t kBlockMask = sound::kBlockFrames - 1;
constexpr int kBlockShift = 19;
static_assert(sound::kBlockFrames == std::int64_t(1) << kBlockShift);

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

}  // namespace

bool clipPans(const Clip& clip) {
    if (!clip.pan.empty()) return true;
    for (const Stage& s : clip.stages)
        if (!s.pan.empty()) return true;
    return false;
}

ClipReader::ClipReader(const Clip& clip) : clip_(clip) {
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
        SoundStore::usersUp();
        holdsMark_ = true;
    }
}

ClipReader::~ClipReader() {
    if (missed_) SoundStore::countMisses(missed_);
    if (holdsMark_) SoundStore::usersDown();
}

double ClipReader::sourceSeconds(double t) const {
    const double into = (t - clip_.start) * clip_.speed;
    return clip_.reverse ? clip_.sourceIn - into : clip_.sourceIn + into;
}

bool ClipReader::sample(double seconds, float& left, float& right) {
    const double x = seconds * rate_;
    if (!(x > -1.0)) return false;  // also NaN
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
        r = file_->channels > 1 ? l + sound::kBlockStride : l;
    }
    left = l[0] + (l[1] - l[0]) * frac;
    right = r[0] + (r[1] - r[0]) * frac;
    return true;
}

void readClip(const Clip& clip, const double* times, int count, float* left, float* right) {
    ClipReader reader(clip);
    if (!reader.hasSource()) return;
    const bool pans = clipPans(clip);
    const double end = clip.start + clip.length;
    for (int k = 0; k < count; ++k) {
        const double t = times[k];
        if (!(t >= clip.start && t < end)) continue;
        const double e = envelopeAt(clip, t);
        if (e == 0) continue;
        float l, r;
        if (!reader.sample(reader.sourceSeconds(t), l, r)) continue;
        double fl = 1, fr = 1;
        if (pans) std::tie(fl, fr) = balanceAt(clip, t);
        left[k] += float(l * clip.leftGain * e * fl);
        right[k] += float(r * clip.rightGain * e * fr);
    }
}

std::pair<float, float> addTrack(const Bus& bus, const double* times, int count, const float* inLeft,
                                 const float* inRight, float* outLeft, float* outRight) {
    float peakLeft = 0, peakRight = 0;
    if (bus.volume.empty() && bus.pan.empty()) {
        const float gl = bus.leftGain, gr = bus.rightGain;
        for (int k = 0; k < count; ++k) {
            const float l = inLeft[k] * gl, r = inRight[k] * gr;
            outLeft[k] += l;
            outRight[k] += r;
            peakLeft = std::max(peakLeft, std::fabs(l));
            peakRight = std::max(peakRight, std::fabs(r));
        }
        return {peakLeft, peakRight};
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
        RenderContext{&p, runtime, meters}.render(times, count, outLeft, outRight);
        return;
    }
    double lo, hi;
    timeSpan(times, count, lo, hi);
    for (std::size_t i = 0; i < p.clips.size();) {
        const std::int32_t track = p.clips[i].track;
        std::size_t end = i;
        bool sounds = false;
        for (; end < p.clips.size() && p.clips[end].track == track; ++end)
            sounds = sounds || (hasSource(p.clips[end]) && overlaps(p.clips[end], lo, hi));
        if (sounds) {
            std::fill(scratchLeft, scratchLeft + count, 0.0f);
            std::fill(scratchRight, scratchRight + count, 0.0f);
            for (std::size_t c = i; c < end; ++c)
                if (hasSource(p.clips[c]) && overlaps(p.clips[c], lo, hi))
                    readClip(p.clips[c], times, count, scratchLeft, scratchRight);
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
