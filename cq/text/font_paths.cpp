#include "cq/text/font_paths.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace cq::text {
namespace {

constexpr const char* kNunito = "nunito-sans/NunitoSans.ttc";
constexpr const char* kArchivo = "archivo/Archivo.ttc";
constexpr const char* kJost = "jost/Jost.ttc";
constexpr const char* kBodoni = "bodoni-moda/BodoniModa.ttc";
constexpr const char* kJetBrains = "jetbrains-mono/JetBrainsMono.ttc";

constexpr const char* kAvenir = "/System/Library/Fonts/Avenir.ttc";
constexpr const char* kAvenirNext = "/System/Library/Fonts/Avenir Next.ttc";
constexpr const char* kHelvetica = "/System/Library/Fonts/HelveticaNeue.ttc";
constexpr const char* kFutura = "/System/Library/Fonts/Supplemental/Futura.ttc";
constexpr const char* kDidot = "/System/Library/Fonts/Supplemental/Didot.ttc";
constexpr const char* kGill = "/System/Library/Fonts/Supplemental/GillSans.ttc";
constexpr const char* kMenlo = "/System/Library/Fonts/Menlo.ttc";

const MacFontFile kFontFiles[] = {
    {kAvenir, kNunito, FontRole::None},
    {kAvenirNext, kNunito, FontRole::None},
    {kHelvetica, kArchivo, FontRole::None},
    {kFutura, kJost, FontRole::None},
    {kDidot, kBodoni, FontRole::None},
    {kGill, kNunito, FontRole::None},
    {kMenlo, kJetBrains, FontRole::None},
    {"/System/Library/Fonts/SFNSMono.ttf", kJetBrains, FontRole::None},
    {"/System/Library/Fonts/SFNS.ttf", nullptr, FontRole::InterfaceSans},
    {"/System/Library/Fonts/Supplemental/Arial.ttf", nullptr, FontRole::Arial},
    {"/System/Library/Fonts/Supplemental/Arial Unicode.ttf", nullptr, FontRole::Symbols},
};

constexpr std::size_t kMaxFontBytes = 2147483647;

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool equalsIgnoringCase(const char* a, const std::string& b) { return ::strcasecmp(a, b.c_str()) == 0; }

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// --- fontconfig roles ---------------------------------------------------------------

struct Match {
    std::string file, family;
};

// The face fontconfig prefers for a family, when it has every character of
// `chars` and covers `lang` (either may be empty).
Match matchRole(FcConfig* config, const char* family, const std::u32string& chars, const char* lang) {
    Match out;
    FcPattern* p = FcPatternCreate();
    if (!p) return out;
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcCharSet* wanted = nullptr;
    if (!chars.empty()) {
        wanted = FcCharSetCreate();
        for (char32_t c : chars) FcCharSetAddChar(wanted, FcChar32(c));
        FcPatternAddCharSet(p, FC_CHARSET, wanted);
    }
    if (lang) FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config, p, &result);
    if (found) {
        FcChar8* file = nullptr;
        FcChar8* name = nullptr;
        FcCharSet* has = nullptr;
        FcLangSet* langs = nullptr;
        bool fits = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
        if (fits && wanted)
            fits = FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch &&
                   FcCharSetIsSubset(wanted, has);
        if (fits && lang)
            fits = FcPatternGetLangSet(found, FC_LANG, 0, &langs) == FcResultMatch &&
                   FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) != FcLangDifferentLang;
        if (fits && isRegularFile(reinterpret_cast<const char*>(file))) {
            out.file = reinterpret_cast<const char*>(file);
            if (FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch)
                out.family = reinterpret_cast<const char*>(name);
        }
        FcPatternDestroy(found);
    }
    if (wanted) FcCharSetDestroy(wanted);
    FcPatternDestroy(p);
    return out;
}

void addOnce(std::vector<std::string>& list, const std::string& file) {
    if (!file.empty() && std::find(list.begin(), list.end(), file) == list.end()) list.push_back(file);
}

// The signs the interface draws from the symbols face: popup triangles,
// check marks, arrows.
const std::u32string kSigns = U"\u2713\u25BE\u25B8\u25B4\u25C2";

