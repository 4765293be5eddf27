#include "dravkit/ui/color_grade.h"

#include <algorithm>
#include <cmath>

namespace dravkit::ui {

namespace {

double fit(double v, double lo, double hi, double neutral) { return std::isnan(v) ? neutral : std::clamp(v, lo, hi); }

}  // namespace

bool ColorDensity::isNeutral() const {
  bool none = global == 0 && red == 0 && cyan == 0 && green == 0 && magenta == 0 && blue == 0 && yellow == 0;
  return none || !(mix > 0);
}

bool ColorGrade::wheelsNeutral() const {
  if (lift != 0 || gamma != 1 || gain != 1 || offset != 0) return false;
  for (int c = 0; c < 3; ++c)
    if (liftRgb[c] != 0 || gammaRgb[c] != 1 || gainRgb[c] != 1 || offsetRgb[c] != 0) return false;
  return true;
}

bool ColorGrade::isNeutral() const {
  return exposure == 0 && contrast == 0 && temperature == 0 && tint == 0 && vibrance == 0 && saturation == 1 &&
         wheelsNeutral() && density.isNeutral();
}

ColorGrade ColorGrade::clamped() const {
  ColorGrade g = *this;
  g.exposure = fit(exposure, -3, 3, 0);
  g.contrast = fit(contrast, -100, 100, 0);
  g.saturation = fit(saturation, 0, 2, 1);
  g.temperature = fit(temperature, -100, 100, 0);
  g.tint = fit(tint, -100, 100, 0);
  g.vibrance = fit(vibrance, -1, 1, 0);
  g.lift = fit(lift, -0.5, 0.5, 0);
  g.gamma = fit(gamma, 0.25, 4, 1);
  g.gain = fit(gain, 0, 4, 1);
  g.offset = fit(offset, -0.5, 0.5, 0);
  for (int c = 0; c < 3; ++c) {
    g.liftRgb[c] = fit(liftRgb[c], -0.5, 0.5, 0);
    g.gammaRgb[c] = fit(gammaRgb[c], 0.25, 4, 1);
    g.gainRgb[c] = fit(gainRgb[c], 0, 4, 1);
    g.offsetRgb[c] = fit(offsetRgb[c], -0.5, 0.5, 0);
  }
  ColorDensity& d = g.density;
  for (double* v : {&d.global, &d.red, &d.cyan, &d.green, &d.magenta, &d.blue, &d.yellow}) *v = fit(*v, -1, 1, 0);
  d.mix = fit(d.mix, 0, 1, 0);
  d.limit = std::clamp(d.limit, 0, 2);
  return g;
}

}  // namespace dravkit::ui
