#include "cadrell/project_blocks.h"

#include <charconv>
#include <cstring>

#include "dravkit/sequence/grade_json.h"

namespace cadrell {

namespace {

const char* const kStabWords[] = {"none", "smoothcam", "inertiacam", "tripod", "gyro"};

// The index of word in a list, else the fallback.
template <std::size_t N>
int32_t codeOf(const std::string& word, const char* const (&words)[N], int32_t fallback) {
    for (std::size_t i = 0; i < N; ++i)
        if (word == words[i]) return int32_t(i);
    return fallback;
}

void key(std::string& out, const char* name) {
    out += '"';
    out += name;
    out += "\": ";
}

const char* boolWord(bool v) { return v ? "true" : "false"; }

void appendInteger(std::string& out, int32_t v) {
    char buffer[16];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

}  // namespace

bool isPlain(const ClipLook& l) {
    return l.fit == ClipLook::kMovie && l.scale == 1 && l.x == 0 && l.y == 0 && l.rotationDeg == 0 && !l.flipH &&
           !l.flipV && l.desqueeze == 1 && !(l.skipHeadSec >= 0) && !l.hasColor;
}

bool sameLook(const ClipLook& a, const ClipLook& b) {
    return a.fit == b.fit && a.scale == b.scale && a.x == b.x && a.y == b.y && a.rotationDeg == b.rotationDeg &&
           a.flipH == b.flipH && a.flipV == b.flipV && a.desqueeze == b.desqueeze && a.skipHeadSec == b.skipHeadSec &&
           a.hasColor == b.hasColor && dravkit::sequence::sameGrade(a.color, b.color);
}

ClipLook readClipLook(const Json* value) {
    ClipLook l;
    if (!value || value->kind != Json::Object) return l;
    l.scale = numberOr(value->find("scale"), 1);
    if (const Json* p = value->find("positionPct"); p && p->kind == Json::Array && p->elements.size() == 2) {
        l.x = numberOr(&p->elements[0], 0);
        l.y = numberOr(&p->elements[1], 0);
    }
    l.rotationDeg = numberOr(value->find("rotationDeg"), 0);
    l.flipH = boolOr(value->find("flipH"), false);
    l.flipV = boolOr(value->find("flipV"), false);
    l.desqueeze = numberOr(value->find("desqueeze"), 1);
    Fit fit = Fit::Movie;
    parseFit(stringOr(value->find("fit")), fit);
    l.fit = int32_t(fit);
    l.skipHeadSec = numberOr(value->find("skipHeadSec"), -1);
    if (const Json* c = value->find("color"); c && c->kind == Json::Object) {
        l.hasColor = true;
        l.color = readColorGrade(c);
    }
    return l;
}

void appendClipLook(std::string& out, const ClipLook& l) {
    key(out, "scale");
    appendNumber(out, l.scale);
    out += ", \"positionPct\": [";
    appendNumber(out, l.x);
    out += ", ";
    appendNumber(out, l.y);
    out += "], \"rotationDeg\": ";
    appendNumber(out, l.rotationDeg);
    out += ", \"flipH\": ";
    out += boolWord(l.flipH);
    out += ", \"flipV\": ";
    out += boolWord(l.flipV);
    out += ", \"desqueeze\": ";
    appendNumber(out, l.desqueeze);
    out += ", \"fit\": \"";
    out += fitName(l.fit);
    out += "\", \"skipHeadSec\": ";
    if (l.skipHeadSec >= 0) appendNumber(out, l.skipHeadSec);
    else out += "null";
    out += ", \"color\": ";
    if (l.hasColor) appendColorGrade(out, l.color);
    else out += "null";
}

std::string writeClipLook(const ClipLook& look) {
    std::string out;
    appendClipLook(out, look);
    return out;
}

dravkit::ui::ColorGrade readColorGrade(const Json* value) {
    return value ? dravkit::sequence::gradeFromJson(*value) : dravkit::ui::ColorGrade{};
}

void appendColorGrade(std::string& out, const dravkit::ui::ColorGrade& g) {
    out += '{';
    bool first = true;
    dravkit::sequence::forEachGradeNumber(g, [&](std::string_view name, double v) {
        if (!first) out += ", ";
        first = false;
        appendQuoted(out, name);
        out += ": ";
        appendNumber(out, v);
    });
    if (!dravkit::sequence::sameDensity(g.density, dravkit::ui::ColorDensity{})) {
        out += ", \"density\": {";
        for (const dravkit::sequence::DensityValue& d : dravkit::sequence::kDensityValues) {
            key(out, d.key);
            appendNumber(out, g.density.*d.field);
            out += ", ";
        }
        out += "\"limit\": \"";
        out += dravkit::sequence::densityLimitWord(g.density.limit);
        out += "\", \"template\": ";
        out += boolWord(g.density.templateOn);
        out += '}';
    }
    out += '}';
}

std::string writeColorGrade(const dravkit::ui::ColorGrade& grade) {
    std::string out;
    appendColorGrade(out, grade);
    return out;
}

StabSettings readStabSettings(const Json* value) {
    StabSettings s;
    if (!value || value->kind != Json::Object) return s;
    // "gyro" is what the writer names mode 4, so it reads back as 4.
    s.mode = codeOf(stringOr(value->find("mode")), kStabWords, StabSettings::kNone);
    s.smoothing = numberOr(value->find("smoothing"), 2.5);
    s.kernel = intOr(value->find("kernel"), 15);
    s.ref = intOr(value->find("ref"), 0);
    s.crop = boolOr(value->find("crop"), true);
    return s;
}

const char* stabModeWord(int32_t mode) { return mode >= 0 && mode <= 4 ? kStabWords[mode] : kStabWords[0]; }

void appendStabSettings(std::string& out, const StabSettings& s) {
    out += "\"mode\": \"";
    out += stabModeWord(s.mode);
    out += "\", \"smoothing\": ";
    appendNumber(out, s.smoothing);
    out += ", \"kernel\": ";
    appendInteger(out, s.kernel);
    out += ", \"ref\": ";
    appendInteger(out, s.ref);
    out += ", \"crop\": ";
    out += boolWord(s.crop);
}

}  // namespace cadrell
