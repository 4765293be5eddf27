// A clip's look held to its limits, the fit words and the scale a fit gives
// a picture in the output frame.

#include <gtest/gtest.h>

#include <cmath>

#include "cadrell/clip_look.h"
#include "cadrell/fit_scale.h"

namespace {

using cadrell::Fit;

TEST(FitScale, ScalesOfTheFits) {
    struct Case {
        Fit fit;
        bool cover;
        double frameW, frameH, srcW, srcH, rotation, expected;
    };
    const Case cases[] = {
        {Fit::Movie, false, 1920, 1080, 1080, 1920, 0, 0.5625},
        {Fit::Movie, true, 1920, 1080, 1080, 1920, 0, 1920.0 / 1080},
        {Fit::Movie, true, 1920, 1080, 1080, 1920, 90, 1920.0 / 1080},  // the item's fit ignores the turn
        {Fit::Width, false, 1920, 1080, 1080, 1920, 90, 1},
        {Fit::Height, false, 1920, 1080, 3840, 2160, 0, 0.5},
        {Fit::Height, false, 1920, 1080, 3840, 2160, 45, 1080 / ((3840 + 2160) * std::sqrt(0.5))},
        {Fit::None, true, 1920, 1080, 3840, 2160, 30, 0.75},
        {Fit(7), true, 1920, 1080, 3840, 2160, 0, 1},
        {Fit::Width, false, 1920, 1080, 3840, 2160, NAN, 0.5},  // no number: unturned
    };
    for (const Case& c : cases)
        EXPECT_NEAR(cadrell::fitScale(c.fit, c.cover, c.frameW, c.frameH, c.srcW, c.srcH, c.rotation, 0.75),
                    c.expected, 1e-9)
            << int(c.fit) << " at " << c.rotation;
    EXPECT_NEAR(cadrell::fitScale(Fit::Height, false, 1920, 1080, 3840, 2160, 45, 1), 0.2546, 1e-4);
    for (Fit fit : {Fit::Movie, Fit::Width, Fit::Height, Fit::None}) {
        EXPECT_EQ(cadrell::fitScale(fit, true, 1920, 1080, 0, 1080, 0, 0.75), 1);
        EXPECT_EQ(cadrell::fitScale(fit, true, 1920, 1080, 1920, NAN, 0, 0.75), 1);
    }
}

TEST(FitScale, WordsReadBackExactly) {
    for (int32_t code = 0; code < 4; ++code) {
        Fit fit = Fit::None;
        ASSERT_TRUE(cadrell::parseFit(cadrell::fitName(code), fit));
        EXPECT_EQ(int32_t(fit), code);
    }
    EXPECT_STREQ(cadrell::fitName(9), "movie");
    EXPECT_STREQ(cadrell::fitName(-1), "movie");
    for (const char* word : {"Width", "cover", "", "none "}) {
        Fit fit = Fit::Height;
        EXPECT_FALSE(cadrell::parseFit(word, fit)) << word;
        EXPECT_EQ(fit, Fit::Height);
    }
}

TEST(ClampedLook, HoldsEveryValueToItsLimits) {
    cadrell::ClipLook look;
    look.fit = cadrell::ClipLook::kHeight;
    look.scale = 10;
    look.x = 150;
    look.y = -150;
    look.rotationDeg = -270;
    look.desqueeze = 0.5;
    look.flipV = true;
    look.color.exposure = 9;
    look.color.saturation = -1;
    const cadrell::ClipLook held = cadrell::clampedLook(look);
    EXPECT_EQ(held.fit, cadrell::ClipLook::kHeight);
    EXPECT_TRUE(held.flipV);
    EXPECT_FALSE(held.hasColor);
    EXPECT_EQ(held.scale, 4);
    EXPECT_EQ(held.x, 100);
    EXPECT_EQ(held.y, -100);
    EXPECT_EQ(held.rotationDeg, -180);
    EXPECT_EQ(held.desqueeze, 1);
    EXPECT_EQ(held.color.exposure, 3);  // also without "color" set
    EXPECT_EQ(held.color.saturation, 0);

    const double heads[][2] = {{-0.5, -1}, {7, 5}, {2.5, 2.5}, {0, 0}, {NAN, -1}};
    for (const auto& [in, expected] : heads) {
        look.skipHeadSec = in;
        EXPECT_EQ(cadrell::clampedLook(look).skipHeadSec, expected) << in;
    }
    look.scale = NAN;
    EXPECT_EQ(cadrell::clampedLook(look).scale, 1);
}

}  // namespace
