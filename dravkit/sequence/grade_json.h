#pragma once
// The one JSON form of a colour grade: a clip part's "color", a track's and
// the master's "grade", and the engine project's look "color". The keys,
// their order and which values are left out are kept here once.

#include <string_view>

#include "dravkit/sequence/json.h"
#include "dravkit/ui/color_grade.h"

namespace dravkit::sequence {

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
struct GradeBasic {
    const char* key;
    double dravkit::ui::ColorGrade::*field;
};
extern const GradeBasic kGradeBasics[5];

// Calls number(key, value) for each number of a grade's object in written
// order: the five basic ones always, vibrance and the wheels' values only
// when they differ from neutral. The density object follows when
// !sameDensity(grade.density, {}).
template <class Number>
void forEachGradeNumber(const dravkit::ui::ColorGrade& g, Number&& number) {
    for (const GradeBasic& b : kGradeBasics) number(std::string_view(b.key), g.*b.field);
    if (!(g.vibrance == 0)) number(std::string_view("vibrance"), g.vibrance);
    for (const GradeWheel& w : kGradeWheels) {
        if (!(g.*w.master == w.neutral)) number(std::string_view(w.name), g.*w.master);
        for (int c = 0; c < 3; ++c) {
            if ((g.*w.channels)[c] == w.neutral) continue;
            char key[16];
            const std::size_t n = std::string_view(w.name).size();
            std::string_view(w.name).copy(key, n);
            key[n] = "RGB"[c];
            number(std::string_view(key, n + 1), (g.*w.channels)[c]);
        }
    }
}
// "rec709", "rec2020" or "off"; any other code is "rec709".
const char* densityLimitWord(int32_t limit);

// Never fails; members of the wrong kind count as missing, nothing is clamped.
dravkit::ui::ColorGrade gradeFromJson(const Json& value);
// Null for a neutral grade.
Json gradeToJson(const dravkit::ui::ColorGrade& grade);

// Every field alike, exactly (a NaN never equals); the density's limit and
// template count too.
bool sameGrade(const dravkit::ui::ColorGrade& a, const dravkit::ui::ColorGrade& b);
bool sameDensity(const dravkit::ui::ColorDensity& a, const dravkit::ui::ColorDensity& b);
bool gradeIsNeutral(const dravkit::ui::ColorGrade& grade);
void neutralDensity(dravkit::ui::ColorGrade& grade);

}  // namespace dravkit::sequence
