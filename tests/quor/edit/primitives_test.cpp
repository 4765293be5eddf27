// Each case: a small sequence, one edit, and the sequence after it or the
// refusal (a refused edit must leave the project text byte for byte).

#include "notation.h"

#include "quor/edit/primitives.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using dravkit::sequence::Item;
using dravkit::sequence::Sequence;
using edittest::dump;
using edittest::parse;
using namespace quor::edit;

struct Case {
    const char* before;
    std::function<std::string(Sequence&)> edit;
    const char* after;        // the sequence when the edit goes through
    const char* refusal = "";  // or the refusal
};

void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Sequence s = parse(c.before);
        const std::string text = edittest::documentOf(s);
        const std::string refusal = c.edit(s);
        if (*c.refusal) {
            EXPECT_EQ(refusal, c.refusal);
            EXPECT_EQ(edittest::documentOf(s), text) << "a refused edit changed the sequence";
        } else {
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(dump(s), c.after);
        }
    }
}

const MediaRoomFn kFree = [](const Item&) { return MediaRoom{}; };
MediaRoomFn roomOf(std::int64_t before, std::int64_t after) {
    return [=](const Item&) { return MediaRoom{before, after}; };
}

Item item(const char* id, std::int64_t start, std::int64_t duration) {
    Item i;
    i.id = id;
    i.start = start;
    i.duration = duration;
    return i;
}

TEST(EditCuts, SplitClearOpenAndPlace) {
    run({
        {"i1@10+100", [](Sequence& s) { return splitTrack(s, "t1", 40); }, "i1@10+30 i2@40+70/30"},
        {"i1@10+100", [](Sequence& s) { return splitTrack(s, "t1", 10); }, "", "nothing to split on T1 there"},
        {"i1@10+100", [](Sequence& s) { return splitTrack(s, "t1", 110); }, "", "nothing to split on T1 there"},
        {"locked i1@0+10", [](Sequence& s) { return splitTrack(s, "t1", 5); }, "", "T1 is locked"},
        {"i1@0+10", [](Sequence& s) { return splitTrack(s, "t9", 5); }, "", "no track t9"},
        // Right-hand pieces of one link group get a group of their own.
        {"i1@0+100~link-3 | i2@0+100~link-3 i3@200+10~link-7",
         [](Sequence& s) { return splitItems(s, {"t1", "t2", "t9"}, 50) == 2 ? "" : "count"; },
         "i1@0+50~link-3 i4@50+50/50~link-8 | i2@0+50~link-3 i5@50+50/50~link-8 i3@200+10~link-7"},
        {"i1@0+10~b | i2@0+10~b | i3@0+10~a | i4@0+10~a",
         [](Sequence& s) { return splitItems(s, {"t1", "t2", "t3", "t4"}, 5) == 4 ? "" : "count"; },
         "i1@0+5~b i5@5+5/5~link-2 | i2@0+5~b i6@5+5/5~link-2 | i3@0+5~a i7@5+5/5~link-1 | "
         "i4@0+5~a i8@5+5/5~link-1"},
        // Many cuts in one edit: ids and links counted on, the track ordered once.
        {"i1@0+100~link-3 i2@100+10 | i3@0+100~link-3",
         [](Sequence& s) {
             Cuts cuts(s);
             int made = 0;
             for (std::int64_t f : {20, 40, 60}) made += cuts.splitItems({"t1", "t2"}, f);
             return made == 6 ? "" : "count";
         },
         "i1@0+20~link-3 i4@20+20/20~link-4 i6@40+20/40~link-5 i8@60+40/60~link-6 i2@100+10 | "
         "i3@0+20~link-3 i5@20+20/20~link-4 i7@40+20/40~link-5 i9@60+40/60~link-6"},
        {"i1@0+100 i2@25+3",
         [](Sequence& s) { return clearRange(s, s.tracks[0], 20, 30, {}) == std::vector<std::string>{"i2"} ? "" : "ids"; },
         "i1@0+20 i3@30+70/30"},
        {"i1@0+20 i2@20+20 i3@40+20",
         [](Sequence& s) { return clearRange(s, s.tracks[0], 10, 50, {"i2"}).empty() ? "" : "ids"; },
         "i1@0+10 i2@20+20 i3@50+10/10"},
        {"compound i1@0+100",
         [](Sequence& s) { return clearRange(s, s.tracks[0], 20, 30, {}).empty() ? "" : "ids"; }, "compound i1@0+100"},
        {"compound i1@0+10~L | i2@0+100~L",
         [](Sequence& s) { return clearRange(s, s.tracks[1], 20, 30, {}).empty() ? "" : "ids"; },
         "compound i1@0+10~L | i2@0+100~L"},
        {"i1@0+10", [](Sequence& s) { return openRoom(s, 5, 0, {"t9"}); }, "", "nothing to add"},
        {"i1@0+50 i2@50+50", [](Sequence& s) { return openRoom(s, 50, 10, {"t1"}); }, "i1@0+50 i2@60+50"},
        {"i1@0+100 | i2@0+100", [](Sequence& s) { return openRoom(s, 40, 10, {"t1"}); },
         "i1@0+40 i3@50+60/40 | i2@0+100"},
        // A transition that starts first is not cut, and does not keep the clip from being cut.
        {"tr:i1@0+60 i2@10+90", [](Sequence& s) { return openRoom(s, 40, 10, {"t1"}); },
         "tr:i1@0+60 i2@10+30 i3@50+60/30"},
        {"i1@0+100 | locked i2@0+10", [](Sequence& s) { return openRoom(s, 40, 10, {"t1", "t2"}); }, "",
         "T1 is locked"},
        {"i1@0+100", [](Sequence& s) { return openRoom(s, 40, 10, {"t1", "t0"}); }, "", "no track t0"},
        {"i1@0+100",
         [](Sequence& s) {
             std::string id;
             std::string r = placeItem(s, "t1", item("i1", 20, 10), &id);
             return r.empty() && id != "i3" ? "id " + id : r;
         },
         "i1@0+20 i3@20+10 i2@30+70/30"},
        {"i1@0+100", [](Sequence& s) { return placeItem(s, "t1", item("", 5, 0)); }, "", "the item has no frame"},
        {"i1@0+100", [](Sequence& s) { return placeItem(s, "t1", item("", -1, 5)); }, "",
         "before the sequence's start"},
        {"locked", [](Sequence& s) { return placeItem(s, "t1", item("", 0, 5)); }, "", "T1 is locked"},
    });
}

