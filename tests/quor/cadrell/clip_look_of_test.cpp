// A timeline clip's picture settings as a Cadrell clip look.
#include "quor/cadrell/clip_look_of.h"

#include <gtest/gtest.h>

#include "dravkit/sequence/records.h"

namespace {

TEST(ClipLookOf, FitWords) {
    struct Case {
        const char* word;
        int32_t fit;
    } cases[] = {
        {"cover", cadrell::ClipLook::kMovie}, {"fit", cadrell::ClipLook::kMovie},
        {"movie", cadrell::ClipLook::kMovie}, {"width", cadrell::ClipLook::kWidth},
        {"height", cadrell::ClipLook::kHeight}, {"none", cadrell::ClipLook::kNone},
        {"stretch", cadrell::ClipLook::kMovie}, {"Width", cadrell::ClipLook::kMovie},
    };
    for (const Case& c : cases) {
        dravkit::sequence::ClipPart clip;
        clip.fit = c.word;
        EXPECT_EQ(quor::clipLookOf(clip).fit, c.fit) << c.word;
    }
}

TEST(ClipLookOf, CopiesTheTransformAndNothingElse) {
    dravkit::sequence::ClipPart clip;
    clip.transform.scale = 1.5;
    clip.transform.x = -12.5;
    clip.transform.y = 30;
    clip.transform.rotationDeg = 90;
    clip.transform.flipH = true;
    clip.desqueeze = 1.33;
    clip.opacity = 0.2;
    clip.speed = 2;
    const cadrell::ClipLook look = quor::clipLookOf(clip);
    EXPECT_EQ(look.scale, 1.5);
    EXPECT_EQ(look.x, -12.5);
    EXPECT_EQ(look.y, 30);
    EXPECT_EQ(look.rotationDeg, 90);
    EXPECT_TRUE(look.flipH);
    EXPECT_FALSE(look.flipV);
    EXPECT_EQ(look.desqueeze, 1.33);
    EXPECT_LT(look.skipHeadSec, 0);  // not set
    EXPECT_FALSE(look.hasColor);
    EXPECT_TRUE(look.color.isNeutral());

    const cadrell::ClipLook plain = quor::clipLookOf(dravkit::sequence::ClipPart());
    EXPECT_EQ(plain.fit, cadrell::ClipLook::kMovie);
    EXPECT_EQ(plain.scale, 1);
    EXPECT_EQ(plain.desqueeze, 1);
    EXPECT_EQ(plain.x, 0);
    EXPECT_EQ(plain.rotationDeg, 0);
}

}  // namespace
