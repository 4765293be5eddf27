// What a running trim, slip or slide shows outside the gesture: the viewer's
// edit-point frames and slip view, the media room of slipped clips, and the
// overlay that draws that room over the rows.
#include <gtest/gtest.h>

#include "pointer_fixture.h"
#include "tests/picture_check.h"

namespace {

namespace ds = dravkit::sequence;
using quor::Timeline;
using Previews = paneltest::Pointer;

std::string framesText(const Timeline::TrimFrames& t) {
    if (!t.valid) return "not valid";
    std::string out = t.kind + " " + std::to_string(t.offset) + ":";
    for (const Timeline::TrimFrame& f : t.frames)
        out += " " + f.label + "=" + (f.itemId.empty() ? "gap" : f.itemId) + "@" + std::to_string(f.frame) +
               (f.moves ? "*" : "");
    return out;
}

// Each kind's edit-point frames, those that move with the edit starred.
TEST_F(Previews, TrimFramesPerKind) {
    struct Case {
        const char* before;
        int32_t kind;
        const char* item;
        bool tail;
        const char* other;
        int64_t offset;
        const char* frames;
    };
    const Case cases[] = {
        {"a@0+100 b@100+100", Timeline::kGestureResize, "a", true, "", -10, "resize -10: OUT=a@89* IN=gap@90"},
        {"a@0+100 b@100+100", Timeline::kGestureRipple, "a", true, "", -10, "ripple -10: OUT=a@89* IN=b@90"},
        {"a@0+100 b@100+100", Timeline::kGestureResize, "b", false, "", 10, "resize 10: OUT=gap@109 IN=b@110*"},
        {"a@0+100 b@100+100", Timeline::kGestureRoll, "a", true, "b", 10, "roll 10: OUT=a@109* IN=b@110*"},
        {"a@0+100/20 b@100+50", Timeline::kGestureSlip, "a", false, "", 5,
         "slip 5: FIRST=a@0* LAST=a@99* BEFORE=gap@-1 AFTER=b@100"},
        {"a@0+100 b@100+100 c@200+100", Timeline::kGestureSlide, "b", false, "", 10,
         "slide 10: FIRST=b@110 LAST=b@209 BEFORE=a@109* AFTER=c@210*"},
        {"a@0+100 b@300+50", Timeline::kGestureMove, "a", false, "", 10, "not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        document = quor::Document();
        use(c.before);
        EXPECT_FALSE(timeline.trimFrames().valid);
        ASSERT_TRUE(timeline.beginKeyGesture(frame, c.kind, c.item, c.tail, c.other));
        timeline.dragByKeys(frame, c.offset);
        EXPECT_EQ(framesText(timeline.trimFrames()), c.frames);
        timeline.finishKeyGesture(frame);
    }

    // A roll whose right item has left the draft shows nothing.
    timeline.gesture.emplace();
    timeline.gesture->kind = Timeline::kGestureRoll;
    timeline.gesture->begun = true;
    timeline.gesture->itemId = "a";
    timeline.gesture->otherItemId = "b";
    timeline.draft = edittest::parse("a@0+110");
    EXPECT_FALSE(timeline.trimFrames().valid);
}

TEST_F(Previews, SlipRoomsAndTheSlipView) {
    use("a@0+100/20~L b@100+50 | snd:s@1+99/20~L");
    tools.tool = 6;
    ASSERT_TRUE(timeline.beginKeyGesture(frame, Timeline::kGestureSlip, "a", false, ""));
    timeline.dragByKeys(frame, 5);
    // Media with no length limit; the linked sound starting a frame later is not slipped with it.
    std::vector<Timeline::SlipRoom> rooms = timeline.slipRooms(frame, *timeline.draft);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].itemId, "a");
    EXPECT_EQ(rooms[0].trackId, "t1");
    EXPECT_EQ(rooms[0].mediaFirst, 25);
    EXPECT_EQ(rooms[0].roomAfter, (int64_t(1) << 61) - 1);
    frame.mediaSeconds = [](const ds::Item&) { return 8.0; };  // 200 frames at 25 fps
    rooms = timeline.slipRooms(frame, *timeline.draft);
    EXPECT_EQ(rooms[0].roomAfter, 200 - 125);