TEST(EditTrims, ResizeRollSlipAndSlide) {
    run({
        {"i1@0+20 i2@20+20", [](Sequence& s) { return resizeOverwrite(s, "i1", true, 10, kFree); },
         "i1@0+30 i2@30+10/10"},
        {"i1@0+20 i2@20+20", [](Sequence& s) { return resizeOverwrite(s, "i1", true, -10, kFree); },
         "i1@0+10 i2@20+20"},
        {"i1@0+20 i2@20+20", [](Sequence& s) { return resizeOverwrite(s, "i2", false, -5, kFree); },
         "i1@0+15 i2@15+25/-5"},
        {"i1@3+10", [](Sequence& s) { return resizeOverwrite(s, "i1", false, -5, kFree); }, "",
         "before the sequence's start"},
        {"i1@3+10", [](Sequence& s) { return resizeOverwrite(s, "i1", false, -3, kFree); }, "i1@0+13/-3"},
        {"i1@0+10", [](Sequence& s) { return resizeOverwrite(s, "i1", true, 5, roomOf(0, 4)); }, "",
         "its media ends 4 frame(s) after it"},
        {"i1@5+10", [](Sequence& s) { return resizeOverwrite(s, "i1", false, -5, roomOf(2, 0)); }, "",
         "its media starts 2 frame(s) before it"},
        {"i1@0+10", [](Sequence& s) { return resizeOverwrite(s, "i1", true, -10, kFree); }, "",
         "the item would have no frame"},
        {"i1@0+10", [](Sequence& s) { return resizeOverwrite(s, "i9", true, 1, kFree); }, "", "no item i9"},
        {"locked i1@0+10", [](Sequence& s) { return resizeOverwrite(s, "i1", true, 1, kFree); }, "",
         "T1 is locked"},
        // Ripple trim: the edited track and the unlocked Follow tracks move alike.
        {"i1@100+50 i2@150+10 | i4@0+10 i3@150+5 | nofollow i5@150+5 | locked i6@150+5",
         [](Sequence& s) { return resizeItem(s, "i1", false, 10, kFree); },
         "i1@100+40/10 i2@140+10 | i4@0+10 i3@140+5 | nofollow i5@150+5 | locked i6@150+5"},
        {"nofollow i1@100+50 i2@150+10 | i3@150+5", [](Sequence& s) { return resizeItem(s, "i1", true, 7, kFree); },
         "nofollow i1@100+57 i2@157+10 | i3@157+5"},
        {"i1@100+50 i2@150+10 | i3@0+146 i4@150+10",
         [](Sequence& s) { return resizeItem(s, "i1", true, -10, kFree); }, "",
         "the items after it would overlap what stays (4 frame(s) at most)"},
        {"i1@100+50 i2@150+10 | i3@0+146 i4@150+10",
         [](Sequence& s) { return resizeItem(s, "i1", true, -4, kFree); }, "i1@100+46 i2@146+10 | i3@0+146 i4@146+10"},
        {"i1@0+10", [](Sequence& s) { return resizeItem(s, "i1", false, -1, roomOf(0, 9)); }, "",
         "its media starts 0 frame(s) before it"},
        {"i1@0+10", [](Sequence& s) { return resizeItem(s, "i1", false, 10, kFree); }, "",
         "the item would have no frame"},
        {"i1@0+50 i2@50+50", [](Sequence& s) { return rollEdit(s, "i1", "i2", 5, kFree); }, "i1@0+55 i2@55+45/5"},
        {"i1@0+50 i2@50+50", [](Sequence& s) { return rollEdit(s, "i1", "i2", 50, kFree); }, "",
         "an item would have no frame"},
        {"i1@0+50 | i2@50+50", [](Sequence& s) { return rollEdit(s, "i1", "i2", 5, kFree); }, "",
         "no edit between i1 and i2"},
        {"i1@0+40 i2@50+50", [](Sequence& s) { return rollEdit(s, "i1", "i2", 5, kFree); }, "",
         "i1 and i2 do not meet"},
        {"i1@0+50 i2@50+50", [](Sequence& s) { return rollEdit(s, "i1", "i2", 5, roomOf(9, 3)); }, "",
         "i1's media ends 3 frame(s) after it"},
        {"i1@0+50 i2@50+50", [](Sequence& s) { return rollEdit(s, "i1", "i2", -5, roomOf(2, 9)); }, "",
         "i2's media starts 2 frame(s) before it"},
        {"locked i1@0+50 i2@50+50", [](Sequence& s) { return rollEdit(s, "i1", "i2", 1, kFree); }, "",
         "T1 is locked"},
        {"i1@0+10/20", [](Sequence& s) { return slipItem(s, "i1", -5, kFree); }, "i1@0+10/15"},
        {"i1@0+10/20", [](Sequence& s) { return slipItem(s, "i1", -5, roomOf(3, 9)); }, "",
         "its media starts 3 frame(s) before it"},
        {"i1@0+10/20", [](Sequence& s) { return slipItem(s, "i1", 5, roomOf(9, 3)); }, "",
         "its media ends 3 frame(s) after it"},
        {"i1@0+10 i2@10+10 i3@20+10", [](Sequence& s) { return slideItem(s, "i2", 3, kFree); },
         "i1@0+13 i2@13+10 i3@23+7/3"},
        {"i1@0+10 i2@10+10 i3@20+10", [](Sequence& s) { return slideItem(s, "i2", -10, kFree); }, "",
         "i1 would have no frame"},
        {"i1@0+10 i2@10+10 i3@20+10", [](Sequence& s) { return slideItem(s, "i2", 3, roomOf(0, 2)); }, "",
         "i1's media ends before"},
        {"i1@0+10 i2@10+10 i3@20+10", [](Sequence& s) { return slideItem(s, "i2", -3, roomOf(2, 0)); }, "",
         "i3's media starts after"},
        {"i1@0+10 i2@10+3", [](Sequence& s) { return slideItem(s, "i1", 3, kFree); }, "", "i2 would have no frame"},
        {"i1@0+4 i2@10+10", [](Sequence& s) { return slideItem(s, "i2", -10, kFree); }, "",
         "6 frame(s) of gap before it"},
        {"i1@0+4 i2@10+10", [](Sequence& s) { return slideItem(s, "i2", -6, kFree); }, "i1@0+4 i2@4+10"},
        {"i1@0+10 i2@12+5", [](Sequence& s) { return slideItem(s, "i1", 5, kFree); }, "",
         "2 frame(s) of gap after it"},
    });
}

