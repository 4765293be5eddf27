#include "cq/text/font_axes.h"

#include "cq/text/font_families.h"
#include "dravkit/log.h"
#include "dravkit/sequence/json.h"
#include "quor/motion/composition.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <cmath>

namespace quor::motion {

namespace {

using dravkit::sequence::Json;

struct Axis {
    std::uint32_t tag;  // first character in the lowest byte
    double min, max, defaultValue, value;
    unsigned nameId;
};

std::uint32_t swapTag(std::uint32_t tag) {
    return (tag & 0xFF) << 24 | ((tag >> 8) & 0xFF) << 16 | ((tag >> 16) & 0xFF) << 8 | (tag >> 24);
}

// The face's axes with its current values; empty for a static face.
std::vector<Axis> faceAxes(const cq::text::Face* face) {
    std::vector<Axis> out;
    if (!face || !face->ftFace || !FT_HAS_MULTIPLE_MASTERS(face->ftFace)) return out;
    FT_Face ft = face->ftFace;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(ft, &mm) != 0) return out;
    std::vector<FT_Fixed> coords(mm->num_axis);
    const bool current = FT_Get_Var_Design_Coordinates(ft, mm->num_axis, coords.data()) == 0;
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        const FT_Var_Axis& a = mm->axis[i];
        out.push_back({swapTag(std::uint32_t(a.tag)), a.minimum / 65536.0, a.maximum / 65536.0, a.def / 65536.0,
                       (current ? coords[i] : a.def) / 65536.0, a.strid});
    }
    FT_Done_MM_Var(ft->glyph->library, mm);
    return out;
}

}  // namespace

std::optional<cq::text::FaceReference> applyFontAxes(const cq::text::Face* face, const Json* values,
                                                     std::string& description) {
    if (!face) return std::nullopt;
    cq::text::FaceReference reference = face->reference;
    if (!values || values->kind != Json::Object || values->members.empty()) return reference;
    std::vector<Axis> axes = faceAxes(face);
    if (axes.empty()) return reference;
    bool changed = false;
    for (const auto& [name, value] : values->members) {
        if (name.size() != 4 || value.kind != Json::Number || !std::isfinite(value.number)) continue;
        std::uint32_t tag = 0;
        for (int i = 0; i < 4; ++i) tag |= std::uint32_t(static_cast<unsigned char>(name[std::size_t(i)])) << (8 * i);
        if (tag == 0) continue;
        for (const Axis& axis : axes) {
            if (axis.tag != tag || !(axis.max > axis.min)) continue;
            const double v = std::clamp(value.number, axis.min, axis.max);
            for (Axis& same : axes)
                if (same.tag == tag) same.value = v;
            description += dravkit::formatString("%s%s %.0f", description.empty() ? "" : ", ", name.c_str(), v);
            changed = true;
        }
    }
    // The values lie within the face's own ranges, so FreeType takes them
    // whenever the face itself opens.
    if (changed) {
        reference.axes.clear();
        for (const Axis& axis : axes) reference.axes.push_back({axis.tag, float(axis.value)});
    }
    return reference;
}

std::vector<FontAxis> fontAxes(const Composition& composition, const TextDocument& document) {
    std::vector<FontAxis> out;
    cq::text::Face* face = cq::text::faceForSpec(fontSpec(composition, document.fontName));
    if (!face) return out;
    const Json* va = document.extras.kind == Json::Object ? document.extras.find("va") : nullptr;
    for (const Axis& axis : faceAxes(face)) {
        if (!(axis.max > axis.min)) continue;
        FontAxis listed;
        listed.tag = axisTagText(axis.tag);
        listed.name = cq::text::nameText(face, int(axis.nameId));
        if (listed.name.empty()) listed.name = listed.tag;
        listed.min = axis.min;
        listed.max = axis.max;
        listed.defaultValue = axis.defaultValue;
        listed.value = axis.value;
        if (va && va->kind == Json::Object)
            if (const Json* v = va->find(listed.tag); v && v->kind == Json::Number && std::isfinite(v->number))
                listed.value = std::clamp(v->number, axis.min, axis.max);
        out.push_back(std::move(listed));
    }
    cq::text::releaseFace(face);
    return out;
}

}  // namespace quor::motion
