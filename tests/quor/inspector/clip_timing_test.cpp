// The clip page's timing rows: typed timecodes, moving ends with the room
// there is, slipping within the media, fades, speed and the sound's own rows.
#include "tests/quor/inspector/clip_page_fixture.h"

namespace inspectortest {
namespace {

constexpr const char* kTimecodeRefusal = "A timecode: HH:MM:SS:FF, digits (1000 = 10 s), or +N / -N frames";
constexpr const char* kNoRoom = "No room: the next clip or the media's end is there";

TEST_F(ClipPageTest, DurationReadsTypedTimecodesAt25Fps) {
    addClip("c1", 0, 100);
    const struct {
        const char* text;
        std::int64_t frames;
    } cases[] = {{"1000", 250}, {"1:00", 25}, {"+12", 112}, {"+ 12", 112}, {"-30", 70}, {"00:00:00:30", 30}, {"99", 99}};
    for (const auto& c : cases) {
        item("c1").duration = 100;
        showClip();
        const std::size_t before = steps();
        enter("clip.duration", c.text);
        EXPECT_EQ(item("c1").duration, c.frames) << c.text;
        EXPECT_EQ(steps(), before + 1) << c.text;
        EXPECT_EQ(lastLabel(), "Change Clip Duration");
    }
    EXPECT_EQ(saved().findItem("c1")->duration, 99);
}

TEST_F(ClipPageTest, UnreadableTimecodesAreRefusedWithTheMessage) {
    addClip("c1", 0, 100);
    for (const char* text : {"123456789", "1:2:3:4:5", "1::2", "12a4", "+", "", "+12x"}) {
        app->status = {};
        showClip();
        enter("clip.duration", text);
        EXPECT_EQ(app->status.text, kTimecodeRefusal) << text;
        EXPECT_EQ(app->status.kind, 1);
        EXPECT_EQ(item("c1").duration, 100) << text;
        EXPECT_EQ(steps(), 0u) << text;
    }
}

TEST_F(ClipPageTest, OutAtSpeedTwoMovesTheEndByHalfTheMediaFramesRoundedToEven) {
    ds::Item& c = addClip("c1", 0, 20);
    c.clip.speed = 2;  // plays media 0..40
    for (auto [typed, grown] : {std::pair{"+10", 5}, {"+11", 6}, {"+9", 4}, {"-6", -3}}) {
        item("c1").duration = 20;
        showClip();
        enter("clip.out", typed);
        EXPECT_EQ(item("c1").duration, 20 + grown) << typed;
        EXPECT_EQ(lastLabel(), "Change Clip Out");
    }
}

TEST_F(ClipPageTest, NoRoomAtTheNextClipWhileShorteningStillWorks) {
    addClip("c1", 0, 10);
    addClip("c2", 10, 10);
    showClip();
    enter("clip.duration", "+5");
    EXPECT_EQ(app->status.text, kNoRoom);
    EXPECT_EQ(item("c1").duration, 10);
    EXPECT_EQ(steps(), 0u);
    enter("clip.duration", "-3");
    EXPECT_EQ(item("c1").duration, 7);
    EXPECT_EQ(item("c2").start, 10);
    EXPECT_EQ(saved().findItem("c1")->duration, 7);
}

TEST_F(ClipPageTest, MediaEndLimitsGrowthButAStillGrowsToTheNextClip) {
    mediaSeconds({{"a.mov", 2}, {"p.png", 1}});  // 50 and 25 frames at 25 fps
    addClip("c1", 0, 40, "a.mov");
    addClip("s1", 0, 10, "p.png", 1);
    addClip("s2", 300, 10, "p.png", 1);
    showClip();
    enter("clip.duration", "+100");
    EXPECT_EQ(item("c1").duration, 50);
    ids = {"s1"};
    showClip();
    enter("clip.duration", "+1000");
    EXPECT_EQ(item("s1").duration, 300);
}

TEST_F(ClipPageTest, ShorteningSeveralClipsKeepsEachAtLeastOneFrameByTheSameAmount) {
    addClip("c1", 0, 10);
    addClip("c2", 0, 3, "", 1);
    ids = {"c1", "c2"};
    showClip();
    enter("clip.duration", "-5");
    EXPECT_EQ(item("c1").duration, 8);
    EXPECT_EQ(item("c2").duration, 1);
    EXPECT_EQ(lastLabel(), "Change Clip Duration (2 clips)");
}

TEST_F(ClipPageTest, AClipNamedAlsoAsAnothersPartnerIsEditedOnce) {
    addClip("v1", 0, 10).link = "L";
    addClip("a1", 0, 10, "", 1).link = "L";
    ids = {"v1", "a1"};
    showClip();
    enter("clip.duration", "-2");
    EXPECT_EQ(item("v1").duration, 8);
    EXPECT_EQ(item("a1").duration, 8);
    EXPECT_EQ(lastLabel(), "Change Clip Duration (2 clips)");
    enter("clip.in", "+3");
    EXPECT_EQ(item("v1").clip.in, 3);
    EXPECT_EQ(item("a1").clip.in, 3);
}

TEST_F(ClipPageTest, SlipsStayWithinTheMedia) {
    mediaSeconds({{"a.mov", 8}});  // 200 frames
    addClip("c1", 0, 10, "a.mov");
    const struct {
        std::int64_t in;
        const char* typed;
        std::int64_t expected;
    } cases[] = {{150, "+100", 190}, {190, "+1", 190}, {30, "-100", 0}, {30, "+5", 35}};
    for (const auto& c : cases) {
        item("c1").clip.in = c.in;
        showClip();
        enter("clip.in", c.typed);
        EXPECT_EQ(item("c1").clip.in, c.expected) << c.in << " " << c.typed;
        EXPECT_EQ(item("c1").start, 0);
        EXPECT_EQ(item("c1").duration, 10);
    }
    EXPECT_EQ(lastLabel(), "Slip Clip");
    EXPECT_EQ(saved().findItem("c1")->clip.in, 35);
}

TEST_F(ClipPageTest, FadesAreWholeFramesOfTheSequenceAndNoLongerThanTheClip) {
    app->document.live.rate = {24, 1};
    addClip("c1", 0, 100);
    addClip("c2", 0, 30, "", 1);
    showSound();
    enter("clip.audio.fadein", "2000");
    EXPECT_EQ(item("c1").clip.fadeIn, 48);
    EXPECT_EQ(lastLabel(), "Change Fade In");
    ids = {"c2"};
    showSound();
    enter("clip.audio.fadeout", "2000");
    EXPECT_EQ(item("c2").clip.fadeOut, 30);
    const ds::Sequence s = saved();
    EXPECT_EQ(s.findItem("c1")->clip.fadeIn, 48);
    EXPECT_EQ(s.findItem("c2")->clip.fadeOut, 30);
}

TEST_F(ClipPageTest, SpeedRetimesOnceTheFrameIsDrawn) {
    addClip("c1", 0, 30);
    showClip();
    enter("clip.speed", "150");
    EXPECT_EQ(item("c1").clip.speed, 1.0);  // not while the page draws
    ASSERT_EQ(app->deferredActions.size(), 1u);
    for (auto& action : app->deferredActions) action();
    app->deferredActions.clear();
    EXPECT_DOUBLE_EQ(item("c1").clip.speed, 1.5);
    EXPECT_EQ(item("c1").duration, 20);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(ClipPageTest, ReversedAndHeldClipsShowTheirTimingReadOnly) {
    addClip("c1", 0, 30).clip.reverse = true;
    showClip();
    enter("clip.in", "+5");
    EXPECT_EQ(steps(), 0u);
    item("c1").clip.speed = 0;
    showClip();
    enter("clip.speed", "150");
    for (auto& action : app->deferredActions) action();
    EXPECT_EQ(item("c1").clip.speed, 0);
}

TEST_F(ClipPageTest, TheSoundsOwnInAndOutShowOnlyOnceSlippedFromItsPicture) {
    addClip("v1", 0, 10).link = "L";
    ds::Item& a = addClip("a1", 0, 10, "", 1);
    a.link = "L";
    a.clip.picture = false;
    ids = {"a1"};
    showSound();
    EXPECT_FALSE(named("sound.in"));
    item("a1").clip.in = 4;
    showSound();
    ASSERT_TRUE(named("sound.in"));
    enter("sound.in", "+2");
    EXPECT_EQ(item("a1").clip.in, 6);
    EXPECT_EQ(item("v1").clip.in, 0);
    EXPECT_EQ(lastLabel(), "Slip Sound");
}

TEST_F(ClipPageTest, PanDragIsOneStep) {
    addClip("c1", 0, 10);
    showSound();
    const Rect r = rect("clip.audio.pan");
    const float y = r.y + r.h / 2;
    h.press(r.x + r.w / 2, y);
    frame();
    for (float x : {r.x + r.w / 3, r.x + r.w / 5, r.x + 1}) {
        h.move(x, y);
        frame();
    }
    h.release();
    frame();
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(lastLabel(), "Change Pan");
    EXPECT_EQ(item("c1").clip.pan, -1);
}

}  // namespace
}  // namespace inspectortest
