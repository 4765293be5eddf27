#pragma once
// The colour-management pass: one decoded picture into the colours of its
// timeline in one GPU program — input LUT, input curve and gamut, exposure,
// white balance and the grade in the working space, the working-to-output
// conversion, highlight roll-off, the output curve and, for the viewer, the
// conversion to the sRGB display.

#include <cstdint>
#include <string>

#include "cq/color/slots.h"
#include "cq/color/space.h"
#include "dravkit/ui/color_grade.h"

struct NVGcontext;

namespace cq::color {

class ColorPass {
 public:
  struct LutEntry {
    std::string key;  // the LUT's name and content
    int32_t texture3d = 0, texture1d = 0;  // plus one
    int64_t bytes = 0;
    uint64_t stamp = 0;
  };

  ColorPass() = default;
  ~ColorPass() = default;
  ColorPass(const ColorPass&) = delete;
  ColorPass& operator=(const ColorPass&) = delete;

  int render(NVGcontext* vg, int image, int32_t width, int32_t height, int32_t largestWidth, int32_t largestHeight,
             const PictureColour& colour, const dravkit::ui::ColorGrade& grade, int32_t slot, bool display,
             bool halfFloat, bool mips);
  bool renderInto(NVGcontext* vg, int32_t frameBuffer, int image, int32_t width, int32_t height,
                  const PictureColour& colour, const dravkit::ui::ColorGrade& grade, bool display, bool codes16);
  int64_t gpuBytes() const;
  void release(NVGcontext* vg);
  void releaseTargets(NVGcontext* vg);

  const std::string& error() const { return error_; }
  const LutEntry& lutEntry(int index) const { return luts_[index]; }

 protected:
  // The 16-bit program's name; tests give one that cannot be built.
  const char* program16Name_ = "cq_color_pipeline16";
  // Whether setups get programs of their own (else the general program draws).
  bool specialise_ = true;

 private:
  bool ensureProgram();
  int32_t setupProgram(const std::string& defines, bool codes16, int32_t general);
  bool ensureDummies();
  int lutSlot(const dravkit::ui::Lut& lut);
  bool draw(int32_t frameBuffer, int32_t width, int32_t height, int32_t program, int32_t source,
            const PictureColour& colour, const dravkit::ui::ColorGrade& grade, bool display, int lut);
  void logOnce();

  int32_t program_ = 0;    // plus one
  int32_t program16_ = 0;  // plus one
  bool program16Failed_ = false;
  bool programFailed_ = false;
  TargetSlot slots_[2];
  LutEntry luts_[4];
  uint64_t useCounter_ = 0;
  int32_t dummy3d_ = 0, dummy1d_ = 0;  // bound when there is no LUT: every sampler needs a texture of its kind
  bool failed_ = false;
  std::string error_;
  bool logged_ = false;
};

}  // namespace cq::color
