#include "quor/motion/text_faces.h"

#include "quor/motion/composition.h"

namespace quor::motion {

std::string fontSpec(const Composition& composition, const std::string& fontName) {
    if (fontName.find('\x1f') != std::string::npos) return fontName;
    const Font* font = composition.fontByName(fontName);
    if (!font) return fontName;
    return (font->name.empty() ? fontName : font->name) + '\x1e' + font->family + '\x1e' + font->style;
}

std::string axisTagText(std::uint32_t tag) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[std::size_t(i)] = char((tag >> (8 * i)) & 0xFF);
    return out;
}

}  // namespace quor::motion
