#include "cq/app/palette_layout.h"

#include "cq/app/settings_file.h"
#include "dravkit/folders.h"
#include "dravkit/log.h"
#include "dravkit/sequence/json.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cq::app {
namespace {

using dravkit::sequence::Json;

// A place number truncated toward zero; -1 when it is no number, not finite
// or does not fit 32 bits (1e300 must not become an undefined int).
int placeNumber(const Json& value) {
    if (value.kind != Json::Number || !std::isfinite(value.number)) return -1;
    double t = std::trunc(value.number);
    if (t < -2147483648.0 || t > 2147483647.0) return -1;
    return static_cast<int>(t);
}

// A size number; 0 (below any minimum, so ignored) for anything that is no
// finite number within 32 bits, so writing it back cannot overflow.
float sizeNumber(const Json& value) {
    if (value.kind != Json::Number || !std::isfinite(value.number)) return 0.0f;
    if (std::fabs(value.number) > 2147483647.0) return 0.0f;
    return static_cast<float>(value.number);
}

std::int64_t roundedSize(float v) {
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0f) return 0;
    return static_cast<std::int64_t>(std::round(v));  // halves away from zero
}

}  // namespace

PaletteLayout parsePaletteLayout(const std::string& text) {
    PaletteLayout layout;
    Json root;
    std::string error;
    if (!Json::parse(text, root, error) || root.kind != Json::Object) return layout;
    const Json* place = root.find("place");
    if (place && place->kind == Json::Array && place->elements.size() == 2) {
        layout.placeX = placeNumber(place->elements[0]);
        layout.placeY = placeNumber(place->elements[1]);
    }
    const Json* sizes = root.find("sizes");
    if (sizes && sizes->kind == Json::Object) {
        for (const auto& [name, value] : sizes->members) {
            if (value.kind != Json::Array || value.elements.size() != 2) continue;
            layout.sizes[name] = {sizeNumber(value.elements[0]), sizeNumber(value.elements[1])};
        }
    }
    return layout;
}

std::string paletteLayoutText(const PaletteLayout& layout) {
    Json root = Json::makeObject();
    Json place = Json::makeArray();
    place.push(Json::makeInt(layout.placeX));
    place.push(Json::makeInt(layout.placeY));
    root.set("place", std::move(place));
    Json sizes = Json::makeObject();
    for (const auto& [name, size] : layout.sizes) {
        Json pair = Json::makeArray();
        pair.push(Json::makeInt(roundedSize(size.first)));
        pair.push(Json::makeInt(roundedSize(size.second)));
        sizes.set(name, std::move(pair));
    }
    root.set("sizes", std::move(sizes));
    return root.pretty() + "\n";
}

void readPaletteLayout(const std::string& path, PaletteLayout& layout) {
    layout = PaletteLayout{};
    layout.loaded = true;
    if (path.empty()) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    layout = parsePaletteLayout(text.str());
    layout.loaded = true;
}

bool writePaletteLayout(const std::string& path, const PaletteLayout& layout) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string error;
    if (!replaceFileContents(path, paletteLayoutText(layout), error)) {
        dravkit::logMessage("app", "palettes.json not written: %s", error.c_str());
        return false;
    }
    return true;
}

std::string paletteLayoutPath() {
    // A scripted run keeps the interactive instance's file.
    std::string folder = dravkit::appFolderName(false);
    if (folder.empty()) return {};
    return folder + "/palettes.json";
}

PaletteLayout& paletteLayout() {
    static PaletteLayout layout;
    if (!layout.loaded) readPaletteLayout(paletteLayoutPath(), layout);
    return layout;
}

void savePaletteLayout() { writePaletteLayout(paletteLayoutPath(), paletteLayout()); }

}  // namespace cq::app
