#pragma once
// The grade's GPU side: the uniforms that carry a grade (shared by the
// grading and colour-management programs), the density matrix, the white
// balance gains, and the grading pass for pictures that are not
// colour-managed.

#include <array>
#include <cstdint>
#include <string>

#include "cq/color/slots.h"
#include "cq/color/space.h"
#include "dravkit/ui/color_grade.h"

struct NVGcontext;

namespace cq::color {

// The values of the grade uniforms, as the programs receive them.
struct GradeUniforms {
  float flags[4] = {};  // saturation/vibrance, wheels, density, power
  float params[4] = {};
  float range[4] = {};
  float luminance[4] = {};
  float lift[4] = {}, gain[4] = {}, power[4] = {}, offset[4] = {};
  float densityLuma[4] = {};
  float mats[18][4] = {};  // six 3 x 3 matrices as rows
};

GradeUniforms gradeUniformValues(const dravkit::ui::ColorGrade& grade, Space working, Space output);
// Sets the grade uniforms for the next submit.
void sendGradeUniforms(const GradeUniforms& values);
// Sends a Vec4 uniform (an array when count > 1), found by name.
void sendVec4(const char* name, const float* values, uint16_t count = 1);
Mat3 densityMatrix(const dravkit::ui::ColorDensity& density);
// Gains that keep a grey's luminance under the given weights.
std::array<double, 3> whiteBalanceGains(const dravkit::ui::ColorGrade& grade, const std::array<double, 3>& weights);

class GradePass {
 public:
  // `mips`: the result gets mip levels (for a picture drawn smaller than it is).
  int render(NVGcontext* vg, int image, int32_t width, int32_t height, int32_t largestWidth, int32_t largestHeight,
             const dravkit::ui::ColorGrade& grade, int32_t slot, bool mips = true);
  int64_t gpuBytes() const;
  void release(NVGcontext* vg);
  const std::string& error() const { return error_; }
  bool failed() const { return failed_; }

 protected:
  // Whether each combination of grade stages gets a program of its own
  // (else the general program draws every grade).
  bool specialise_ = true;

 private:
  int32_t stagesProgram(const GradeUniforms& values);

  int32_t program_ = 0;  // plus one
  bool programFailed_ = false;
  int32_t stagePrograms_[16] = {};  // plus one; -1 when it cannot be built
  TargetSlot slots_[2];
  bool failed_ = false;
  std::string error_;
};

}  // namespace cq::color
