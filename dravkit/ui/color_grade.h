#pragma once
// A clip's colour grade: exposure, contrast, saturation and vibrance, white
// balance, the lift / gamma / gain / offset wheels and the film-style
// density controls, with each value's neutral value and range.

#include <cstdint>

namespace dravkit::ui {

struct ColorDensity {
  double global = 0, red = 0, cyan = 0, green = 0, magenta = 0, blue = 0, yellow = 0;  // -1 … 1
  double mix = 1;                                                                   // 0 … 1
  int32_t limit = 0;  // 0 Rec.709, 1 Rec.2020, 2 off
  bool templateOn = false;

  bool isNeutral() const;
};

struct ColorGrade {
  double exposure = 0;     // stops, -3 … 3
  double contrast = 0;     // -100 … 100
  double saturation = 1;   // factor, 0 … 2
  double temperature = 0;  // -100 … 100
  double tint = 0;         // -100 … 100
  double vibrance = 0;     // -1 … 1
  double lift = 0, gamma = 1, gain = 1, offset = 0;
  double liftRgb[3] = {0, 0, 0};
  double gammaRgb[3] = {1, 1, 1};
  double gainRgb[3] = {1, 1, 1};
  double offsetRgb[3] = {0, 0, 0};
  ColorDensity density;

  // Every value within its range; a value that is not a number becomes neutral.
  ColorGrade clamped() const;
  bool wheelsNeutral() const;
  bool isNeutral() const;
};

}  // namespace dravkit::ui
