#pragma once
// A transition's settings as its "transitionParams" JSON holds them: the
// curve, the colour, the scope, the tracks it covers and whatever else the
// transition keeps.

#include "dravkit/sequence/json.h"

#include <string>
#include <vector>

namespace quor {

struct TransitionSettings {
    std::string curve = "linear";
    std::string color = "black";
    std::string scope = "both";
    std::vector<std::string> tracks;
    std::vector<dravkit::sequence::Json::Member> rest;
};

// A value that is not an object gives the defaults and no tracks.
TransitionSettings readTransitionParams(const dravkit::sequence::Json& params);
dravkit::sequence::Json writeTransitionParams(const TransitionSettings& settings);

}  // namespace quor
