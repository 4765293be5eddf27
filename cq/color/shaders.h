#pragma once
// GLSL 330 sources of the colour programs, assembled from shared pieces: the
// transfer curves, the grade block and each program's own steps.

#include <string>

namespace cq::color::shaders {

const std::string& graderFragment();
const std::string& pipelineFragment();
// The variant that writes values rounded to 16-bit codes.
const std::string& pipeline16Fragment();

}  // namespace cq::color::shaders
