#pragma once
// The song's loudness over a stretch of time, as the Auto Cadrell planner
// reads it from a beat result's energy envelope.

#include "dravkit/beats/beat_records.h"

namespace dravkit {

// The mean of the envelope over [fromSec, toSec], each value weighted by how
// much of its own span lies inside; the interval is first held to the
// envelope's length. 0 when nothing of it remains, the envelope is empty or
// its rate is not above 0.
inline double meanEnergy(const EnergyEnvelope& envelope, double fromSec, double toSec) {
    return envelope.meanBetween(fromSec, toSec);
}

}  // namespace dravkit
