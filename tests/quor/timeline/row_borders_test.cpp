// The rows' and lanes' borders across the header column: which are at rest,
// lit or dragged, and which lie too far outside the band to count.
#include <gtest/gtest.h>

#include "pointer_fixture.h"

namespace {

using paneltest::Pointer;

// Four rows with borders at y 189, 249, 309 and 369; the band ends at 392.
struct Borders : Pointer {
    void SetUp() override {
        Pointer::SetUp();
        use("a@0+100 | b@0+100 | c@0+100 | d@0+100");
        timeline.laneBorders = {
            {300, 40, false, false, "T3:volumeDb"},   // border at 341
            {340, 54, false, false, "master:pan"},    // at 395: 3 below the band, counted
            {200, 30, true, false, "T2:opacity"},     // collapsed: none
            {340, 55, false, false, "T1:volumeDb"},   // at 396: 4 below, left out
        };
    }
    std::string lastBorders() {
        std::string last;
        for (const std::string& line : log)
            if (line.find("layout: the rows' borders' lines and grips") == 0) last = line;
        return last;
    }
};

TEST_F(Borders, RestLitAndDragged) {
    const std::string head = "layout: the rows' borders' lines and grips (across the header column x 0-151): ";
    at(600, 150);
    EXPECT_EQ(lastBorders(), head + "all 6 at rest");
    at(60, 310);  // the grip under T2
    EXPECT_EQ(lastBorders(), head + "T2's lit; 5 at rest");
    at(60, 150);
    press(60, 308);
    at(60, 330);
    EXPECT_EQ(lastBorders(), head + "T2's dragged; 5 at rest");
    release(60, 330);
    at(600, 150);
    EXPECT_EQ(lastBorders(), head + "all 6 at rest");
    // A lane's own drag, as its painter reports it.
    timeline.laneBorders[0].dragged = true;
    at(600, 151);
    EXPECT_EQ(lastBorders(), head + "T3:volumeDb's dragged; 5 at rest");
}

TEST_F(Borders, TheDescriptionIsLoggedOnlyWhenItChanges) {
    at(600, 150);
    at(600, 160);
    std::size_t lines = 0;
    for (const std::string& line : log) lines += line.find("borders' lines and grips") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

}  // namespace
