// The render strip drawn headless: which columns get the pending tone, the
// error red or nothing.
#include <cstdlib>

#include "render_map_fixture.h"
#include "compat/nanovg/nanovg.h"
#include "tests/picture_check.h"

namespace rendermaptest {
namespace {

using S = quor::RenderSpan;
constexpr int kW = 120, kH = 4;

struct Colour {
    int r, g, b;
};
constexpr Colour kPending{116, 82, 34}, kRed{255, 96, 96}, kNone{0, 0, 0};

class RenderStripPicture : public RenderMapTest {
protected:
    std::vector<uint8_t> strip(double framesPerPoint) {
        return picturetest::drawnOffscreen(kW, kH, [&](NVGcontext* vg) {
            map.drawStrip(vg, document.live, 0, 0, float(kW), float(kH), 0, framesPerPoint, false);
        });
    }
    static void expectColumn(const std::vector<uint8_t>& px, int x, Colour c) {
        const uint8_t* p = &px[(std::size_t(kH / 2) * kW + std::size_t(x)) * 4];
        EXPECT_LE(std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b), 6)
            << "column " << x << ": " << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]);
    }
};

TEST_F(RenderStripPicture, PendingToneWithFailuresRedOnTop) {
    use("a@0+1000");
    spans = {span(10, 20, S::kPending, -1, "one", "t1"), span(20, 30, S::kPending, -1, "two", "t1"),
             span(25, 28, S::kFailed, -1, "broken", "t1"), span(60, 80, S::kRunning, 0.5, "half", "t1"),
             span(90, 100, S::kDone, -1, "made", "t1")};
    rebuild();
    const std::vector<uint8_t> px = strip(1);
    if (px.empty()) return;
    const std::pair<int, Colour> columns[] = {{5, kNone},  {15, kPending}, {22, kPending}, {26, kRed},
                                              {29, kPending}, {35, kNone}, {65, kNone},  {75, kPending},
                                              {95, kNone}};
    for (const auto& [x, colour] : columns) expectColumn(px, x, colour);
}

TEST_F(RenderStripPicture, ANarrowRangeStillDrawsOnePoint) {
    use("a@0+1000");
    spans = {span(250, 251, S::kPending, -1, "one frame", "t1")};
    rebuild();
    const std::vector<uint8_t> px = strip(5);  // the range is 0.2 points wide, at x 50
    if (px.empty()) return;
    expectColumn(px, 50, kPending);
    expectColumn(px, 52, kNone);
    expectColumn(px, 48, kNone);
}

}  // namespace
}  // namespace rendermaptest
