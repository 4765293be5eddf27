#pragma once
// A chain compiled for playback and export: the enabled, known entries in
// order with their parameters as slots of a fixed value and timed keys. A
// plan is built when the play program is rebuilt and never changes after.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dravkit/sequence/json.h"

namespace quor {

struct AudioFxPlan {
    struct Slot {
        double fixed = 0;
        std::vector<std::pair<double, double>> keys;  // (program time, value), sorted by time

        // Values at non-decreasing times, in one pass over the keys.
        void render(const double* times, int count, float* out) const;
    };
    struct Effect {
        std::string key;  // prefix ":" entry id; how a running effect is found
        int kind = -1;  // the catalogue kind; −1 for an Audio Unit
        // Audio Unit entries only.
        std::string componentId;
        std::string title;
        std::string state;
        std::vector<uint64_t> paramIds;

        std::vector<Slot> slots;  // catalogue order (the Gain one more)
        std::vector<double> initial;
        bool isAudioUnit() const { return !componentId.empty(); }
    };

    std::string prefix;
    std::vector<Effect> effects;
    int32_t latency = 0;  // samples at 48000 Hz
};

// The program's time of an owner-local frame.
using AudioFxTimeMap = std::function<double(double)>;

// True when the plan holds at least one effect.
bool compileAudioFx(const dravkit::sequence::Json& chain, const std::string& prefix, const AudioFxTimeMap& timeOf,
                    AudioFxPlan& out);

}  // namespace quor
