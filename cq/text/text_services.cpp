#include "cq/text/text_services.h"

#include "cq/text/font_paths.h"
#include "dravkit/sequence/utf8.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <harfbuzz/hb.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <mutex>
#include <tuple>

namespace cq::text {

struct ShapingFont {
    hb_font_t* font = nullptr;
    ShapingFont() = default;
    ShapingFont(const ShapingFont&) = delete;
    ShapingFont& operator=(const ShapingFont&) = delete;
    ~ShapingFont() { hb_font_destroy(font); }
};

namespace {

// One FreeType library and one fontconfig configuration for the process,
// made on first use. Opening and closing faces takes the library's mutex
// (FreeType asks that of faces sharing a library).
struct Services {
    std::mutex libraryMutex;
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::string reason;
};

Services& services() {
    static Services* s = [] {
        auto* made = new Services;  // lives for the process: faces may be released at exit
        const FT_Error error = FT_Init_FreeType(&made->library);
        if (error) {
            made->library = nullptr;
            made->reason = "FreeType is not available: no text is laid out (FT_Init_FreeType " +
                           std::to_string(error) + ")";
            return made;
        }
        made->config = FcInitLoadConfigAndFonts();
        if (!made->config) made->reason = "fontconfig has no configuration: no installed font is found";
        return made;
    }();
    return *s;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

hb_tag_t toHbTag(std::uint32_t tag) {
    return hb_tag_t((tag & 0xFF) << 24 | ((tag >> 8) & 0xFF) << 16 | ((tag >> 16) & 0xFF) << 8 | (tag >> 24));
}
std::uint32_t fromFtTag(FT_ULong tag) { return toHbTag(std::uint32_t(tag)); }  // the swap is its own inverse

using dravkit::sequence::appendUtf8;

std::string utf16beToUtf8(const FT_Byte* bytes, FT_UInt length) {
    std::string out;
    for (FT_UInt i = 0; i + 1 < length; i += 2) {
        std::uint32_t c = std::uint32_t(bytes[i]) << 8 | bytes[i + 1];
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < length) {
            const std::uint32_t low = std::uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

// The name in English (US) from the Windows or Unicode platform, else the
// first such entry, else a Mac Roman entry read as Latin-1.
std::string sfntName(FT_Face face, int nameId) {
    if (!face || !FT_IS_SFNT(face)) return {};
    const FT_UInt n = FT_Get_Sfnt_Name_Count(face);
    int best = -1, bestRank = 0;
    for (FT_UInt i = 0; i < n; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) || name.name_id != nameId) continue;
        int rank = 0;
        if (name.platform_id == TT_PLATFORM_MICROSOFT &&
            (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4))
            rank = name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 4 : 3;
        else if (name.platform_id == TT_PLATFORM_APPLE_UNICODE)
            rank = 2;
        else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN)
            rank = 1;
        if (rank > bestRank) {
            best = int(i);
            bestRank = rank;
        }
    }
    if (best < 0) return {};
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, FT_UInt(best), &name)) return {};
    if (bestRank >= 2) return utf16beToUtf8(name.string, name.string_len);
    std::string out;
    for (FT_UInt i = 0; i < name.string_len; ++i) appendUtf8(out, name.string[i]);
    return out;
}

// The width class nearest a width in percent of normal.
int stretchOfWidth(double percent) {
    static const double kWidths[] = {50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200};
    int best = 0;
    for (int i = 1; i < 9; ++i)
        if (std::fabs(kWidths[i] - percent) < std::fabs(kWidths[best] - percent)) best = i;
    return best + 1;
}

void closeFtFace(FT_Face face) {
    if (!face) return;
    std::lock_guard<std::mutex> lock(services().libraryMutex);
    FT_Done_Face(face);
}