TEST(EditMoves, MoveSwapDeleteAndGaps) {
    std::int64_t closed = -1;
    run({
        {"i1@0+20 i2@20+20", [](Sequence& s) { return moveItems(s, {"i1"}, 10, 0); }, "i1@10+20 i2@30+10/10"},
        {"i1@0+10 | i2@0+10", [](Sequence& s) { return moveItems(s, {"i2"}, 0, 1); }, "", "no track T0"},
        {"i1@0+10 | | ", [](Sequence& s) { return moveItems(s, {"i1"}, 0, -1); }, "", "no track T4"},
        {"i1@10+5", [](Sequence& s) { return moveItems(s, {"i1"}, -11, 0); }, "", "before the sequence's start"},
        {"i1@10+5", [](Sequence& s) { return moveItems(s, {"i1"}, -10, 0); }, "i1@0+5"},
        {"i1@10+5 | locked", [](Sequence& s) { return moveItems(s, {"i1"}, 0, 1); }, "", "T1 is locked"},
        {"i1@0+10 i2@20+10", [](Sequence& s) { return moveItems(s, {"i1", "i3"}, 5, 0); }, "", "no item i3"},
        // Moved items never overwrite one another.
        {"i1@0+10 i2@10+10", [](Sequence& s) { return moveItems(s, {"i1", "i2"}, 5, 0); }, "i1@5+10 i2@15+10"},
        // A piece cut under the moved item never takes the moved item's id.
        {"i1@0+100 | i2@0+10", [](Sequence& s) { return moveItems(s, {"i2"}, 20, -1); },
         "i1@0+20 i2@20+10 i3@30+70/30 | "},
        {"i1@0+10 i2@10+10 i3@20+20", [](Sequence& s) { return swapItem(s, "i1", 20); },
         "i2@0+10 i3@10+10 i1@20+10 i4@30+10/10"},
        {"i2@0+10 i1@10+30", [](Sequence& s) { return swapItem(s, "i2", 20); }, "i1@0+20 i2@20+10 i3@30+10/20"},
        {"i1@0+10 i2@10+10 i3@20+10", [](Sequence& s) { return swapItem(s, "i3", 5); },
         "i1@0+5 i3@5+10 i4@15+5/5 i2@20+10"},
        {"i1@0+10 i2@10+10", [](Sequence& s) { return swapItem(s, "i2", 10); }, "i1@0+10 i2@10+10"},
        {"i1@0+10 i2@10+10", [](Sequence& s) { return swapItem(s, "i2", -1); }, "", "before the sequence's start"},
        {"i1@0+10", [](Sequence& s) { return removeItems(s, {"i1", "i7"}); }, "", "no item i7"},
        {"i1@0+10 i2@10+10 | locked i3@0+5", [](Sequence& s) { return removeItems(s, {"i1", "i3"}); }, "",
         "T1 is locked"},
        {"i1@0+10 i2@10+10 | i3@0+5", [](Sequence& s) { return removeItems(s, {"i1", "i3"}); }, "i2@10+10 | "},
        {"i1@100+50 i2@150+10 | i3@0+130 i4@150+10", [](Sequence& s) { return rippleDelete(s, {"i1"}); },
         "i2@130+10 | i3@0+130 i4@130+10"},
        {"i1@0+10 i2@10+10 i3@20+10 i4@30+5", [](Sequence& s) { return rippleDelete(s, {"i1", "i3"}); },
         "i2@0+10 i4@10+5"},
        {"i1@0+10 i2@14+10", [](Sequence& s) { return rippleGap(s, "t1", 14, -10); }, "", "the gap is 4 frame(s) long"},
        {"i1@0+10 i2@14+10", [](Sequence& s) { return rippleGap(s, "t1", 14, 10); }, "i1@0+10 i2@24+10"},
        // A Follow track's item across the frame makes the room negative.
        {"i1@0+10 i2@20+10 | i3@15+30 i4@25+5", [](Sequence& s) { return rippleGap(s, "t1", 20, -1); }, "",
         "the gap is -20 frame(s) long"},
        {"i1@0+10 i2@20+10 | i3@15+30 i4@25+5", [](Sequence& s) { return rippleGap(s, "t1", 20, 5); },
         "i1@0+10 i2@25+10 | i3@15+30 i4@30+5"},
        {"i1@0+10 i2@14+10", [](Sequence& s) { return rippleGap(s, "t7", 14, 10); }, "", "no track t7"},
        {"i1@0+10 i2@25+5",
         [&closed](Sequence& s) {
             std::string r = closeGap(s, "t1", 15, closed);
             return r.empty() && closed != 15 ? "closed" : r;
         },
         "i1@0+10 i2@10+5"},
        {"i1@0+10 i2@25+5", [&closed](Sequence& s) { return closeGap(s, "t1", 5, closed); }, "",
         "an item is there, no gap"},
        {" ", [&closed](Sequence& s) { return closeGap(s, "t1", 5, closed); }, "", "no item after it there: no gap"},
        {"i1@5+5", [&closed](Sequence& s) { return closeGap(s, "t1", -1, closed); }, "", "before the sequence's start"},
    });
    EXPECT_EQ(closed, 0);  // a refusal leaves nothing closed
}

