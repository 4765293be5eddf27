#pragma once
// What beat tracking gives: the tracker's options and its result, with the
// records inside them. A result is a value; once built it is shared by a
// shared pointer to const, and a grid moved in time is a new result.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace dravkit {

struct TempoCandidate {
    double bpm = 0;
    double score = 0;
};

// The local tempo of a 12 s window.
struct TempoPoint {
    double timeSec = 0;     // the window's centre
    double bpm = 0;         // 0 when the window gave no peak
    double confidence = 0;  // 0..1
};

// A stretch whose local tempo departs from the song's.
struct DriftSegment {
    double startSec = 0;
    double endSec = 0;
    int points = 0;
    double maxDeviation = 0;  // largest |point bpm / bpm - 1|
};

// What lining the beats up with the onsets measured.
struct AlignResult {
    double offsetSec = 0;  // a whole number of milliseconds
    double gainRatio = 1.0;
    double errorBeforeMs = 0;
    double errorAfterMs = 0;
    int matchedBeats = 0;
};

// Mean-square energy of the mono sound per hop.
struct EnergyEnvelope {
    double rate = 0;  // values per second
    std::vector<float> values;
    // The mean energy over [a, b] seconds, each value covering its hop.
    double meanBetween(double a, double b) const;
};

struct TrackBeatOptions {
    double minBpm = 60;
    double maxBpm = 200;
    int beatsPerBar = 4;
    std::optional<double> forceBpm;
    std::optional<int> forcePhase;
    double gridOffsetSec = 0;
    bool autoAlign = false;
};

struct TrackBeatResult {
    double bpm = 0;
    double tempoConfidence = 0;
    std::vector<TempoCandidate> tempoCandidates;
    std::vector<TempoPoint> tempoCurve;
    std::vector<double> beats;  // seconds from the start, ascending
    std::vector<int> beatInBar;  // 0 = downbeat
    int downbeatPhase = 0;
    std::vector<double> downbeats;
    double musicStartSec = 0;
    double analysisSeconds = 0;
    double durationSec = 0;
    double musicEndSec = 0;
    int beatsPerBar = 4;
    double tempogramBpm = 0;
    double gridBpm = 0;
    double gridSharpness = 0;
    double gridPrior = 0;
    double onOffBeatRatio = 0;
    bool bpmForced = false;
    bool phaseForced = false;
    bool hasTempoDrift = false;
    std::vector<DriftSegment> driftSegments;
    std::vector<double> downbeatScores;
    EnergyEnvelope energyEnvelope;
    double appliedOffsetSec = 0;
    bool autoAligned = false;
    AlignResult alignment;
    uint64_t monoFingerprint = 0;
    std::array<uint64_t, 5> featureFingerprints{};  // onset, bandFlux, lowBandRise, lag2Flux, energy
    std::array<double, 5> stageSeconds{};  // features, tempo, beats, tempo curve, downbeat
};

}  // namespace dravkit
