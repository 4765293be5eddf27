#include "quor/audio/play_program.h"

#include <algorithm>
#include <cmath>

#include "dravkit/sequence/keyframes.h"

namespace quor::Mixer {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kDbToNeper = 0.11512925464970229;  // ln(10) / 20

// The shared ramps of a clip and of each stage around it.
struct Ramps {
    double start, end, fadeIn, fadeOut;
    bool crossfadeIn, crossfadeOut;
    double inStart, inEnd, outStart, outEnd;
    const Curve* volume;
};

double crossfadeWeight(double t, double from, double to) {
    return std::clamp((t - from) / std::max(to - from, 1e-9), 0.0, 1.0);
}

double rampsAt(const Ramps& r, double t) {
    double e = 1;
    if (r.fadeIn > 0 && t - r.start < r.fadeIn) e = (t - r.start) / r.fadeIn;
    if (const double left = r.end - t; r.fadeOut > 0 && left < r.fadeOut) e *= left / r.fadeOut;
    if (r.crossfadeIn && t < r.inEnd) e *= std::sin(crossfadeWeight(t, r.inStart, r.inEnd) * kHalfPi);
    if (r.crossfadeOut && t >= r.outStart) e *= std::cos(crossfadeWeight(t, r.outStart, r.outEnd) * kHalfPi);
    if (!r.volume->empty()) e *= std::exp(r.volume->valueAt(t) * kDbToNeper);
    return e;
}

void panInto(const Curve& pan, double t, double& left, double& right) {
    if (pan.empty()) return;
    const double p = std::clamp(pan.valueAt(t), -1.0, 1.0);
    left *= std::min(1.0, 1 - p);
    right *= std::min(1.0, 1 + p);
}

}  // namespace

double Curve::valueAt(double t) const {
    if (points.empty()) return 0;
    // At a time that two points share, the later one holds from it on.
    if (t < points.front().first) return points.front().second;
    if (t >= points.back().first) return points.back().second;
    const auto above = std::upper_bound(points.begin(), points.end(), t,
                                        [](double v, const std::pair<double, double>& p) { return v < p.first; });
    if (above == points.begin()) return above->second;
    const auto& a = *(above - 1);
    const auto& b = *above;
    if (b.first == a.first) return b.second;
    return a.second + (b.second - a.second) * (t - a.first) / (b.first - a.first);
}

void Program::indexTracks() {
    for (Bus& bus : buses) bus.firstClip = bus.endClip = 0;
    for (std::size_t i = 0; i < clips.size();) {
        std::size_t j = i;
        while (j < clips.size() && clips[j].track == clips[i].track) ++j;
        const std::int32_t track = clips[i].track;
        if (track >= 0 && std::size_t(track) < buses.size()) {
            buses[std::size_t(track)].firstClip = i;
            buses[std::size_t(track)].endClip = j;
        }
        i = j;
    }
}

std::pair<float, float> balance(double volumeDb, double pan) {
    pan = std::clamp(pan, -1.0, 1.0);
    const double g = std::pow(10.0, volumeDb / 20);
    return {float(std::min(1.0, 1 - pan) * g), float(std::min(1.0, 1 + pan) * g)};
}

Curve curveOfKeys(const std::vector<dravkit::sequence::Keyframe>& keys, double framesPerSecond, double offset) {
    Curve c;
    c.points.reserve(keys.size());
    for (const auto& k : keys) c.points.emplace_back(double(k.frame) / framesPerSecond + offset, k.value);
    return c;
}

Curve sumCurves(const Curve& a, const Curve& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    std::vector<double> times;
    for (const auto& p : a.points) times.push_back(p.first);
    for (const auto& p : b.points) times.push_back(p.first);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    Curve sum;
    for (double t : times) sum.points.emplace_back(t, a.valueAt(t) + b.valueAt(t));
    return sum;
}

Level levelOf(const dravkit::sequence::KeyframeMap& keys, double framesPerSecond, double volumeDb, double pan) {
    Level level;
    level.volume = curveOfKeys(dravkit::sequence::keysOf(keys, "volumeDb"), framesPerSecond, 0);
    level.pan = curveOfKeys(dravkit::sequence::keysOf(keys, "pan"), framesPerSecond, 0);
    level.volumeDb = volumeDb;
    level.panValue = pan;
    return level;
}

double envelopeAt(const Clip& c, double t) {
    if (t < c.start || t >= c.start + c.length) return 0;
    double e = rampsAt({c.start, c.start + c.length, c.fadeIn, c.fadeOut, c.crossfadeIn, c.crossfadeOut,
                        c.crossfadeInStart, c.crossfadeInEnd, c.crossfadeOutStart, c.crossfadeOutEnd, &c.volume},
                       t);
    for (const Stage& s : c.stages) {
        if (t < s.windowStart || t >= s.windowEnd) return 0;
        e *= rampsAt({s.windowStart, s.windowEnd, s.fadeIn, s.fadeOut, s.crossfadeIn, s.crossfadeOut,
                      s.crossfadeInStart, s.crossfadeInEnd, s.crossfadeOutStart, s.crossfadeOutEnd, &s.volume},
                     t);
    }
    return e;
}

std::pair<double, double> balanceAt(const Clip& c, double t) {
    double left = 1, right = 1;
    panInto(c.pan, t, left, right);
    for (const Stage& s : c.stages) panInto(s.pan, t, left, right);
    return {left, right};
}

}  // namespace quor::Mixer
