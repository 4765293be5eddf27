#include "cadrell/beat_clock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "dravkit/beats/beat_records.h"

namespace cadrell {

namespace {

constexpr std::array<FrameRate, 8> kRates{{
    {24000, 1001, 24},
    {24, 1, 24},
    {25, 1, 25},
    {30000, 1001, 30},
    {30, 1, 30},
    {50, 1, 50},
    {60000, 1001, 60},
    {60, 1, 60},
}};

BeatClock clockOf(const dravkit::TrackBeatResult& beats) { return BeatClock{beats.beats, secondsPerBeat(beats)}; }

}  // namespace

double BeatClock::timeAt(double x) const {
    if (beats.empty()) return 0;
    const double last = double(beats.size() - 1);
    if (x >= last) return beats.back() + (x - last) * secondsPerBeat;
    if (x <= 0) return beats.front() + x * secondsPerBeat;
    const double whole = std::floor(x + 1e-9);
    const auto i = std::size_t(whole);
    if (x - whole <= 1e-9) return beats[i];
    return beats[i] + (beats[i + 1] - beats[i]) * (x - whole);
}

double secondsPerBeat(const dravkit::TrackBeatResult& r) {
    // An infinite tempo would give beats of no length, and every loop over
    // beat positions would never end.
    if (r.bpm > 0 && std::isfinite(r.bpm)) return 60 / r.bpm;
    if (r.beats.size() >= 2 && r.beats.back() > r.beats.front())
        return (r.beats.back() - r.beats.front()) / double(r.beats.size() - 1);
    return 0.5;
}

double beatAt(const dravkit::TrackBeatResult& r, double t) {
    const std::vector<double>& b = r.beats;
    if (b.empty()) return 0;
    const double spb = secondsPerBeat(r);
    if (t <= b.front()) return (t - b.front()) / spb;
    if (t >= b.back()) return double(b.size() - 1) + (t - b.back()) / spb;
    const auto after = std::upper_bound(b.begin(), b.end(), t);
    const auto i = std::size_t(after - b.begin()) - 1;
    const double span = b[i + 1] - b[i];
    return double(i) + (span > 0 ? (t - b[i]) / span : 0.0);
}

double timeOfBeat(const dravkit::TrackBeatResult& r, double position) { return clockOf(r).timeAt(position); }

int barBeats(const dravkit::TrackBeatResult& r) { return r.beatsPerBar < 2 ? 1 : r.beatsPerBar; }

double songEnd(const dravkit::TrackBeatResult& r) { return std::isfinite(r.durationSec) ? r.durationSec : 0.0; }

double songEndBeat(const dravkit::TrackBeatResult& r) {
    const double last = double(r.beats.size()) - 1, end = songEnd(r);
    if (r.beats.empty() || !(end > r.beats.back())) return last;
    return last + (end - r.beats.back()) / secondsPerBeat(r);
}

double nearBySteps(double x, double near, double step) {
    if (std::fabs(x - near) > 1e6 * step) return near + std::fmod(x - near, step);
    return x;
}

std::optional<FrameRate> findFrameRate(double fps) {
    for (const FrameRate& rate : kRates)
        if (std::fabs(double(rate.num) / double(rate.den) - fps) <= 0.01) return rate;
    return std::nullopt;
}

FrameRate frameRateOf(double fps) {
    if (const auto rate = findFrameRate(fps)) return *rate;
    char text[160];
    std::snprintf(text, sizeof text, "unsupported frame rate %g (23.976, 24, 25, 29.97, 30, 50, 59.94, 60)", fps);
    throw std::invalid_argument(text);
}

bool isSupportedFrameRate(double fps) { return findFrameRate(fps).has_value(); }

std::int64_t secondsToFrames(double sec, double fps) {
    const FrameRate rate = frameRateOf(fps);
    return std::llround(double(rate.num) * sec / double(rate.den));
}

double framesToSeconds(std::int64_t frames, double fps) {
    const FrameRate rate = frameRateOf(fps);
    return double(frames) * double(rate.den) / double(rate.num);
}

std::string timecodeText(std::int64_t frames, double fps) {
    const auto base = std::uint64_t(frameRateOf(fps).timecodeBase);
    // The magnitude in unsigned arithmetic: the lowest count has no positive
    // counterpart in 64 signed bits.
    const std::uint64_t m = frames < 0 ? 0 - std::uint64_t(frames) : std::uint64_t(frames);
    const std::uint64_t s = m / base;
    // Written backwards by hand: plans print a timecode for every cut and
    // clip, and a formatted print costs more than all the rest of a cut.
    char text[32];
    char* p = text + sizeof text;
    const auto two = [&p](std::uint64_t v) {
        *--p = char('0' + v % 10);
        *--p = char('0' + v / 10 % 10);
    };
    two(m % base);
    *--p = ':';
    two(s % 60);
    *--p = ':';
    two(s / 60 % 60);
    *--p = ':';
    std::uint64_t hours = s / 3600;
    two(hours % 100);
    for (hours /= 100; hours > 0; hours /= 10) *--p = char('0' + hours % 10);
    if (frames < 0) *--p = '-';
    return std::string(p, text + sizeof text);
}

std::int64_t SourceTiming::frameCount(double fps) const {
    if (still) return std::int64_t(1) << 40;
    const FrameRate rate = frameRateOf(fps);
    if (durationTimescale <= 0 || durationValue <= 0) return 0;
    const double frames = std::floor(double(durationValue) * double(rate.num) /
                                         (double(rate.den) * double(durationTimescale)) +
                                     1e-9);
    // A duration past what 64 bits count (a corrupt header) is held to the largest count.
    return frames >= 0x1p63 ? std::numeric_limits<std::int64_t>::max() : std::int64_t(frames);
}

}  // namespace cadrell
