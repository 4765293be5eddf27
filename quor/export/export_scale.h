#pragma once
// Export choices as users type them: the codec's name, the scale as a
// percent or a fraction of the timeline's frame, and the even frame size
// that a scale gives.

#include <cstdint>
#include <string>
#include <string_view>

namespace quor {

// The export's codec number: 0 ProRes 422 HQ, 1 ProRes 4444, 2 ProRes 422
// LT, 3 HEVC, 4 H.264; names compared exactly, anything unknown is H.264.
int parseExportCodec(std::string_view name);

// True with the fraction (0.1 to 1) in `scale`; false with the reason, `scale` untouched.
bool parseExportScale(std::string_view text, double& scale, std::string& reason);

// The written size of a width x height timeline at a scale: even sides of
// at least 2, the height following the rounded width so the shape holds.
void scaledExportSize(std::int32_t width, std::int32_t height, double scale, std::int32_t& outWidth,
                      std::int32_t& outHeight);

}  // namespace quor
