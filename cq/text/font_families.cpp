#include "cq/text/font_families.h"

#include "cq/text/font_paths.h"
#include "cq/text/text_services.h"
#include "dravkit/log.h"
#include "quor/subtitles/mac_face_names.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace cq::text {

namespace {

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::atomic<bool> macFacesLogged{false};
// Atomic too: faces are resolved on render threads as well.
std::atomic<bool> substitutionLogged{false};

Face* interfaceSansFace(bool bold) {
    const std::string& family = fontRoles().interfaceSansFamily;
    Face* face = closestSystemFace(family, bold ? weightValue(700) : 0.0, true);
    return face ? face : closestSystemFace(family, 0.0, true);
}

}  // namespace

void logMacFacesOnce() {
    if (macFacesLogged.exchange(true)) return;
    const std::string reason = unavailableReason();
    if (!reason.empty())
        dravkit::logMessage("fonts", "%s", reason.c_str());
    else
        dravkit::logMessage("fonts", "the Mac's faces on Linux: %s", describeMacFaces().c_str());
}

std::string weightName(const std::string& style) {
    const std::string s = lowered(style);
    auto has = [&](const char* word) { return s.find(word) != std::string::npos; };
    if (has("black") || has("heavy")) return "black";
    if (has("bold")) return "bold";
    if (has("medium") || has("semi")) return "medium";
    if (has("light") || has("thin")) return "light";
    return "regular";
}

double weightValueOfName(const std::string& word) {
    if (word == "light") return -0.4;
    if (word == "medium") return 0.23;
    if (word == "bold") return 0.4;
    if (word == "black") return 0.62;
    return 0;
}

Face* substituteFace(const std::string& family, const std::string& weightWord) {
    std::string name = quor::macFaceNameFor(family, weightWord);
    if (name.empty()) name = quor::macFaceNameFor("Avenir", weightWord);
    if (!name.empty()) {
        Face* face = nullptr;
        if (const MacFace* row = macFaceByFullName(name)) face = faceFromFile(*row);
        if (!face)
            if (const MacFace* row = macFaceByPostScriptName(name)) face = faceFromFile(*row);
        if (!face) face = systemFaceByFullName(name);
        if (!face) face = systemFaceByPostScriptName(name);
        if (face) return face;
    }
    Face* face = interfaceSansFace(weightWord == "bold" || weightWord == "black");
    if (!substitutionLogged.exchange(true)) {
        const std::string used = face ? face->names.fullName : std::string("no installed face");
        dravkit::logMessage("fonts", "%s (%s): not found (the included fonts' folder missing?): %s in its place",
                            name.c_str(), weightWord.c_str(), used.c_str());
    }
    return face;
}

Face* faceForFamily(const std::string& family, double x, bool preferNormalWidth) {
    if (Face* face = closestSystemFace(family, x, preferNormalWidth)) return face;
    const MacFace* best = nullptr;
    double bestCost = 1e9;
    for (const MacFace* row : macFacesOfFamily(family)) {
        const double cost = std::fabs(weightValue(row->weight) - x) + (preferNormalWidth && row->condensed ? 0.2 : 0);
        if (cost < bestCost) {
            bestCost = cost;
            best = row;
        }
    }
    return best ? faceFromFile(*best) : nullptr;
}

Face* faceForFamilyAndWeight(const std::string& family, const std::string& weightWord) {
    return faceForFamily(family, weightValueOfName(weightWord), false);
}

Face* faceForSpec(const std::string& fontSpec) {
    logMacFacesOnce();
    if (const std::size_t unit = fontSpec.find('\x1f'); unit != std::string::npos) {
        const std::string family = fontSpec.substr(0, unit), style = fontSpec.substr(unit + 1);
        if (!quor::macFaceNameFor(family, style).empty()) return substituteFace(family, style);
        if (Face* face = faceForFamily(family, weightValueOfName(style), false)) return face;
        return substituteFace("Avenir", style);
    }
    const std::size_t first = fontSpec.find('\x1e');
    const std::string name = fontSpec.substr(0, first);
    std::string substituteFamily = "Avenir", weight = "bold";
    if (first != std::string::npos) {
        const std::size_t second = fontSpec.find('\x1e', first + 1);
        const std::string family = fontSpec.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                           : second - first - 1);
        weight = weightName(second == std::string::npos ? std::string() : fontSpec.substr(second + 1));
        if (!quor::macFaceNameFor(family, weight).empty()) substituteFamily = family;
    }
    if (name.empty()) return substituteFace(substituteFamily, weight);
    if (Face* face = systemFaceByPostScriptName(name)) return face;
    if (const MacFace* row = macFaceByPostScriptName(name))
        if (Face* face = faceFromFile(*row)) return face;
    return substituteFace(substituteFamily, weight);
}

bool faceNamesForWeight(const std::string& family, double x, std::string& postScriptName, std::string& faceFamily,
                        std::string& style) {
    Face* face = faceForFamily(family, x, true);
    if (!face) return false;
    postScriptName = face->names.postScriptName;
    faceFamily = face->names.family.empty() ? family : face->names.family;
    style = face->names.style;
    releaseFace(face);
    return !postScriptName.empty();
}

bool faceNamesForWeightName(const std::string& family, const std::string& weightWord, std::string& postScriptName,
                            std::string& faceFamily, std::string& style) {
    return faceNamesForWeight(family, weightValueOfName(weightWord), postScriptName, faceFamily, style);
}

double weightValueOfFace(const std::string& postScriptName) {
    if (Face* face = systemFaceByPostScriptName(postScriptName)) {
        const double value = face->weightValue;
        releaseFace(face);
        return value;
    }
    if (const MacFace* row = macFaceByPostScriptName(postScriptName)) return weightValue(row->weight);
    return 0;
}

std::vector<std::string> fontFamilies() {
    logMacFacesOnce();
    std::vector<std::string> out = systemFamilyNames();
    if (!ownFontsFolder().empty())
        for (std::string& family : macFamilies()) out.push_back(std::move(family));
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        const std::string la = lowered(a), lb = lowered(b);
        return la != lb ? la < lb : a < b;
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool hasFontFamily(const std::string& name, std::string* listedFamily) {
    const std::string wanted = lowered(name);
    for (const std::string& family : fontFamilies())
        if (family == name || lowered(family) == wanted) {
            if (listedFamily) *listedFamily = family;
            return true;
        }
    return false;
}

bool measureTexts(const std::string& fontSpec, double size, double tracking, const std::vector<std::string>& texts,
                  std::vector<double>& widths, double& ascent, double& descent) {
    widths.clear();
    ascent = descent = 0;
    Face* face = faceForSpec(fontSpec);
    if (!face || !(size > 0)) {
        releaseFace(face);
        return false;
    }
    const VerticalMetrics metrics = verticalMetrics(face);
    ascent = size * metrics.ascent;
    descent = size * metrics.descent;
    FaceCollection collection;
    const bool made = singleFaceCollection(face->reference, collection);
    releaseFace(face);
    if (!made) return false;
    const TextFormat format = makeTextFormat(collection, size);
    GlyphRun run;
    for (const std::string& text : texts) {
        double width = 0;
        if (!text.empty() && shapeText(format, text, run)) {
            for (float a : run.advances) width += a;
            if (run.glyphs.size() > 1) width += double(run.glyphs.size() - 1) * tracking;
        }
        widths.push_back(width);
    }
    return true;
}

}  // namespace cq::text
