#include "quor/toolbar/tag_colours.h"

namespace quor {

const std::vector<dravkit::ui::TagColor>& tagColours() { return dravkit::ui::theme().clipColors; }

NVGcolor tagColourNamed(std::string_view name) {
    const auto& list = tagColours();
    if (list.empty()) return nvgRGB(240, 162, 52);
    for (const dravkit::ui::TagColor& tag : list)
        if (name == tag.name) return tag.color;
    return list.front().color;
}

NVGcolor clipColourOf() { return tagColourNamed("Blue"); }

}  // namespace quor