// A FreeType face at a reference's instance and axis values.
FT_Face openFtFace(const FaceReference& reference) {
    Services& s = services();
    if (!s.library || !isRegularFile(reference.path) || reference.index < 0) return nullptr;
    FT_Face face = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.libraryMutex);
        if (FT_New_Face(s.library, reference.path.c_str(), reference.index, &face)) return nullptr;
    }
    if (!reference.axes.empty() && FT_HAS_MULTIPLE_MASTERS(face)) {
        FT_MM_Var* mm = nullptr;
        if (FT_Get_MM_Var(face, &mm) == 0) {
            std::vector<FT_Fixed> coords(mm->num_axis);
            if (FT_Get_Var_Design_Coordinates(face, mm->num_axis, coords.data()) != 0)
                for (FT_UInt i = 0; i < mm->num_axis; ++i) coords[i] = mm->axis[i].def;
            for (const AxisValue& v : reference.axes)
                for (FT_UInt i = 0; i < mm->num_axis; ++i)
                    if (fromFtTag(mm->axis[i].tag) == v.tag)
                        coords[i] = std::clamp(FT_Fixed(std::lround(double(v.value) * 65536.0)),
                                               mm->axis[i].minimum, mm->axis[i].maximum);
            const FT_Error error = FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
            FT_Done_MM_Var(s.library, mm);
            if (error) {
                closeFtFace(face);
                return nullptr;
            }
        }
    }
    return face;
}

// The face's design coordinates by tag (empty for a static face).
std::vector<std::pair<std::uint32_t, float>> designCoordinates(FT_Face face) {
    std::vector<std::pair<std::uint32_t, float>> out;
    if (!FT_HAS_MULTIPLE_MASTERS(face)) return out;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face, &mm) != 0) return out;
    std::vector<FT_Fixed> coords(mm->num_axis);
    if (FT_Get_Var_Design_Coordinates(face, mm->num_axis, coords.data()) == 0)
        for (FT_UInt i = 0; i < mm->num_axis; ++i)
            out.emplace_back(fromFtTag(mm->axis[i].tag), float(double(coords[i]) / 65536.0));
    FT_Done_MM_Var(services().library, mm);
    return out;
}

// A HarfBuzz font over the same file, instance and coordinates.
hb_font_t* makeHbFont(const FaceReference& reference, FT_Face ftFace) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(reference.path.c_str());
    if (!blob) return nullptr;
    hb_face_t* face = hb_face_create(blob, unsigned(reference.index) & 0xFFFF);
    hb_blob_destroy(blob);
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    const auto coords = designCoordinates(ftFace);
    if (!coords.empty()) {
        std::vector<hb_variation_t> variations;
        for (const auto& [tag, value] : coords) variations.push_back({toHbTag(tag), value});
        hb_font_set_variations(font, variations.data(), unsigned(variations.size()));
    }
    hb_font_make_immutable(font);
    return font;
}

// The instance's own subfamily and PostScript names, for a face opened at a
// named instance.
void instanceNames(FT_Face face, FaceNames& names) {
    const int instance = int(face->face_index >> 16);
    if (instance <= 0 || !FT_HAS_MULTIPLE_MASTERS(face)) return;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face, &mm) != 0) return;
    if (FT_UInt(instance) <= mm->num_namedstyles) {
        const std::string style = sfntName(face, int(mm->namedstyle[instance - 1].strid));
        if (!style.empty()) {
            names.style = style;
            names.fullName = names.family + " " + style;
        }
    }
    FT_Done_MM_Var(services().library, mm);
    if (const char* ps = FT_Get_Postscript_Name(face)) names.postScriptName = ps;
}

struct Listed {
    std::string file;
    int index = 0;
    int weight = 400;
    int stretch = 5;
    bool italic = false;
    bool variable = false;
};

bool patternNumber(FcPattern* p, const char* object, double& out) {
    FcValue v;
    if (FcPatternGet(p, object, 0, &v) != FcResultMatch) return false;
    if (v.type == FcTypeInteger) out = v.u.i;
    else if (v.type == FcTypeDouble) out = v.u.d;
    else return false;
    return true;
}

