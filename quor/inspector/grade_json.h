#pragma once
// The one JSON form of a colour grade: a clip part's "color", a track's and
// the master's "grade". A neutral grade is null.

#include "dravkit/sequence/grade_json.h"
#include "dravkit/sequence/records.h"

namespace quor {

using dravkit::sequence::DensityValue;
using dravkit::sequence::gradeFromJson;
using dravkit::sequence::gradeIsNeutral;
using dravkit::sequence::gradeToJson;
using dravkit::sequence::GradeWheel;
using dravkit::sequence::kDensityValues;
using dravkit::sequence::kGradeWheels;
using dravkit::sequence::neutralDensity;
using dravkit::sequence::sameDensity;
using dravkit::sequence::sameGrade;

dravkit::ui::ColorGrade gradeOfClip(const dravkit::sequence::ClipPart& clip);

}  // namespace quor
