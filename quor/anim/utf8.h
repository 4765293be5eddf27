#pragma once
// Texts as code points and back, for the effects that set text in glyphs.
// Neither direction fails: bad input decodes to U+FFFD, and values that
// UTF-8 cannot hold are left out when encoding.

#include <cstdint>
#include <string>
#include <vector>

namespace quor {

std::vector<std::uint32_t> utf8CodePoints(const std::string& text);
std::string utf8FromCodePoints(const std::vector<std::uint32_t>& points);

}  // namespace quor
