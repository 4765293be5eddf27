#include "quor/subtitles/mac_face_names.h"

#include <strings.h>

namespace quor {

namespace {

struct FamilySlots {
    const char* family;
    const char* slots[5];  // light, regular, medium, bold, black; null for none
};

constexpr FamilySlots kFamilies[] = {
    {"Avenir", {"Avenir Light", "Avenir Roman", "Avenir Medium", "Avenir Heavy", "Avenir Black"}},
    {"Avenir Next",
     {"Avenir Next Ultra Light", "Avenir Next Regular", "Avenir Next Medium", "Avenir Next Bold",
      "Avenir Next Heavy"}},
    {"Helvetica Neue",
     {"Helvetica Neue Light", "Helvetica Neue", "Helvetica Neue Medium", "Helvetica Neue Bold",
      "Helvetica Neue Condensed Black"}},
    {"Futura", {nullptr, "Futura Medium", nullptr, "Futura Bold", "Futura Condensed ExtraBold"}},
    {"Gill Sans", {"Gill Sans Light", "Gill Sans", "Gill Sans SemiBold", "Gill Sans Bold", "Gill Sans UltraBold"}},
    {"Menlo", {nullptr, "Menlo Regular", nullptr, "Menlo Bold", nullptr}},
};

int slotOf(const std::string& word) {
    static const char* const kWords[] = {"light", "regular", "medium", "bold", "black"};
    for (int i = 0; i < 5; ++i)
        if (strcasecmp(word.c_str(), kWords[i]) == 0) return i;
    return 2;
}

}  // namespace

std::string macFaceNameFor(const std::string& family, const std::string& weightWord) {
    for (const FamilySlots& f : kFamilies) {
        if (strcasecmp(f.family, family.c_str()) != 0) continue;
        const int slot = slotOf(weightWord);
        // Outwards from the asked slot, the heavier one first at equal distance.
        for (int d = 0; d < 5; ++d)
            for (int s : {slot + d, slot - d})
                if (s >= 0 && s < 5 && f.slots[s]) return f.slots[s];
        return {};
    }
    return {};
}

}  // namespace quor
