// The rows' and lanes' borders across the header column: which are at rest,
// lit or dragged, and which lie too far outside the band to count.
#include <gtest/gtest.h>

#include "pointer_fixture.h"

namespace {

using paneltest::Pointer;

// Four rows; the top one, T4, has a volume lane under it, which pushes T1's
// border out of the band: T4's, its lane's, T3's and T2's borders remain.
struct Borders : Pointer {
    void SetUp() override {
        Pointer::SetUp();
        use("a@0+100 | b@0+100 | c@0+100 | d@0+100");
        document.live.tracks[0].keyframes["volumeDb"] = {{0, 0}, {50, -6}};
    }
    std::string lastBorders() {
        std::string last;
        for (const std::string& line : log)
            if (line.find("layout: the rows' borders' lines and grips") == 0) last = line;
        return last;
    }
    const quor::Timeline::Row& rowOf(const std::string& trackId) {
        for (const quor::Timeline::Row& row : timeline.rows)
            if (row.track && row.track->id == trackId) return row;
        throw std::runtime_error("no row " + trackId);
    }
};

TEST_F(Borders, RestLitAndDragged) {
    const std::string head = "layout: the rows' borders' lines and grips (across the header column x 0-151): ";
    at(600, 150);
    ASSERT_EQ(timeline.laneBorders.size(), 1u);
    EXPECT_EQ(timeline.laneBorders[0].label, "T4:volumeDb");
    EXPECT_EQ(lastBorders(), head + "all 4 at rest");
    const quor::Timeline::Row& t2 = rowOf("t3");
    const float grip = t2.y + t2.height + 1;
    at(60, grip);
    EXPECT_EQ(lastBorders(), head + "T2's lit; 3 at rest");
    at(60, 150);
    press(60, grip - 1);
    at(60, grip + 20);
    EXPECT_EQ(lastBorders(), head + "T2's dragged; 3 at rest");
    release(60, grip + 20);
    at(600, 150);
    EXPECT_EQ(lastBorders(), head + "all 4 at rest");
}

TEST_F(Borders, TheDescriptionIsLoggedOnlyWhenItChanges) {
    at(600, 150);
    at(600, 160);
    std::size_t lines = 0;
    for (const std::string& line : log) lines += line.find("borders' lines and grips") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

}  // namespace
