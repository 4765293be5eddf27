// The render map's strip, clips and bar texts, its hover text and summary,
// and when the logged ones are written.
#include "../app/app_test_support.h"
#include "render_map_fixture.h"

namespace rendermaptest {
namespace {

using S = quor::RenderSpan;

class RenderMapTextsTest : public RenderMapTest {
protected:
    void keepBar() { map.drawStrip(nullptr, document.live, 0, 0, 100, 3, 0, 1, true); }
};

TEST_F(RenderMapTextsTest, EmptyAndFinishedMaps) {
    use("a@0+100");
    rebuild();
    keepBar();
    EXPECT_EQ(map.stripText, "nothing to render");
    EXPECT_EQ(map.clipsText, "none (every render made)");
    EXPECT_EQ(map.barText, "none (no render needed)");
    EXPECT_EQ(map.summary(), "");

    clipRenders["a"].done = true;
    rebuild();
    keepBar();
    EXPECT_EQ(map.stripText, "nothing to render");
    EXPECT_EQ(map.barText, "none (every render made)");
    EXPECT_EQ(map.summary(), "1 render(s): 1 done, 0 rendering, 0 pending, 0 failed");
}

TEST_F(RenderMapTextsTest, RunsJoinLikeSpansButNeverRenderingOnes) {
    use("a@0+100");
    spans = {span(0, 10, S::kPending, -1, "Blur on T1's composite", "t1"),
             span(10, 20, S::kPending, -1, "Blur on T1's composite", "t1")};
    rebuild();
    keepBar();
    EXPECT_EQ(map.stripText, "00:00:00:00-00:00:00:20 Blur on T1's composite pending");
    EXPECT_EQ(map.barText, "1 span(s) to render: 00:00:00:00-00:00:00:20 Blur on T1's composite (pending)");
    EXPECT_EQ(map.clipsText, "1 clip(s) to render: a (Blur on T1's composite)");

    for (S& s : spans) s.state = S::kRunning;
    rebuild();
    keepBar();
    EXPECT_EQ(map.barText.substr(0, 21), "2 span(s) to render: ");
    EXPECT_NE(map.stripText.find("; "), std::string::npos);
}

TEST_F(RenderMapTextsTest, ThirteenRunsListTwelve) {
    use("a@0+1000");
    for (int i = 0; i < 13; ++i)
        spans.push_back(span(i * 10, i * 10 + 5, S::kPending, -1, "render " + std::to_string(i), "t1"));
    rebuild();
    keepBar();
    EXPECT_EQ(map.stripText.substr(map.stripText.size() - 12), "; and 1 more") << map.stripText;
    EXPECT_EQ(map.barText.substr(0, 22), "13 span(s) to render: ");
    EXPECT_EQ(map.barText.substr(map.barText.size() - 12), ", and 1 more");
    EXPECT_EQ(map.stripText.find("render 12"), std::string::npos);
}

TEST_F(RenderMapTextsTest, EachTextShowsProgressInItsOwnSteps) {
    use("a@0+100");
    spans = {span(0, 100, S::kRunning, 0.37, "R", "t1"), span(0, 100, S::kFailed, -1, "F", "t1")};
    rebuild();
    keepBar();
    EXPECT_EQ(map.stripText, "00:00:00:00-00:00:04:00 R rendering 25 %; 00:00:00:00-00:00:04:00 F failed");
    EXPECT_EQ(map.barText,
              "2 span(s) to render: 00:00:00:00-00:00:04:00 R (rendering 30%), 00:00:00:00-00:00:04:00 F (failed)");
    EXPECT_EQ(map.summary(), "2 render(s): 0 done, 1 rendering, 0 pending, 1 failed (R 30 %, F failed)");
    EXPECT_EQ(map.hoverText(document.live, 50), "R rendering 37 % \xC2\xB7 F failed");
}

TEST_F(RenderMapTextsTest, HoverListsDoneRendersOnlyBesideUnfinishedOnes) {
    use("a@0+100");
    clipRenders["a"].done = true;
    spans = {span(50, 150, S::kPending, -1, "Blur on T1's composite", "t1")};
    rebuild();
    EXPECT_EQ(map.hoverText(document.live, 20), "");
    EXPECT_EQ(map.hoverText(document.live, 60),
              "its effects on a.mov rendered \xC2\xB7 Blur on T1's composite pending");
    EXPECT_EQ(map.hoverText(document.live, 150), "");
}

TEST_F(RenderMapTextsTest, LoggedOnlyWhenTheyChange) {
    use("a@0+100");
    spans = {span(0, 100, S::kRunning, 0.37, "R", "t1")};
    apptest::LogTap tap("render");
    rebuild();
    keepBar();
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{"strip: " + map.stripText, "clips: " + map.clipsText,
                                                     "bar: " + map.barText}));
    // Within the same 10 % step: nothing new, even for the bar.
    spans[0].progress = 0.39;
    now += 1;
    rebuild();
    keepBar();
    EXPECT_EQ(tap.lines().size(), 3u);
    spans[0].progress = 0.41;
    rebuild();
    keepBar();
    ASSERT_EQ(tap.lines().size(), 4u);
    EXPECT_EQ(tap.lines()[3], "bar: 1 span(s) to render: 00:00:00:00-00:00:04:00 R (rendering 40%)");
}

}  // namespace
}  // namespace rendermaptest
