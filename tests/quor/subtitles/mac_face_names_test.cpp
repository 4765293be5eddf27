#include "quor/subtitles/mac_face_names.h"

#include <gtest/gtest.h>

TEST(MacFaceNames, NearestSlotHeavierFirst) {
    struct Case {
        const char* family;
        const char* word;
        const char* face;
    };
    const Case cases[] = {
        {"Avenir", "medium", "Avenir Medium"},
        {"avenir next", "LIGHT", "Avenir Next Ultra Light"},
        {"Futura", "light", "Futura Medium"},     // no light slot: regular is next
        {"Futura", "medium", "Futura Bold"},      // regular and bold equally near
        {"Menlo", "black", "Menlo Bold"},
        {"Menlo", "semibold", "Menlo Bold"},      // another word counts as medium
        {"Helvetica Neue", "regular", "Helvetica Neue"},
        {"Arial", "bold", ""},
        {"", "bold", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(quor::macFaceNameFor(c.family, c.word), c.face) << c.family << " " << c.word;
}
