// The card under the pointer while a move is dragged off the lanes.
#include <gtest/gtest.h>

#include "../edit/notation.h"
#include "panel_fixture.h"
#include "tests/picture_check.h"

namespace {

constexpr int kW = 300, kH = 120;
constexpr float kPointerX = 200, kPointerY = 60;  // the front card at x 134..266, y 48..82

std::vector<uint8_t> drawnCard(std::size_t moving, bool offLanes) {
    quor::Document document;
    document.live = edittest::parse("a@0+50 b@50+50 c@100+50 | snd:s@0+50");
    quor::Timeline timeline;
    quor::ToolSettings tools;
    int64_t playhead = 0;
    quor::Timeline::Gesture g;
    g.kind = quor::Timeline::kGestureMove;
    g.itemId = "a";
    g.base = document.live;
    const char* ids[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < moving; ++i) g.movingIds.insert(ids[i]);
    g.offLanes = offLanes;
    timeline.gesture = g;
    return picturetest::drawnOffscreen(kW, kH, [&](NVGcontext* vg) {
        paneltest::PaintFrame paint(vg, document, tools, playhead);
        timeline.drawRemoveCard(paint.frame, kPointerX, kPointerY);
    });
}

bool painted(const std::vector<uint8_t>& px, int x, int y) {
    const std::size_t i = (std::size_t(y) * kW + std::size_t(x)) * 4;
    return px[i] + px[i + 1] + px[i + 2] > 30;
}

// One, two and three items: no card, one and two cards behind the front.
TEST(RemoveCard, CardsBehindFollowTheCount) {
    struct Case {
        std::size_t moving;
        bool offLanes;
        bool front, first, second;
    };
    const Case cases[] = {
        {1, true, true, false, false},
        {2, true, true, true, false},
        {3, true, true, true, true},
        {3, false, false, false, false},  // back over the lanes: nothing
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> px = drawnCard(c.moving, c.offLanes);
        ASSERT_FALSE(px.empty());
        EXPECT_EQ(painted(px, 150, 75), c.front) << c.moving;
        EXPECT_EQ(painted(px, 268, 70), c.first) << c.moving;   // only the first card behind reaches here
        EXPECT_EQ(painted(px, 272, 70), c.second) << c.moving;  // only the second
    }
}

TEST(RemoveCard, MatchesTheReference) {
    const std::vector<uint8_t> px = drawnCard(3, true);
    ASSERT_FALSE(px.empty());
    if (picturetest::writeReferenceInstead(px, kW, kH, "timeline/remove_card.png")) GTEST_SKIP() << "wrote";
    picturetest::expectMatchesReference(px, kW, kH, "timeline/remove_card.png");
}

}  // namespace