    const Timeline::SlipView view = timeline.slipView(document.live, nullptr);
    ASSERT_TRUE(view.valid);
    EXPECT_EQ(view.itemId, "a");
    EXPECT_EQ(view.first, 0);
    EXPECT_EQ(view.last, 99);
    EXPECT_EQ(view.mediaFirst, 25);
    EXPECT_EQ(view.offset, 5);
    EXPECT_EQ(view.beforeId, "");  // the track's first clip: a gap before it
    EXPECT_EQ(view.afterId, "b");
    EXPECT_FALSE(view.slide);
    timeline.finishKeyGesture(frame);
    EXPECT_FALSE(timeline.slipView(document.live, nullptr).valid);
    EXPECT_TRUE(timeline.slipRooms(frame, document.live).empty());
}

TEST(SlipOverlayTexts, LengthsReadAsTimecode) {
    struct Case {
        int64_t frames, fps;
        bool before;
        const char* text;
    };
    const Case cases[] = {
        {25, 25, false, "+1:00"},
        {90 * 25 + 5, 25, true, "\u22121:30:05"},
        {24 + 3, 24, false, "+1:03"},
        {59 * 25 + 24, 25, false, "+59:24"},
        {7, 0, true, "\u22127:00"},  // below one frame a second: one
    };
    for (const Case& c : cases) EXPECT_EQ(quor::slipRoomText(c.frames, c.fps, c.before), c.text) << c.frames;
    EXPECT_EQ(quor::formatSeconds(25, 20), "0.80 s");
    EXPECT_EQ(quor::formatSeconds(25, Timeline::kUnlimitedRoom), "? s");
}

// The slip's room is logged once per change, naming the first slipped clip.
TEST_F(Previews, TheOverlayLogsEachChangeOnce) {
    use("a@0+100/20~L b@100+50 | snd:s@0+100/20~L");
    frame.mediaSeconds = [](const ds::Item&) { return 8.0; };
    tools.tool = 6;
    ASSERT_TRUE(timeline.beginKeyGesture(frame, Timeline::kGestureSlip, "a", false, ""));
    const auto lines = [this] {
        int n = 0;
        for (const std::string& line : log) n += line.rfind("edit: slip a:", 0) == 0;
        return n;
    };
    timeline.dragByKeys(frame, -20);
    drawPanel();
    drawPanel();
    EXPECT_EQ(timeline.slipText, "slip a: 0.00 s before, 4.00 s after");
    EXPECT_EQ(lines(), 1);
    timeline.dragByKeys(frame, 10);
    drawPanel();
    EXPECT_EQ(lines(), 2);
    timeline.finishKeyGesture(frame);
    drawPanel();
    EXPECT_EQ(timeline.slipText, "");
}

// At the start of its media: "no more media" left, a ghost right; the linked
// sound slipped with it gets its own.
TEST(SlipOverlayPicture, MatchesTheReference) {
    constexpr int kW = 520, kH = 220;
    quor::Document document;
    document.live = edittest::parse("x@0+40 a@120+100/30~L b@220+60 | snd:s@120+100/30~L");
    quor::Timeline timeline;
    timeline.framesPerPoint = 1;
    timeline.fitPending = false;
    quor::ToolSettings tools;
    tools.tool = 6;
    int64_t playhead = 5000;
    const std::vector<uint8_t> px = picturetest::drawnOffscreen(kW, kH, [&](NVGcontext* vg) {
        paneltest::PaintFrame paint(vg, document, tools, playhead);
        paint.frame.mediaSeconds = [](const ds::Item&) { return 6.0; };  // 150 frames
        ASSERT_TRUE(timeline.beginKeyGesture(paint.frame, Timeline::kGestureSlip, "a", false, ""));
        timeline.dragByKeys(paint.frame, -30);
        timeline.draw(paint.frame, {0, 0, float(kW), float(kH)});
    });
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(timeline.slipText, "slip a: 0.00 s before, 2.00 s after");
    if (picturetest::writeReferenceInstead(px, kW, kH, "timeline/slip_overlay.png")) GTEST_SKIP() << "wrote";
    picturetest::expectMatchesReference(px, kW, kH, "timeline/slip_overlay.png");
}

}  // namespace
