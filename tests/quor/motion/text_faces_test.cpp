#include "quor/motion/composition.h"
#include "quor/motion/text_faces.h"

#include <gtest/gtest.h>

using quor::motion::fontSpec;

TEST(TextFaces, FontSpecOfALayersFontName) {
    quor::motion::Composition composition;
    composition.fonts = {{"Avenir-Medium", "Avenir", "Medium"}, {"", "Futura", "Bold"},
                         {"Futura\x1f" "bold", "Menlo", "Regular"}};
    EXPECT_EQ(fontSpec(composition, "Avenir-Medium"), "Avenir-Medium\x1e" "Avenir\x1e" "Medium");
    EXPECT_EQ(fontSpec(composition, ""), "\x1e" "Futura\x1e" "Bold");
    EXPECT_EQ(fontSpec(composition, "Futura\x1f" "bold"), "Futura\x1f" "bold");  // already a spec
    EXPECT_EQ(fontSpec(composition, "avenir-medium"), "avenir-medium");         // names match byte for byte
    EXPECT_EQ(quor::motion::axisTagText(0x74686777u), "wght");
}