// The installed faces that match a pattern, static faces before variable
// ones, each group by file and index so that the order does not depend on
// fontconfig's cache.
std::vector<Listed> listFaces(FcPattern* pattern) {
    std::vector<Listed> out;
    Services& s = services();
    if (!s.config || !pattern) return out;
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_WIDTH, FC_SLANT, FC_VARIABLE, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(s.config, pattern, objects);
    FcObjectSetDestroy(objects);
    if (!set) return out;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        Listed e;
        e.file = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(p, FC_INDEX, 0, &index) == FcResultMatch) e.index = index;
        double number = 0;
        if (patternNumber(p, FC_WEIGHT, number)) e.weight = int(std::lround(FcWeightToOpenTypeDouble(number)));
        if (patternNumber(p, FC_WIDTH, number)) e.stretch = stretchOfWidth(number);
        int slant = FC_SLANT_ROMAN;
        if (FcPatternGetInteger(p, FC_SLANT, 0, &slant) == FcResultMatch) e.italic = slant != FC_SLANT_ROMAN;
        FcBool variable = FcFalse;
        if (FcPatternGetBool(p, FC_VARIABLE, 0, &variable) == FcResultMatch) e.variable = variable;
        out.push_back(std::move(e));
    }
    FcFontSetDestroy(set);
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
        return std::tie(a.variable, a.file, a.index) < std::tie(b.variable, b.file, b.index);
    });
    return out;
}

std::vector<Listed> listByString(const char* object, const std::string& text) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(text.c_str()));
    std::vector<Listed> out = listFaces(pattern);
    FcPatternDestroy(pattern);
    return out;
}

Face* systemFaceBy(const char* object, const std::string& text) {
    if (text.empty()) return nullptr;
    const std::vector<Listed> faces = listByString(object, text);
    return faces.empty() ? nullptr : faceFromReference({faces.front().file, faces.front().index, {}}, nullptr);
}

}  // namespace

std::string unavailableReason() { return services().reason; }

Face* faceFromReference(const FaceReference& reference, const MacFace* row) {
    FT_Face ftFace = openFtFace(reference);
    if (!ftFace) return nullptr;
    hb_font_t* hbFont = makeHbFont(reference, ftFace);
    if (!hbFont) {
        closeFtFace(ftFace);
        return nullptr;
    }
    auto* face = new Face;
    face->ftFace = ftFace;
    face->hbFont = hbFont;
    face->reference = reference;
    face->filePath = reference.path;
    face->faceIndex = reference.index;
    if (const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
        if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) face->weight = os2->usWeightClass;
        if (os2->usWidthClass >= 1 && os2->usWidthClass <= 9) face->stretch = os2->usWidthClass;
    } else if (ftFace->style_flags & FT_STYLE_FLAG_BOLD) {
        face->weight = 700;
    }
    // A variable face's instance speaks for itself.
    for (const auto& [tag, value] : designCoordinates(ftFace)) {
        if (tag == 0x74686777u) face->weight = std::clamp(int(std::lround(value)), 1, 1000);  // "wght"
        if (tag == 0x68746477u) face->stretch = stretchOfWidth(value);                        // "wdth"
    }
    face->italic = (ftFace->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    if (row) {
        face->names = {row->postScriptName, row->family, row->style, row->fullName};
        face->weight = row->weight;
        face->ownFace = true;
        face->widthValue = row->condensed ? -0.2 : 0.0;
    } else {
        face->names.postScriptName = sfntName(ftFace, 6);
        if (face->names.postScriptName.empty())
            if (const char* ps = FT_Get_Postscript_Name(ftFace)) face->names.postScriptName = ps;
        face->names.fullName = sfntName(ftFace, 4);
        face->names.family = sfntName(ftFace, 16);
        if (face->names.family.empty()) face->names.family = sfntName(ftFace, 1);
        face->names.style = sfntName(ftFace, 17);
        if (face->names.style.empty()) face->names.style = sfntName(ftFace, 2);
        instanceNames(ftFace, face->names);
        face->widthValue = (std::clamp(face->stretch, 1, 9) - 5) * 0.1;
    }
    face->weightValue = weightValue(face->weight);
    return face;
}

Face* faceFromFile(const MacFace& row) {
    const std::string path = ownFontPath(row.ownFile);
    if (path.empty()) return nullptr;
    return faceFromReference({path, row.ownIndex, {}}, &row);
}

Face* systemFaceByFullName(const std::string& name) { return systemFaceBy(FC_FULLNAME, name); }
Face* systemFaceByPostScriptName(const std::string& name) { return systemFaceBy(FC_POSTSCRIPT_NAME, name); }