struct OwnFolder {
    std::mutex mutex;
    bool found = false;
    std::string path;
};
OwnFolder& ownFolder() {
    static OwnFolder record;
    return record;
}

}  // namespace

const std::vector<MacFace>& macFaces() {
    static const std::vector<MacFace> table = {
        {kAvenir, "Avenir", "Light", "Avenir Light", "Avenir-Light", 300, false, kNunito, 1, "Nunito Sans Light"},
        {kAvenir, "Avenir", "Book", "Avenir Book", "Avenir-Book", 400, false, kNunito, 2, "Nunito Sans Regular"},
        {kAvenir, "Avenir", "Roman", "Avenir Roman", "Avenir-Roman", 400, false, kNunito, 2, "Nunito Sans Regular"},
        {kAvenir, "Avenir", "Medium", "Avenir Medium", "Avenir-Medium", 500, false, kNunito, 3, "Nunito Sans Medium"},
        {kAvenir, "Avenir", "Heavy", "Avenir Heavy", "Avenir-Heavy", 800, false, kNunito, 6, "Nunito Sans ExtraBold"},
        {kAvenir, "Avenir", "Black", "Avenir Black", "Avenir-Black", 900, false, kNunito, 7, "Nunito Sans Black"},
        {kAvenirNext, "Avenir Next", "Ultra Light", "Avenir Next Ultra Light", "AvenirNext-UltraLight", 200, false,
         kNunito, 0, "Nunito Sans ExtraLight"},
        {kAvenirNext, "Avenir Next", "Regular", "Avenir Next Regular", "AvenirNext-Regular", 400, false, kNunito, 2,
         "Nunito Sans Regular"},
        {kAvenirNext, "Avenir Next", "Medium", "Avenir Next Medium", "AvenirNext-Medium", 500, false, kNunito, 3,
         "Nunito Sans Medium"},
        {kAvenirNext, "Avenir Next", "Demi Bold", "Avenir Next Demi Bold", "AvenirNext-DemiBold", 600, false, kNunito,
         4, "Nunito Sans SemiBold"},
        {kAvenirNext, "Avenir Next", "Bold", "Avenir Next Bold", "AvenirNext-Bold", 700, false, kNunito, 5,
         "Nunito Sans Bold"},
        {kAvenirNext, "Avenir Next", "Heavy", "Avenir Next Heavy", "AvenirNext-Heavy", 900, false, kNunito, 7,
         "Nunito Sans Black"},
        {kHelvetica, "Helvetica Neue", "Light", "Helvetica Neue Light", "HelveticaNeue-Light", 300, false, kArchivo, 0,
         "Archivo Light"},
        {kHelvetica, "Helvetica Neue", "Regular", "Helvetica Neue", "HelveticaNeue", 400, false, kArchivo, 1,
         "Archivo Regular"},
        {kHelvetica, "Helvetica Neue", "Medium", "Helvetica Neue Medium", "HelveticaNeue-Medium", 500, false, kArchivo,
         2, "Archivo Medium"},
        {kHelvetica, "Helvetica Neue", "Bold", "Helvetica Neue Bold", "HelveticaNeue-Bold", 700, false, kArchivo, 3,
         "Archivo Bold"},
        {kHelvetica, "Helvetica Neue", "Condensed Black", "Helvetica Neue Condensed Black",
         "HelveticaNeue-CondensedBlack", 900, true, kArchivo, 4, "Archivo Condensed Black"},
        {kFutura, "Futura", "Medium", "Futura Medium", "Futura-Medium", 500, false, kJost, 0, "Jost* Medium"},
        {kFutura, "Futura", "Bold", "Futura Bold", "Futura-Bold", 700, false, kJost, 1, "Jost* Bold"},
        {kFutura, "Futura", "Condensed ExtraBold", "Futura Condensed ExtraBold", "Futura-CondensedExtraBold", 800, true,
         kJost, 2, "Jost* Heavy"},
        {kDidot, "Didot", "Regular", "Didot", "Didot", 400, false, kBodoni, 0, "Bodoni Moda Regular"},
        {kDidot, "Didot", "Bold", "Didot Bold", "Didot-Bold", 700, false, kBodoni, 1, "Bodoni Moda Bold"},
        {kGill, "Gill Sans", "Light", "Gill Sans Light", "GillSans-Light", 300, false, kNunito, 1, "Nunito Sans Light"},
        {kGill, "Gill Sans", "Regular", "Gill Sans", "GillSans", 400, false, kNunito, 2, "Nunito Sans Regular"},
        {kGill, "Gill Sans", "SemiBold", "Gill Sans SemiBold", "GillSans-SemiBold", 600, false, kNunito, 4,
         "Nunito Sans SemiBold"},
        {kGill, "Gill Sans", "Bold", "Gill Sans Bold", "GillSans-Bold", 700, false, kNunito, 5, "Nunito Sans Bold"},
        {kGill, "Gill Sans", "UltraBold", "Gill Sans UltraBold", "GillSans-UltraBold", 900, false, kNunito, 7,
         "Nunito Sans Black"},
        {kMenlo, "Menlo", "Regular", "Menlo Regular", "Menlo-Regular", 400, false, kJetBrains, 0,
         "JetBrains Mono Regular"},
        {kMenlo, "Menlo", "Bold", "Menlo Bold", "Menlo-Bold", 700, false, kJetBrains, 1, "JetBrains Mono Bold"},
    };
    return table;
}

