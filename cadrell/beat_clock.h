#pragma once
// Song seconds and beat positions over a song's tracked beats, seconds and
// frames at the eight rates an Auto Cadrell item runs at, and frames as
// timecode. The planner, clip assignment and the item code all convert
// through these, so that the beats, frames and timecodes they show agree.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace dravkit {
struct TrackBeatResult;
}

namespace cadrell {

// A beat position counts the detected beats from 0: position i is beat i's
// time, positions between two beats interpolate linearly, and positions
// before the first or after the last beat go on at the seconds per beat.
struct BeatClock {
    std::span<const double> beats;  // ascending times
    double secondsPerBeat = 0.5;

    // The song time of a beat position; 0 without beats.
    double timeAt(double position) const;
};

// 60 / bpm with a tempo; else the mean spacing of the beats; else 0.5.
double secondsPerBeat(const dravkit::TrackBeatResult& beats);
// The beat position of a song time; 0 without beats.
double beatAt(const dravkit::TrackBeatResult& beats, double sec);
// The song time of a beat position; 0 without beats.
double timeOfBeat(const dravkit::TrackBeatResult& beats, double position);

// The beats of a bar: `beatsPerBar`, values below 2 counting as 1.
int barBeats(const dravkit::TrackBeatResult& beats);
// The song's length in seconds; 0 when it is not a finite number, so that
// such a song plans as one without length.
double songEnd(const dravkit::TrackBeatResult& beats);
// The beat position of the song's end, never before the last beat (given
// beats).
double songEndBeat(const dravkit::TrackBeatResult& beats);

// x moved by whole steps to within one step of `near` when it lies more
// than a million steps away (a huge start offset or phase), else x as it
// is: the stepping loops after it then take a few turns, not billions.
double nearBySteps(double x, double near, double step);

// One supported rate: num / den frames a second, timecode counting
// `timecodeBase` frames a second (never drop-frame).
struct FrameRate {
    std::int64_t num = 25;
    std::int64_t den = 1;
    int timecodeBase = 25;
};

// The first supported rate within 0.01 of fps (23.976, 24, 25, 29.97, 30,
// 50, 59.94, 60, in that order), or none.
std::optional<FrameRate> findFrameRate(double fps);
// As findFrameRate; an unsupported rate throws std::invalid_argument.
FrameRate frameRateOf(double fps);
bool isSupportedFrameRate(double fps);

// The nearest frame (halves away from zero). Throws as frameRateOf.
std::int64_t secondsToFrames(double sec, double fps);
// Throws as frameRateOf.
double framesToSeconds(std::int64_t frames, double fps);
// "HH:MM:SS:FF", "-" before a negative count; hours are not wrapped. Throws
// as frameRateOf.
std::string timecodeText(std::int64_t frames, double fps);

// The timing facts of a pool source that frame counting needs.
struct SourceTiming {
    bool still = false;
    std::int64_t durationValue = 0;      // the media's duration is value / timescale s
    std::int32_t durationTimescale = 0;  // both 0 for a still

    // A still: 2^40 at any rate, longer than any song. Else the whole
    // frames of the media at the rate (0 without a duration); an unsupported
    // rate throws as frameRateOf.
    std::int64_t frameCount(double fps) const;
};

}  // namespace cadrell