Face* closestSystemFace(const std::string& family, double x, bool preferNormalWidth) {
    if (family.empty()) return nullptr;
    std::vector<Listed> faces = listByString(FC_FAMILY, family);
    // A variable font's whole-range entry only when the family has nothing else.
    const bool anyStatic = std::any_of(faces.begin(), faces.end(), [](const Listed& f) { return !f.variable; });
    const Listed* best = nullptr;
    double bestCost = 1e9;
    for (const Listed& f : faces) {
        if (anyStatic && f.variable) continue;
        double cost = std::fabs(weightValue(f.weight) - x) + (f.italic ? 1.0 : 0.0);
        if (preferNormalWidth) cost += std::fabs((std::clamp(f.stretch, 1, 9) - 5) * 0.1);
        if (cost < bestCost) {
            bestCost = cost;
            best = &f;
        }
    }
    return best ? faceFromReference({best->file, best->index, {}}, nullptr) : nullptr;
}

void releaseFace(Face* face) {
    if (!face || face->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    hb_font_destroy(face->hbFont);
    closeFtFace(face->ftFace);
    delete face;
}

const FaceNames* faceNames(const Face* face) { return face ? &face->names : nullptr; }

std::string nameText(const Face* face, int nameId) { return face ? sfntName(face->ftFace, nameId) : std::string(); }

VerticalMetrics verticalMetrics(const Face* face) {
    VerticalMetrics m;
    if (!face || !face->ftFace) return m;
    FT_Face ft = face->ftFace;
    const double units = ft->units_per_EM ? ft->units_per_EM : 1000.0;
    // The Windows metrics of OS/2 (the typographic ones when the font asks
    // for them), else FreeType's own.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF) {
        if (os2->fsSelection & (1u << 7)) {
            m.ascent = os2->sTypoAscender / units;
            m.descent = -os2->sTypoDescender / units;
        } else {
            m.ascent = os2->usWinAscent / units;
            m.descent = os2->usWinDescent / units;
        }
        m.lineGap = std::max<int>(os2->sTypoLineGap, 0) / units;
    } else {
        m.ascent = ft->ascender / units;
        m.descent = -ft->descender / units;
        m.lineGap = std::max(0, ft->height - ft->ascender + ft->descender) / units;
    }
    if (const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA))) {
        const int a = hhea->Ascender, d = hhea->Descender, g = hhea->Line_Gap;
        if (a - d > 0) {
            m.ascent = a / units;
            m.descent = -d / units;
            m.lineGap = std::max(g, 0) / units;
        }
    }
    return m;
}

double weightValue(int weight) {
    static const double kPoints[][2] = {{100, -0.8}, {200, -0.6}, {300, -0.4}, {400, 0},     {500, 0.23},
                                        {600, 0.3},  {700, 0.4},  {800, 0.56}, {900, 0.62}, {950, 0.7}};
    const double w = std::clamp(weight, 100, 950);
    for (std::size_t i = 1; i < std::size(kPoints); ++i)
        if (w <= kPoints[i][0]) {
            const double t = (w - kPoints[i - 1][0]) / (kPoints[i][0] - kPoints[i - 1][0]);
            return kPoints[i - 1][1] + t * (kPoints[i][1] - kPoints[i - 1][1]);
        }
    return 0.7;
}

std::vector<std::string> systemFamilyNames() {
    std::vector<std::string> out;
    Services& s = services();
    if (!s.config) return out;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(s.config, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set) return out;
    for (int i = 0; i < set->nfont; ++i) {
        // The English name when the font has several.
        FcChar8* chosen = nullptr;
        FcChar8* family = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k) {
            FcChar8* lang = nullptr;
            if (!chosen) chosen = family;
            if (FcPatternGetString(set->fonts[i], FC_FAMILYLANG, k, &lang) == FcResultMatch && lang &&
                std::string(reinterpret_cast<const char*>(lang)) == "en") {
                chosen = family;
                break;
            }
        }
        if (!chosen) continue;
        std::string name = reinterpret_cast<const char*>(chosen);
        if (name.empty() || name[0] == '@' || name[0] == '.') continue;
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    }
    FcFontSetDestroy(set);
    return out;
}

