#pragma once
// The one JSON form of a colour grade: a clip part's "color", a track's and
// the master's "grade". A neutral grade is null.

#include "dravkit/sequence/json.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/color_grade.h"

namespace quor {

// The four wheels with their names and neutral value, and the density's
// numbers with their JSON keys, in the order the JSON form writes them.
struct GradeWheel {
    const char* name;
    double neutral;
    double dravkit::ui::ColorGrade::*master;
    double (dravkit::ui::ColorGrade::*channels)[3];
};
extern const GradeWheel kGradeWheels[4];
struct DensityValue {
    const char* key;
    double dravkit::ui::ColorDensity::*field;
};
extern const DensityValue kDensityValues[8];

// Never fails; members of the wrong kind count as missing, nothing is clamped.
dravkit::ui::ColorGrade gradeFromJson(const dravkit::sequence::Json& value);
dravkit::sequence::Json gradeToJson(const dravkit::ui::ColorGrade& grade);
dravkit::ui::ColorGrade gradeOfClip(const dravkit::sequence::ClipPart& clip);

// Every field alike, exactly (a NaN never equals); the density's limit and
// template count too.
bool sameGrade(const dravkit::ui::ColorGrade& a, const dravkit::ui::ColorGrade& b);
bool gradeIsNeutral(const dravkit::ui::ColorGrade& grade);
void neutralDensity(dravkit::ui::ColorGrade& grade);

}  // namespace quor