const MacFontFile* macFontFile(const std::string& path) {
    for (const MacFontFile& row : kFontFiles)
        if (path == row.macPath) return &row;
    return nullptr;
}

FontRoles findFontRoles(const std::string& configFile) {
    FontRoles roles;
    FcConfig* config = nullptr;
    if (configFile.empty()) {
        config = FcInitLoadConfigAndFonts();
    } else {
        config = FcConfigCreate();
        if (config && (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configFile.c_str()), FcTrue) ||
                       !FcConfigBuildFonts(config))) {
            FcConfigDestroy(config);
            config = nullptr;
        }
    }
    if (!config) return roles;
    const Match sans = matchRole(config, "sans-serif", {}, nullptr);
    const Match arial = matchRole(config, "Arial", {}, nullptr);
    const Match symbols = matchRole(config, "sans-serif", kSigns, nullptr);
    const Match japanese = matchRole(config, "sans-serif", {}, "ja");
    const Match chinese = matchRole(config, "sans-serif", {}, "zh-cn");
    const Match korean = matchRole(config, "sans-serif", {}, "ko");
    const Match indic = matchRole(config, "sans-serif", {}, "hi");
    roles.interfaceSans = sans.file;
    roles.interfaceSansFamily = sans.family;
    roles.arial = arial.file;
    roles.arialFamily = arial.family;
    roles.symbols = symbols.file;
    roles.symbolsFamily = symbols.family;
    for (const Match* m : {&chinese, &japanese, &korean, &indic, &arial, &sans}) addOnce(roles.fallback, m->file);
    for (const Match* m : {&japanese, &chinese, &korean}) addOnce(roles.cjk, m->file);
    FcConfigDestroy(config);
    return roles;
}

const FontRoles& fontRoles() {
    static const FontRoles roles = findFontRoles("");
    return roles;
}
const std::vector<std::string>& fallbackFontFiles() { return fontRoles().fallback; }
const std::vector<std::string>& cjkFontFiles() { return fontRoles().cjk; }

std::string findOwnFontsFolder(const std::string& exePath) {
    const std::string probe = "/nunito-sans/NunitoSans.ttc";
    std::string folder = parentFolder(exePath);
    if (folder.empty()) return {};
    if (isRegularFile(folder + "/fonts" + probe)) return folder + "/fonts";
    for (int i = 0; i < 5 && !folder.empty(); ++i, folder = parentFolder(folder)) {
        const std::string candidate = folder + "/third_party/fonts";
        if (isRegularFile(candidate + probe)) return candidate;
    }
    return {};
}

std::string findOwnFontsFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || std::size_t(n) >= sizeof buffer) return {};
    return findOwnFontsFolder(std::string(buffer, std::size_t(n)));
}

std::string ownFontsFolder() {
    OwnFolder& record = ownFolder();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (!record.found) {
        record.path = findOwnFontsFolder();
        record.found = true;
    }
    return record.path;
}

std::string ownFontPath(const std::string& ownFile) {
    const std::string folder = ownFontsFolder();
    if (folder.empty()) return {};
    const std::string path = folder + "/" + ownFile;
    return isRegularFile(path) ? path : std::string();
}

