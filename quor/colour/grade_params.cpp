#include "quor/colour/grade_params.h"

#include <cstring>
#include <vector>

#include "dravkit/log.h"
#include "quor/inspector/grade_json.h"

namespace quor {

using dravkit::ui::ColorDensity;
using dravkit::ui::ColorGrade;

namespace {

// The wheel value a name such as "gamma" or "gainB" addresses; null when none.
double* wheelField(ColorGrade& g, const std::string& field) {
    for (const GradeWheel& w : kGradeWheels) {
        const std::size_t n = std::strlen(w.name);
        if (field.compare(0, n, w.name) != 0) continue;
        if (field.size() == n) return &(g.*w.master);
        if (field.size() != n + 1) return nullptr;
        switch (field[n]) {
        case 'R': case 'r': return &(g.*w.channels)[0];
        case 'G': case 'g': return &(g.*w.channels)[1];
        case 'B': case 'b': return &(g.*w.channels)[2];
        default: return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

bool setGradeParam(ColorGrade& g, const std::string& field, double value) {
    if (field == "exposure") return g.exposure = value, true;
    if (field == "contrast") return g.contrast = value, true;
    if (field == "temperature") return g.temperature = value, true;
    if (field == "tint") return g.tint = value, true;
    if (field == "saturation") return g.saturation = value / 100, true;
    if (field == "vibrance") return g.vibrance = value / 100, true;
    if (double* wheel = wheelField(g, field)) return *wheel = value, true;
    static const std::string density = "density.";
    if (field.compare(0, density.size(), density) != 0) return false;
    const std::string name = field.substr(density.size());
    for (const DensityValue& d : kDensityValues)
        if (name == d.key) return g.density.*d.field = value / 100, true;
    if (name == "limit" && (value == 0 || value == 1 || value == 2)) return g.density.limit = int(value), true;
    if (name == "template" && (value == 0 || value == 1)) return g.density.templateOn = value == 1, true;
    return false;
}

const std::string& gradeParamNames() {
    static const std::string names =
        "exposure|contrast|saturation|vibrance|temperature|tint|lift|gamma|gain|offset (each wheel's channel: liftR, "
        "gammaG, gainB...)|density.global|density.red|.cyan|.green|.magenta|.blue|.yellow (-100..100)|density.mix "
        "(%)|density.limit (rec709|rec2020|off)|density.template (on|off)";
    return names;
}

std::string densitySummary(const ColorDensity& d) {
    std::string density;
    for (const DensityValue& n : kDensityValues)
        if (n.field != &ColorDensity::mix && d.*n.field != 0)
            density += dravkit::formatString("%s %s %+.0f", density.empty() ? "" : ",", n.key, d.*n.field * 100);
    static const char* const kLimits[] = {"Rec.709", "Rec.2020", "Off"};
    return dravkit::formatString("density%s (mix %.0f %%, limit %s%s)", density.empty() ? " as shot" : density.c_str(),
                                 d.mix * 100, kLimits[d.limit >= 0 && d.limit <= 2 ? d.limit : 0],
                                 d.templateOn ? ", the template's rows" : "");
}

std::string gradeSummary(const ColorGrade& g) {
    if (gradeIsNeutral(g)) return "as shot";
    std::vector<std::string> parts;
    if (g.exposure != 0) parts.push_back(dravkit::formatString("%+.2f EV", g.exposure));
    for (const GradeWheel& w : kGradeWheels) {
        if (g.*w.master != w.neutral) parts.push_back(dravkit::formatString("%s %.3g", w.name, g.*w.master));
        for (int c = 0; c < 3; ++c)
            if ((g.*w.channels)[c] != w.neutral)
                parts.push_back(dravkit::formatString("%s%c %.3g", w.name, "RGB"[c], (g.*w.channels)[c]));
    }
    if (g.contrast != 0) parts.push_back(dravkit::formatString("contrast %+.0f", g.contrast));
    if (g.saturation != 1) parts.push_back(dravkit::formatString("saturation %.0f %%", g.saturation * 100));
    if (g.vibrance != 0) parts.push_back(dravkit::formatString("vibrance %+.0f %%", g.vibrance * 100));
    if (g.temperature != 0) parts.push_back(dravkit::formatString("temperature %+.0f", g.temperature));
    if (g.tint != 0) parts.push_back(dravkit::formatString("tint %+.0f", g.tint));
    const ColorDensity& d = g.density;
    if (!sameDensity(d, ColorDensity{})) parts.push_back(densitySummary(d));
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

}  // namespace quor
