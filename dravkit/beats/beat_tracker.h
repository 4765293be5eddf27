#pragma once
// Beat tracking of a decoded song: its tempo, every beat with its place in
// the bar, the downbeats, a local tempo curve, drift, the music span and an
// energy envelope; and the moves of a tracked grid (an offset, alignment to
// the song's onsets). Pure functions: any thread, several at once.

#include <cstdint>
#include <vector>

#include "dravkit/audio_buffer.h"
#include "dravkit/beats/beat_records.h"
#include "dravkit/beats/onset_features.h"

namespace dravkit {

// Throws std::invalid_argument ("trackBeatsFull: …") for a bad buffer or
// bad options, before any work.
TrackBeatResult trackBeatsFull(const AudioBuffer& buffer, const TrackBeatOptions& options);

// The index, modulo beatsPerBar, of the beats whose low-band rise and
// lag-2 flux stand out most; `scores` gets the mean score of each place.
int downbeatPhaseOf(const OnsetFeatures& features, const std::vector<double>& beats, int beatsPerBar,
                    std::vector<double>* scores);

// A copy with every beat moved by `offsetSec`; beats before 0 are dropped,
// the list ends at the first beat past the end, and every remaining beat
// keeps its place in the bar.
TrackBeatResult shiftBeats(const TrackBeatResult& source, double offsetSec);
// The offset within half a beat either way that lines the beats (those
// between from and to, or all when from >= to) up best with the onsets.
AlignResult alignToOnsets(const TrackBeatResult& result, double fromSec, double toSec);
double medianOnsetErrorMs(const TrackBeatResult& result, double offsetSec, double fromSec, double toSec,
                          int& matched);
// The smoothed, normalised rise of the energy envelope in dB.
std::vector<float> onsetNovelty(const TrackBeatResult& result);

}  // namespace dravkit