bool fallbackReference(const std::u32string& chars, const std::string& family, bool colour, FaceReference& out) {
    Services& s = services();
    if (!s.config || chars.empty()) return false;
    FcCharSet* wanted = FcCharSetCreate();
    for (char32_t c : chars) FcCharSetAddChar(wanted, FcChar32(c));
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcConfigSubstitute(s.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(s.config, pattern, FcFalse, nullptr, &result);
    bool found = false;
    for (int pass = colour ? 0 : 1; pass < 2 && !found; ++pass)
        for (int i = 0; set && i < set->nfont && !found; ++i) {
            FcPattern* p = set->fonts[i];
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            FcBool isColour = FcFalse;
            if (pass == 0 && (FcPatternGetBool(p, FC_COLOR, 0, &isColour) != FcResultMatch || !isColour)) continue;
            if (FcPatternGetCharSet(p, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetIsSubset(wanted, has) ||
                FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file)
                continue;
            int index = 0;
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            out = {reinterpret_cast<const char*>(file), index, {}};
            found = isRegularFile(out.path);
        }
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(wanted);
    return found;
}

hb_font_t* shapingFont(const FaceCollection& collection) {
    return collection.font ? collection.font->font : nullptr;
}

std::string faceReferenceKey(const FaceReference& reference) {
    std::string key = reference.path + "#" + std::to_string(reference.index);
    char value[64];
    for (const AxisValue& a : reference.axes) {
        std::snprintf(value, sizeof value, "#%u=%f", a.tag, double(a.value));
        key += value;
    }
    return key;
}

bool buildSingleFaceCollection(const FaceReference& reference, FaceCollection& out) {
    Face* face = faceFromReference(reference, nullptr);
    if (!face) return false;
    auto font = std::make_shared<ShapingFont>();
    font->font = hb_font_reference(face->hbFont);
    out.font = std::move(font);
    out.family = face->names.family;
    out.weight = face->weight;
    out.style = face->italic ? 2 : 0;
    out.stretch = face->stretch;
    releaseFace(face);
    return !out.family.empty();
}

namespace {
struct CollectionCache {
    std::mutex mutex;
    std::list<std::pair<std::string, FaceCollection>> entries;  // most recently used last
};
CollectionCache& collectionCache() {
    static CollectionCache* cache = new CollectionCache;
    return *cache;
}
}  // namespace

bool singleFaceCollection(const FaceReference& reference, FaceCollection& out) {
    if (reference.path.empty()) return false;
    const std::string key = faceReferenceKey(reference);
    CollectionCache& cache = collectionCache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
            if (it->first == key) {
                cache.entries.splice(cache.entries.end(), cache.entries, it);
                out = it->second;
                return true;
            }
    }
    // Built without the lock: two threads may build one key, and both are kept.
    FaceCollection built;
    if (!buildSingleFaceCollection(reference, built)) return false;
    std::lock_guard<std::mutex> lock(cache.mutex);
    while (cache.entries.size() >= 64) cache.entries.pop_front();
    cache.entries.emplace_back(key, built);
    out = std::move(built);
    return true;
}

TextFormat makeTextFormat(const FaceCollection& collection, double size) {
    return {collection, std::max(size, 0.01)};
}

bool shapeText(const TextFormat& format, const std::string& text, GlyphRun& run) {
    run = GlyphRun();
    hb_font_t* font = shapingFont(format.collection);
    if (!font) return false;
    run.font = format.collection.font;
    run.emSize = float(format.size);
    run.textLength = std::uint32_t(text.size());
    if (text.empty()) return true;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    // Measured as laid out: no ligatures that would change the glyph count.
    static const hb_feature_t kFeatures[] = {{HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                                             {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u}};
    hb_shape(font, buffer, kFeatures, 2);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    int xScale = 0, yScale = 0;
    hb_font_get_scale(font, &xScale, &yScale);
    const double perUnit = format.size / (xScale ? xScale : 1000);
    for (unsigned i = 0; i < count; ++i) {
        run.glyphs.push_back(infos[i].codepoint);
        run.clusters.push_back(infos[i].cluster);
        run.advances.push_back(float(positions[i].x_advance * perUnit));
        run.offsets.emplace_back(float(positions[i].x_offset * perUnit), float(positions[i].y_offset * perUnit));
    }
    hb_buffer_destroy(buffer);
    return true;
}

}  // namespace cq::text
