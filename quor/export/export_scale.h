#pragma once
// The export scale typed by users: a percent or a fraction of the timeline's frame.

#include <string>
#include <string_view>

namespace quor {

// True with the fraction (0.1 to 1) in `scale`; false with the reason, `scale` untouched.
bool parseExportScale(std::string_view text, double& scale, std::string& reason);

}  // namespace quor
