#include "quor/export/export_scale.h"

#include <algorithm>
#include <cmath>

#include "quor/app/typed_text.h"

namespace quor {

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

}  // namespace quor
