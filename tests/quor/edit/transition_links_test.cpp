// The links between transitions and their cuts: the box on a short span, the
// rows they need, and the description a scripted run logs on each change.

#include <gtest/gtest.h>

#include "dravkit/log.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/edit/transition_links.h"
#include "quor/timeline/timeline_frame.h"
#include "tests/quor/edit/transition_items.h"

namespace {

namespace ds = dravkit::sequence;

using transitiontest::itemAt;
using transitiontest::regionAt;

struct Links : ::testing::Test {
    quor::CadrellItems cadrell;
    quor::TimelineFrame frame;
    ds::Sequence seq;
    std::vector<quor::Timeline::Row> rows;
    std::set<std::string> selected;
    std::vector<std::string> lines;
    int key = 0;  // the timeline whose log memory the test uses

    void SetUp() override {
        // "up" above "down"; the transition on "up" acts on the cut of "down" at 50.
        seq.tracks.resize(2);
        seq.tracks[0].id = "up";
        seq.tracks[0].items.push_back(regionAt("x1", 50, 1, "dissolve"));
        seq.tracks[1].id = "down";
        seq.tracks[1].items = {itemAt("a", 0, 50), itemAt("b", 50, 50)};
        rows = {{nullptr, 0, 40}, {&seq.tracks[0], 40, 60}, {&seq.tracks[1], 100, 60}};
        frame.cadrellItems = &cadrell;
        frame.scripted = true;
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            if (std::string(tag) == "draw") lines.push_back(text);
        });
    }
    void TearDown() override { dravkit::setLogListener(nullptr); }
    void draw() { quor::drawTransitionLinks(frame, seq, rows, 100, 0, 1, selected, &key); }
};

TEST_F(Links, ShortSpanGetsAThreePointBoxAndEachChangeIsLoggedOnce) {
    draw();
    draw();
    selected = {"x1"};
    draw();
    seq.tracks[0].items.clear();
    draw();
    draw();
    const std::string link =
        "transition links: x1 (dissolve) on T2: its cut at 00:00:02:00 on T1, its span x 149-152 there, the line x "
        "150 y 99-101";
    EXPECT_EQ(lines, (std::vector<std::string>{link, link + " (selected: the accent)", "transition links: none"}));
}

TEST_F(Links, TransitionBelowItsCutRunsTheLineDown) {
    std::swap(rows[1].y, rows[2].y);
    draw();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("the line x 150 y 99-101"), std::string::npos) << lines[0];  // from the cut box's bottom
    rows[1].y = 300;
    draw();
    EXPECT_NE(lines.back().find("the line x 150 y 99-301"), std::string::npos) << lines.back();
}

TEST_F(Links, NothingWithoutTheRowsTheRuntimeOrAZoom) {
    const auto rowsWithout = [&](std::size_t index) {
        std::vector<quor::Timeline::Row> kept = rows;
        kept.erase(kept.begin() + std::ptrdiff_t(index));
        return kept;
    };
    for (std::size_t index : {1u, 2u}) {
        quor::drawTransitionLinks(frame, seq, rowsWithout(index), 100, 0, 1, selected, &key);
        EXPECT_TRUE(lines.empty()) << index;
    }
    frame.cadrellItems = nullptr;
    draw();
    frame.cadrellItems = &cadrell;
    quor::drawTransitionLinks(frame, seq, rows, 100, 0, 0, selected, &key);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
