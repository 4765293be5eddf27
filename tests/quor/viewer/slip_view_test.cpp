// The viewer's slip and slide view: where its four tiles go, what their
// labels read and when its line is logged.
#include <gtest/gtest.h>

#include <mutex>

#include "../edit/notation.h"
#include "dravkit/log.h"
#include "quor/viewer/slip_view.h"

namespace {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;
using quor::Timeline;

std::string rectText(const Rect& r) {
    return std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.w)) + "x" +
           std::to_string(int(r.h));
}

TEST(SlipViewLayout, TilesInTheViewer) {
    struct Case {
        const char* name;
        Rect area;
        int width, height;
        const char* before;
        const char* after;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        // e 429, H 241.3, f 188.8, g 106.2: fits; the block starts 91 points below y + 12.
        {"fits", {0, 0, 900, 600}, 1920, 1080, "16,103 189x106", "695,103 189x106", "16,237 429x241",
         "455,237 429x241"},
        // g + H 347.5 against 230 points of room: shrunk by 0.662, centred in the columns.
        {"shrunk", {10, 20, 900, 300}, 1920, 1080, "99,32 125x70", "697,32 125x70", "99,130 284x160",
         "538,130 284x160"},
        // No height: 16:9.
        {"no height", {0, 0, 900, 600}, 1920, 0, "16,103 189x106", "695,103 189x106", "16,237 429x241",
         "455,237 429x241"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quor::SlipViewTiles t = quor::slipViewLayout(c.area, c.width, c.height);
        EXPECT_EQ(rectText(t.before), c.before);
        EXPECT_EQ(rectText(t.after), c.after);
        EXPECT_EQ(rectText(t.first), c.first);
        EXPECT_EQ(rectText(t.last), c.last);
    }
}

TEST(SlipViewLabels, NameTheNeighbourOrAGap) {
    const ds::Sequence s = edittest::parse("a@0+100/20 b@100+50/300 cad:c@150+100");
    Timeline::SlipView slip;
    slip.itemId = "a";
    slip.first = 0;
    slip.last = 99;
    Timeline::SlipView cadrell;
    cadrell.itemId = "c";
    cadrell.clipIndex = 2;
    cadrell.first = 180;
    cadrell.last = 199;
    struct Case {
        const Timeline::SlipView* view;
        const char* name;
        const char* id;
        int64_t frame;
        const char* label;
    };
    const Case cases[] = {
        {&slip, "BEFORE", "", -1, "BEFORE  a gap"},
        {&slip, "AFTER", "gone", 100, "AFTER  a gap"},
        {&slip, "AFTER", "b", 100, "AFTER  b  00:00:12:00"},
        {&cadrell, "BEFORE", "c", 179, "BEFORE  c clip 2"},
        {&cadrell, "AFTER", "c", 200, "AFTER  c clip 4"},
        {&slip, "AFTER", "c", 100, "AFTER  c"},
    };
    for (const Case& c : cases) EXPECT_EQ(quor::slipTileLabel(s, *c.view, c.name, c.id, c.frame), c.label);
    EXPECT_EQ(quor::cadrellClipLayerName("c", 1), "c#1");
}

TEST(SlipViewLog, OneLinePerSubjectAndOffset) {
    std::vector<std::string> log;
    std::mutex lock;
    dravkit::setLogListener([&](const char* tag, const std::string& text, bool) {
        const std::lock_guard<std::mutex> hold(lock);
        log.push_back(std::string(tag) + ": " + text);
    });
    const ds::Sequence s = edittest::parse("a@0+100/20 b@100+50");
    Timeline::SlipView view;
    view.itemId = "a";
    view.first = 0;
    view.last = 99;
    view.mediaFirst = 25;
    view.offset = 5;
    view.afterId = "b";
    view.valid = true;
    std::string last;
    const quor::SlipViewDrawn drawn = quor::drawSlipView(nullptr, nullptr, {0, 0, 900, 600}, s, view, false, last);
    quor::drawSlipView(nullptr, nullptr, {0, 0, 900, 600}, s, view, false, last);
    EXPECT_EQ(drawn.description, "slip view (a, +5)");
    view.slide = true;
    view.offset = 3;
    EXPECT_EQ(quor::drawSlipView(nullptr, nullptr, {0, 0, 900, 600}, s, view, false, last).description,
              "slide view (a, +3)");
    dravkit::setLogListener({});
    const std::vector<std::string> expected = {
        "viewer: slip view: a first 00:00:01:00, last 00:00:04:24 (+5 frame(s)); before a gap, after b",
        "viewer: slide view: a first 00:00:01:00, last 00:00:04:24 (+3 frame(s)); before a gap, after b",
    };
    EXPECT_EQ(log, expected);
}

}  // namespace
