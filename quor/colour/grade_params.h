#pragma once
// A grade's fields by the names the scripted steps use, and the short text of
// a grade for logs.

#include <string>

#include "dravkit/ui/color_grade.h"

namespace quor {

// Sets one field by name in the units the Color page shows (saturation,
// vibrance and density values in percent); false, with the grade untouched,
// for an unknown name or a refused value. Nothing is clamped here.
bool setGradeParam(dravkit::ui::ColorGrade& grade, const std::string& field, double value);
// The field list shown with a refused field.
const std::string& gradeParamNames();
// "as shot" for a neutral grade, else its changed values.
std::string gradeSummary(const dravkit::ui::ColorGrade& grade);
// "density" and its changed values, mix, limit and template.
std::string densitySummary(const dravkit::ui::ColorDensity& density);

}  // namespace quor
