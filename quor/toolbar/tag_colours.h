#pragma once
// The eight named tag colours of items' flags and markers, in the order of
// the tag colour menu. They are the theme's clip colour list.

#include <string_view>
#include <vector>

#include "dravkit/ui/theme.h"

namespace quor {

const std::vector<dravkit::ui::TagColor>& tagColours();
// Names match exactly (case-sensitive); an unknown or empty name gives the
// first colour (Orange).
NVGcolor tagColourNamed(std::string_view name);
// "Blue", the colour of item markers; the first colour when the list has none.
NVGcolor clipColourOf();

}  // namespace quor
