#include "quor/export/export_scale.h"

#include <algorithm>
#include <cmath>

#include "quor/app/typed_text.h"

namespace quor {

int parseExportCodec(std::string_view name) {
    if (name == "prores") return 0;
    if (name == "prores-4444") return 1;
    if (name == "prores-lt") return 2;
    if (name == "hevc") return 3;
    return 4;  // "h264", "proxy" and every other name
}

bool parseExportScale(std::string_view text, double& scale, std::string& reason) {
    std::string rest;
    for (const char c : text)
        if (c != ' ') rest += c;
    const bool percent = !rest.empty() && rest.back() == '%';
    if (percent) rest.pop_back();
    const auto value = readWholeDouble(rest);
    if (!value || !std::isfinite(*value)) {
        reason = R"(a percent (25, 50, 100, "50%") or a fraction (0.25, 0.5, 1), not ")" + std::string(text) + "\"";
        return false;
    }
    const double fraction = percent || *value > 1 ? *value / 100 : *value;
    if (!(fraction >= 0.099999999 && fraction <= 1.000000001)) {
        reason = "a scale from 10 to 100 % (\"" + std::string(text) + "\" is " + formatG(fraction * 100) + " %)";
        return false;
    }
    scale = std::clamp(fraction, 0.1, 1.0);
    return true;
}

void scaledExportSize(std::int32_t width, std::int32_t height, double scale, std::int32_t& outWidth,
                      std::int32_t& outHeight) {
    const auto evenSide = [](std::int32_t side) { return side / 2 * 2 > 2 ? side / 2 * 2 : 2; };
    outWidth = evenSide(width);
    outHeight = evenSide(height);
    if (!(scale < 1) || width <= 0 || height <= 0) return;
    const double w = 2 * std::round(double(width) * scale / 2);
    outWidth = std::max(2, int(w));
    outHeight = std::max(2, int(2 * std::round(double(outWidth) * double(height) / double(width) / 2)));
}

}  // namespace quor
