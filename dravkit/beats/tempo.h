#pragma once
// Tempo from the autocorrelation of an onset curve: the periodicities within
// a BPM range weighted towards a preferred tempo, the octave of the
// strongest one, and the alternatives kept with a tracked grid.

#include <cstdint>
#include <vector>

#include "dravkit/beats/beat_records.h"

namespace dravkit {

struct LagPeak {
    double lag = 0;  // frames, fractional
    double score = 0;
};

struct TempoAnalysis {
    double frameRate = 0;
    int64_t minLag = 0;
    int64_t maxLag = 0;
    std::vector<double> acf;          // divided by its value at lag 0
    std::vector<double> enhancedAcf;  // prior-weighted, its double lag folded in
    std::vector<LagPeak> peaks;       // best score first
};

TempoAnalysis analyseTempo(const float* values, std::size_t count, double frameRate, double lowBpm, double highBpm,
                           double priorBpm, double priorOctaves, int64_t minLength);
// The best peak, moved to half or double tempo when that lies nearer
// 90..180 BPM and scores at least 80 % of it. The analysis must have a peak.
LagPeak pickTempo(const TempoAnalysis& analysis);
std::vector<TempoCandidate> listTempoCandidates(const TempoAnalysis& analysis, const LagPeak& chosen, int count);

}  // namespace dravkit