TEST(EditMoves, CloseGapsStopsAtAnchors) {
    struct GapsCase {
        const char* before;
        IdSet selected;
        const char* track;
        const char* after;
        const char* report;  // track:gaps:frames ...
    };
    const GapsCase cases[] = {
        {"sub:i1@0+10 i2@20+10 i3@40+10", {}, "", "sub:i1@0+10 i2@20+10 i3@30+10", "t1:1:10"},
        {"i1@10+10 i2@30+10~L i3@50+10 | i4@30+10~L", {}, "", "i1@0+10 i2@30+10~L i3@50+10 | i4@30+10~L", "t1:1:10"},
        {"i1@10+10 i2@30+10 | i3@5+5", {}, "t2", "i1@10+10 i2@30+10 | i3@0+5", "t2:1:5"},
        {"locked i1@10+10 | compound i2@5+5", {}, "", "locked i1@10+10 | compound i2@5+5", ""},
        // With a selection only gaps between two selected items close; what follows moves along.
        {"i1@10+10 i2@30+10 i3@50+10 i4@70+10", {"i2", "i3"}, "", "i1@10+10 i2@30+10 i3@40+10 i4@60+10",
         "t1:1:10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Sequence s = parse(c.before);
        std::string report;
        for (const auto& g : closeGaps(s, c.selected, c.track))
            report += (report.empty() ? "" : " ") + g.track + ":" + std::to_string(g.gaps) + ":" +
                      std::to_string(g.frames);
        EXPECT_EQ(dump(s), c.after);
        EXPECT_EQ(report, c.report);
    }
}

}  // namespace
