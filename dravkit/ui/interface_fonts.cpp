#include "dravkit/ui/interface_fonts.h"

#include <cstdlib>
#include <map>
#include <memory>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/ui.h"

namespace dravkit::ui {
namespace {

constexpr const char* kAvenir = "/System/Library/Fonts/Avenir.ttc";
constexpr const char* kReferencePaths[] = {"/System/Library/Fonts/SFNS.ttf",
                                           "/System/Library/Fonts/Supplemental/Arial.ttf"};
constexpr const char* kSansNames[] = {"Avenir Roman", "Avenir Book"};
constexpr const char* kBoldNames[] = {"Avenir Medium", "Avenir Heavy"};
constexpr const char* kMonoPaths[] = {"/System/Library/Fonts/SFNSMono.ttf", "/System/Library/Fonts/Menlo.ttc"};
constexpr const char* kSymbolsPath = "/System/Library/Fonts/Supplemental/Arial Unicode.ttf";
constexpr const char* kFallbackBases[] = {"sans", "sans-bold", "sf", "mono"};

FontFiles& installed() {
    static FontFiles files;
    return files;
}

// The CJK faces' bytes, read once per process and shared by every context
// (nanovg does not own them). A file that could not be read gets no entry
// and is tried again for the next context.
struct CjkBytes {
    std::unique_ptr<unsigned char, decltype(&std::free)> data{nullptr, &std::free};
    int length = 0;
};
std::map<std::string, CjkBytes>& cjkCache() {
    static auto* cache = new std::map<std::string, CjkBytes>();  // lives as long as the contexts may
    return *cache;
}

const FontFaceInfo* faceNamed(const std::vector<FontFaceInfo>& faces, const char* const (&names)[2]) {
    for (const char* name : names)
        for (const FontFaceInfo& f : faces)
            if (f.fullName == name) return &f;
    return nullptr;
}

std::string servedBy(const std::string& path) {
    const FontFiles& f = fontFiles();
    return f.servingFile ? f.servingFile(path) : path;
}

float advance(NVGcontext* vg, const char* face) {
    nvgFontFace(vg, face);
    nvgFontSize(vg, 100);
    return nvgTextBounds(vg, 0, 0, kCalibrationText, nullptr, nullptr);
}

// Adds `fallback` behind each of the interface's faces the context holds;
// the number of additions nanovg accepted.
int addBehindAll(NVGcontext* vg, int fallback) {
    int added = 0;
    for (const char* base : kFallbackBases) {
        const int id = nvgFindFont(vg, base);
        if (id >= 0 && nvgAddFallbackFontId(vg, id, fallback)) ++added;
    }
    return added;
}

// "sans" and "sans-bold" from the Avenir collection's faces, matched in
// width to the reference face; false when any of the three faces fails.
bool loadMatchedFaces(NVGcontext* vg, InterfaceFonts& out, const char* reference,
                      const std::vector<FontFaceInfo>& referenceFaces) {
    const FontFiles& files = fontFiles();
    if (referenceFaces.empty() || !fontAvailable(kAvenir) || !files.faces) return false;
    const std::vector<FontFaceInfo> avenir = files.faces(kAvenir);
    const FontFaceInfo* sans = faceNamed(avenir, kSansNames);
    const FontFaceInfo* bold = faceNamed(avenir, kBoldNames);
    if (!sans || !bold) return false;
    if (createFontFromFile(vg, "sf", reference, 0) < 0 ||
        createFontFromFile(vg, "sans", kAvenir, sans->faceIndex) < 0 ||
        createFontFromFile(vg, "sans-bold", kAvenir, bold->faceIndex) < 0)
        return false;
    out.textFont = kAvenir;
    nvgAddFallbackFont(vg, "sans", "sf");
    nvgAddFallbackFont(vg, "sans-bold", "sf");
    const float k = advance(vg, "sf"), l = advance(vg, "sans"), m = advance(vg, "sans-bold");
    const float sansScale = l > 0 ? k / l : 1, boldScale = m > 0 ? k / m : 1;
    const FontFaceInfo& ref = referenceFaces.front();
    const FaceMetrics sansMetrics = faceMetricsFor(*sans, ref, sansScale);
    setFaceMetrics("sans", sansMetrics);
    setFaceMetrics("sans-bold", faceMetricsFor(*bold, ref, boldScale));
    nvgFontFace(vg, "sans");
    const std::string servedAvenir = servedBy(kAvenir), servedReference = servedBy(reference);
    const float capitals = ref.capHeight > 0 ? sans->capHeight * 100 * sansScale / ref.capHeight : 0;
    logMessage("ui",
               "fonts: the text %s (face %d of %s), the headers and accent labels %s (face %d), drawn at %.3fx and "
               "%.3fx the size (the panel's labels as wide as in %s: capitals %.0f%% of its), on its baselines "
               "(middle %+.3f of the size); %s for the signs they have not",
               faceLabel(sans->fullName).c_str(), sans->faceIndex, servedAvenir.c_str(),
               faceLabel(bold->fullName).c_str(), bold->faceIndex, double(sansScale), double(boldScale),
               servedReference.c_str(), double(capitals), double(sansMetrics.middleShift), servedReference.c_str());
    return true;
}

// Both sans faces from the reference text file's first face, unscaled.
bool loadFallbackFaces(NVGcontext* vg, InterfaceFonts& out) {
    for (const char* path : kReferencePaths) {
        if (!fontAvailable(path) || createFontFromFile(vg, "sans", path, 0) < 0) continue;
        createFontFromFile(vg, "sans-bold", path, 0);
        out.textFont = path;
        break;
    }
    if (!out.textFont) {
        logError("no usable UI font found (Avenir.ttc, SFNS.ttf or Arial.ttf)");
        return false;
    }
    logMessage("ui", "fonts: %s (Nunito Sans, for the Mac's Avenir, not found in %s)",
               servedBy(out.textFont).c_str(), servedBy(kAvenir).c_str());
    return true;
}

void loadSymbols(NVGcontext* vg) {
    const FontFiles& files = fontFiles();
    const int id = fontAvailable(kSymbolsPath) ? createFontFromFile(vg, "symbols", kSymbolsPath, 0) : -1;
    if (id < 0) {
        logMessage("ui", "fonts: no symbols face found: the signs the UI's faces have not (the popups' triangle, "
                         "the menus' check mark) show as boxes");
        return;
    }
    std::string name = "the symbols face";
    if (files.faces) {
        const std::vector<FontFaceInfo> faces = files.faces(kSymbolsPath);
        if (!faces.empty() && !faces.front().fullName.empty()) name = faces.front().fullName;
    }
    const int added = addBehindAll(vg, id);
    logMessage("ui", "fonts: %s (%s) for the signs the UI's faces have not, behind %d face(s)", name.c_str(),
               servedBy(kSymbolsPath).c_str(), added);
}

void loadCjk(NVGcontext* vg) {
    const FontFiles& files = fontFiles();
    const std::vector<std::string> cjk = files.cjkFiles ? files.cjkFiles() : std::vector<std::string>();
    std::string list;
    int added = 0;
    for (std::size_t i = 0; i < cjk.size(); ++i) {
        auto& cache = cjkCache();
        auto it = cache.find(cjk[i]);
        if (it == cache.end() && files.data) {
            CjkBytes bytes;
            bytes.data.reset(files.data(cjk[i], bytes.length));
            if (bytes.data && bytes.length > 0) it = cache.emplace(cjk[i], std::move(bytes)).first;
        }
        if (it == cache.end()) continue;
        const std::string name = "cjk" + std::to_string(i);
        const int id = nvgCreateFontMemAtIndex(vg, name.c_str(), it->second.data.get(), it->second.length, 0, 0);
        if (id < 0) continue;
        added += addBehindAll(vg, id);
        if (!list.empty()) list += ", ";
        list += cjk[i];
    }
    if (!list.empty())
        logMessage("ui", "fonts: %s for the Chinese, Japanese and Korean characters the UI's faces have not "
                         "(%d fallback(s) added)", list.c_str(), added);
    else
        logMessage("ui", "fonts: no Chinese, Japanese or Korean font installed (Noto Sans CJK): those characters "
                         "show as boxes in the fields");
}

}  // namespace

const char* const kCalibrationText =
    "Open audio Loop clip Movie Group Clip Edit Look Color Transform Range Beats Bars Downbeats Energy Shuffled "
    "Reverse Strategy Sequential Round robin Custom Reshuffle Detected Align to onsets Split at playhead";

void setFontFiles(FontFiles files) { installed() = std::move(files); }
const FontFiles& fontFiles() { return installed(); }

bool fontAvailable(const std::string& path) {
    const FontFiles& f = fontFiles();
    return f.exists && f.exists(path);
}

int createFontFromFile(NVGcontext* vg, const char* name, const std::string& path, int faceIndex) {
    const FontFiles& f = fontFiles();
    int length = 0;
    unsigned char* data = f.data ? f.data(path, length) : nullptr;
    if (!data) return -1;
    return nvgCreateFontMemAtIndex(vg, name, data, length, 1, faceIndex);
}

std::string faceLabel(const std::string& macFullName) {
    const FontFiles& f = fontFiles();
    const std::string own = f.ownFaceName ? f.ownFaceName(macFullName) : std::string();
    return own.empty() ? macFullName : own + " (for the Mac's " + macFullName + ")";
}

bool loadInterfaceFonts(NVGcontext* vg, InterfaceFonts& out) {
    out = InterfaceFonts();
    const FontFiles& files = fontFiles();
    const char* reference = nullptr;
    for (const char* path : kReferencePaths)
        if (fontAvailable(path)) {
            reference = path;
            break;
        }
    const std::vector<FontFaceInfo> referenceFaces =
        reference && files.faces ? files.faces(reference) : std::vector<FontFaceInfo>();
    if (!loadMatchedFaces(vg, out, reference, referenceFaces) && !loadFallbackFaces(vg, out)) return false;
    for (const char* path : kMonoPaths)
        if (fontAvailable(path) && createFontFromFile(vg, "mono", path, 0) >= 0) {
            out.monoFont = path;
            break;
        }
    loadSymbols(vg);
    loadCjk(vg);
    return true;
}

}  // namespace dravkit::ui
