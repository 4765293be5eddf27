#pragma once
// The interface's one dark palette: colour slots read by role, and the two
// named lists of tag colours.

#include <vector>

#include "compat/nanovg/nanovg.h"

namespace dravkit::ui {

struct TagColor {
    const char* name;
    NVGcolor color;
};

struct Theme {
    static constexpr int kSlots = 39;
    NVGcolor slots[kSlots];
    std::vector<TagColor> clipColors;
    std::vector<TagColor> groupColors;

    Theme();
    const NVGcolor& operator[](int slot) const { return slots[slot]; }
};

// The process-wide palette, built on first use; callers only read it.
const Theme& theme();

// The colour of a name in a tag list; null when the list has no such name.
const NVGcolor* findTagColor(const std::vector<TagColor>& list, const char* name);

}  // namespace dravkit::ui
