#pragma once
// GLSL 330 sources of the colour programs, assembled from shared pieces: the
// transfer curves, the grade block and each program's own steps.

#include <string>

namespace cq::color::shaders {

// The grading program; `defines` (empty for the general program) may fix
// which grade stages run, as for the colour-management program below.
std::string graderFragment(const std::string& defines);
// The colour-management program; `codes16` for the variant that writes
// values rounded to 16-bit codes. `defines` (empty for the general program)
// may fix the curves and stages of one setup as constants: the same steps,
// with the branches a setup does not take compiled away, which matters on
// software rasterizers that run both sides of every branch.
std::string pipelineFragment(const std::string& defines, bool codes16);
// "cq_below": a composite turned back into a clip's own colour codes.
const std::string& belowFragment();

}  // namespace cq::color::shaders
