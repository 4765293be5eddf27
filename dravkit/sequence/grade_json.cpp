#include "dravkit/sequence/grade_json.h"

namespace dravkit::sequence {

using dravkit::ui::ColorDensity;
using dravkit::ui::ColorGrade;

const GradeWheel kGradeWheels[4] = {
    {"lift", 0, &ColorGrade::lift, &ColorGrade::liftRgb},
    {"gamma", 1, &ColorGrade::gamma, &ColorGrade::gammaRgb},
    {"gain", 1, &ColorGrade::gain, &ColorGrade::gainRgb},
    {"offset", 0, &ColorGrade::offset, &ColorGrade::offsetRgb},
};
const DensityValue kDensityValues[8] = {
    {"global", &ColorDensity::global}, {"red", &ColorDensity::red},       {"cyan", &ColorDensity::cyan},
    {"green", &ColorDensity::green},   {"magenta", &ColorDensity::magenta}, {"blue", &ColorDensity::blue},
    {"yellow", &ColorDensity::yellow}, {"mix", &ColorDensity::mix},
};
const GradeBasic kGradeBasics[5] = {{"exposureEv", &ColorGrade::exposure},
                                    {"contrast", &ColorGrade::contrast},
                                    {"saturation", &ColorGrade::saturation},
                                    {"temperature", &ColorGrade::temperature},
                                    {"tint", &ColorGrade::tint}};

namespace {

double numberOr(const Json& object, std::string_view key, double fallback) {
    const Json* v = object.find(key);
    return v && v->kind == Json::Number ? v->number : fallback;
}

}  // namespace

const char* densityLimitWord(int32_t limit) { return limit == 1 ? "rec2020" : limit == 2 ? "off" : "rec709"; }

bool sameDensity(const ColorDensity& a, const ColorDensity& b) {
    for (const DensityValue& d : kDensityValues)
        if (!(a.*d.field == b.*d.field)) return false;
    return a.limit == b.limit && a.templateOn == b.templateOn;
}

bool sameGrade(const ColorGrade& a, const ColorGrade& b) {
    for (const GradeBasic& f : kGradeBasics)
        if (!(a.*f.field == b.*f.field)) return false;
    if (!(a.vibrance == b.vibrance)) return false;
    for (const GradeWheel& w : kGradeWheels) {
        if (!(a.*w.master == b.*w.master)) return false;
        for (int c = 0; c < 3; ++c)
            if (!((a.*w.channels)[c] == (b.*w.channels)[c])) return false;
    }
    return sameDensity(a.density, b.density);
}

bool gradeIsNeutral(const ColorGrade& grade) { return sameGrade(grade, ColorGrade{}); }

void neutralDensity(ColorGrade& grade) { grade.density = ColorDensity{}; }

Json gradeToJson(const ColorGrade& g) {
    if (gradeIsNeutral(g)) return Json();
    Json out = Json::makeObject();
    forEachGradeNumber(g, [&](std::string_view key, double v) { out.set(key, Json::makeNumber(v)); });
    if (!sameDensity(g.density, ColorDensity{})) {
        Json d = Json::makeObject();
        for (const DensityValue& v : kDensityValues) d.set(v.key, Json::makeNumber(g.density.*v.field));
        d.set("limit", Json::makeString(densityLimitWord(g.density.limit)));
        d.set("template", Json::makeBool(g.density.templateOn));
        out.set("density", std::move(d));
    }
    return out;
}

ColorGrade gradeFromJson(const Json& value) {
    ColorGrade g;
    if (value.kind != Json::Object) return g;
    for (const GradeBasic& f : kGradeBasics) g.*f.field = numberOr(value, f.key, g.*f.field);
    g.vibrance = numberOr(value, "vibrance", 0);
    for (const GradeWheel& w : kGradeWheels) {
        g.*w.master = numberOr(value, w.name, w.neutral);
        for (int c = 0; c < 3; ++c) {
            const std::string key = std::string(w.name) + "RGB"[c];
            (g.*w.channels)[c] = numberOr(value, key, w.neutral);
        }
    }
    const Json* d = value.find("density");
    if (d && d->kind == Json::Object) {
        for (const DensityValue& v : kDensityValues) g.density.*v.field = numberOr(*d, v.key, g.density.*v.field);
        const Json* limit = d->find("limit");
        const std::string word = limit && limit->kind == Json::String ? limit->text : std::string();
        g.density.limit = word == "rec2020" ? 1 : word == "off" ? 2 : 0;
        const Json* on = d->find("template");
        g.density.templateOn = on && on->kind == Json::Bool && on->boolean;
    }
    return g;
}

}  // namespace dravkit::sequence
