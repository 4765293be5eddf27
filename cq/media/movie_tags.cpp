#include "cq/media/movie_tags.h"

#include <algorithm>

#include <unistd.h>

#include "cq/media/environment.h"

namespace cq::media {

ColourTags colourTags(std::int32_t colour) {
    static const ColourTags table[] = {
        {0, 1, 1, 1, "Rec. 709"},      {1, 1, 13, 1, "sRGB"},          {2, 12, 1, 1, "P3-D65"},
        {3, 9, 1, 9, "Rec. 2020"},     {4, 9, 16, 9, "Rec. 2100 PQ"}, {5, 9, 18, 9, "Rec. 2100 HLG"},
    };
    return colour >= 0 && colour <= 5 ? table[colour] : table[0];
}

Hdr10Metadata defaultHdr10Metadata(long long maxCll, long long maxFall) {
    Hdr10Metadata m;
    // 0.680, 0.320 / 0.265, 0.690 / 0.150, 0.060 / 0.3127, 0.3290 in 0.00002.
    m.redX = 34000, m.redY = 16000;
    m.greenX = 13250, m.greenY = 34500;
    m.blueX = 7500, m.blueY = 3000;
    m.whiteX = 15635, m.whiteY = 16450;
    m.maxMasteringLuminance = 10000000;
    m.minMasteringLuminance = 1;
    m.maxContentLightLevel = std::uint16_t(std::clamp(maxCll, 0LL, 65535LL));
    m.maxFrameAverageLightLevel = std::uint16_t(std::clamp(maxFall, 0LL, 65535LL));
    return m;
}

void copyToBuffer(const std::string& text, char* buffer, long long size) {
    if (!buffer || size <= 0) return;
    const std::size_t n = std::min<std::size_t>(std::size_t(size - 1), text.size());
    text.copy(buffer, n);
    buffer[n] = 0;
}

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size()) return false;
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const std::size_t from = text.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (fold(text[from + i]) != fold(suffix[i])) return false;
    return true;
}

void deleteFileAt(const std::string& path) {
    if (!path.empty()) ::unlink(path.c_str());
}

bool checkResult(int code, const std::string& text, std::string& error) {
    if (code >= 0) return true;
    error = text + " (" + hresultText(code) + ")";
    return false;
}

}  // namespace cq::media
