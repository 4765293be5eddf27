#pragma once
// What the beat tracker finds in a song: its tempo, its beats and where the
// bars fall. Shared read-only (a shared pointer to const) by the beat grid,
// the Auto Cadrell items and their cut planning.

#include <cstdint>
#include <vector>

namespace dravkit {

struct TrackBeatResult {
    double bpm = 0;
    std::vector<double> beats;  // seconds from the start of the song, ascending
    int32_t downbeatPhase = 0;  // index, modulo beatsPerBar, of the downbeats
    int32_t beatsPerBar = 4;
};

}  // namespace dravkit