std::string fontFileFor(const std::string& path) {
    const MacFontFile* row = macFontFile(path);
    if (!row) return path;
    std::string served;
    if (row->ownFile) {
        served = ownFontPath(row->ownFile);
    } else {
        const FontRoles& roles = fontRoles();
        served = row->role == FontRole::InterfaceSans ? roles.interfaceSans
                 : row->role == FontRole::Arial       ? roles.arial
                                                      : roles.symbols;
        if (!isRegularFile(served)) served.clear();
    }
    return served.empty() ? path : served;
}

bool fontFileExists(const std::string& path) { return isRegularFile(fontFileFor(path)); }

std::vector<unsigned char> fontFileBytes(const std::string& path) {
    std::vector<unsigned char> out;
    const std::string file = fontFileFor(path);
    // Not blocking on open: a FIFO named by a project must not hold the UI.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= kMaxFontBytes) {
        out.resize(std::size_t(st.st_size));
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += std::size_t(n);
        }
        out.resize(got);  // a file that shrank while being read
    }
    ::close(fd);
    return out;
}

unsigned char* fontFileData(const std::string& path, int& length) {
    length = 0;
    const std::vector<unsigned char> bytes = fontFileBytes(path);
    if (bytes.empty()) return nullptr;
    auto* data = static_cast<unsigned char*>(std::malloc(bytes.size()));
    if (!data) return nullptr;
    std::memcpy(data, bytes.data(), bytes.size());
    length = int(bytes.size());
    return data;
}

std::vector<std::pair<int, std::string>> macFacesInFile(const std::string& path) {
    std::vector<std::pair<int, std::string>> out;
    const MacFontFile* row = macFontFile(path);
    if (!row || !row->ownFile) return out;
    for (const MacFace& f : macFaces())
        if (path == f.macFile) out.emplace_back(f.ownIndex, f.fullName);
    return out;
}

namespace {
const MacFace* macFaceBy(const char* MacFace::*field, const std::string& name) {
    for (const MacFace& f : macFaces())
        if (equalsIgnoringCase(f.*field, name)) return &f;
    return nullptr;
}
}  // namespace

const MacFace* macFaceByFullName(const std::string& name) { return macFaceBy(&MacFace::fullName, name); }
const MacFace* macFaceByPostScriptName(const std::string& name) { return macFaceBy(&MacFace::postScriptName, name); }

std::vector<const MacFace*> macFacesOfFamily(const std::string& family) {
    std::vector<const MacFace*> out;
    for (const MacFace& f : macFaces())
        if (equalsIgnoringCase(f.family, family)) out.push_back(&f);
    return out;
}

std::vector<std::string> macFamilies() {
    std::vector<std::string> out;
    for (const MacFace& f : macFaces())
        if (std::find(out.begin(), out.end(), f.family) == out.end()) out.push_back(f.family);
    std::stable_sort(out.begin(), out.end(),
                     [](const std::string& a, const std::string& b) { return lowered(a) < lowered(b); });
    return out;
}

std::string describeFace(const std::string& name, const std::string& path) {
    const std::string served = fontFileFor(path);
    if (served == path) return name + " (" + path + ")";
    const MacFace* row = macFaceByFullName(name);
    const std::string shown = row && row->ownFace ? row->ownFace : name;
    std::string out = shown + " (" + served;
    if (shown != name) out += ", for the Mac's " + name;
    return out + ")";
}

std::string describeMacFaces() {
    std::string out;
    for (const MacFace& f : macFaces()) {
        if (!out.empty()) out += ", ";
        out += std::string(f.fullName) + " = " + f.ownFace;
    }
    const std::string folder = ownFontsFolder();
    out += " (OFL, included: " + (folder.empty() ? std::string("their folder NOT found") : folder) + ")";
    const FontRoles& roles = fontRoles();
    auto face = [](const std::string& family) { return family.empty() ? std::string("none found") : family; };
    out += "; SF = " + face(roles.interfaceSansFamily) + ", Arial = " + face(roles.arialFamily) +
           ", Arial Unicode = " + face(roles.symbolsFamily) + " (installed)";
    return out;
}

}  // namespace cq::text
