#pragma once
// Beat results built by hand for the cut planner's tests and benchmark.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "cadrell/cut_planner.h"
#include "dravkit/beats/beat_records.h"

namespace plannertest {

// Beats every 60 / bpm s from `first`, `count` of them, in a song of
// `duration` s.
inline dravkit::TrackBeatResult steadySong(double bpm, double first, int count, double duration, int phase = 0,
                                           int beatsPerBar = 4) {
    dravkit::TrackBeatResult r;
    r.bpm = bpm;
    r.durationSec = duration;
    r.downbeatPhase = phase;
    r.beatsPerBar = beatsPerBar;
    for (int i = 0; i < count; ++i) r.beats.push_back(first + i * 60 / bpm);
    for (int i = 0; i < count; ++i)
        if (((i - phase) % beatsPerBar + beatsPerBar) % beatsPerBar == 0) r.downbeats.push_back(r.beats[std::size_t(i)]);
    return r;
}

// An energy envelope of 10 values a second whose loudness swings between
// quiet and loud every `periodSec`.
inline void addSwingingEnergy(dravkit::TrackBeatResult& r, double periodSec) {
    r.energyEnvelope.rate = 10;
    const int n = int(r.durationSec * 10);
    for (int k = 0; k < n; ++k) {
        const double phase = std::sin(2 * M_PI * (k / 10.0) / periodSec);
        r.energyEnvelope.values.push_back(float(std::pow(10.0, phase * 2.5 - 3)));
    }
}

inline void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void appendf(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

inline std::string timesText(const std::vector<double>& times) {
    std::string out;
    for (double t : times) appendf(out, " %.17g", t);
    return out;
}

// A plan and its cuts as text, every time with "%.17g": two plans are the
// same when their texts are.
inline std::string planText(const cadrell::CutPlan& p, const std::vector<cadrell::Cut>& cuts) {
    std::string out;
    appendf(out, "plan pattern %d n %d clips %d mean %.17g min %.17g max %.17g fps %.17g grid %.17g lead-in %d\n",
            int(p.pattern), p.n, p.clipCount, p.meanLengthSec, p.minLengthSec, p.maxLengthSec, p.fps, p.gridStartSec,
            p.leadInCount);
    out += "suppressed" + timesText(p.suppressedRemoved) + "\nreplaced" + timesText(p.replacedRemoved) +
           "\nunmatched" + timesText(p.suppressedUnmatched) + "\nuncovered";
    for (const auto& [a, b] : p.uncovered) appendf(out, " %.17g-%.17g", a, b);
    out += "\n";
    for (const cadrell::Cut& c : cuts)
        appendf(out, "cut %.17g pos %.17g beat %d bar %d.%d frame %lld %s%s%s\n", c.sec, c.beatPos, c.beat, c.bar,
                c.beatInBar, (long long)c.frame, c.timecode.c_str(), c.fixed ? " fixed" : "", c.anchor ? " anchor" : "");
    for (const cadrell::PlanClip& c : p.clips)
        appendf(out,
                "clip %d %.17g-%.17g len %.17g pos %.17g beat %d beats %d bar %d bars %d frames %lld+%lld %s+%s "
                "db %.17g%s%s%s%s\n",
                c.index, c.startSec, c.endSec, c.lengthSec, c.startBeatPos, c.startBeat, c.beats, c.bar, c.bars,
                (long long)c.startFrame, (long long)c.lengthFrames, c.startTimecode.c_str(), c.lengthTimecode.c_str(),
                c.loudnessDb, c.leadIn ? " lead-in" : "", c.fixedStart ? " fixed" : "", c.anchorStart ? " anchor" : "",
                c.tooShort ? " too-short" : "");
    return out;
}

}  // namespace plannertest
