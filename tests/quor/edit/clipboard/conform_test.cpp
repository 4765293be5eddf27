// Conform to beats on small sequences: the run, the beats, and what follows.
#include <gtest/gtest.h>

#include "../notation.h"
#include "quor/edit/conform.h"

namespace {

namespace ds = dravkit::sequence;
using quor::edit::ConformResult;

std::vector<std::int64_t> every(std::int64_t step, std::int64_t last) {
    std::vector<std::int64_t> beats;
    for (std::int64_t b = 0; b <= last; b += step) beats.push_back(b);
    return beats;
}

struct Case {
    const char* name;
    const char* before;
    std::vector<std::string> clips;  // on t1
    int perClip;
    std::vector<std::int64_t> beats;
    const char* result;
    const char* after;
    std::vector<std::string> notes;
    bool keepPairs = true;
    std::int64_t mediaOf_a = 0;  // frames of a's media; 0 sets no end
};

void run(const Case& c, ConformResult& result) {
    ds::Sequence s = edittest::parse(c.before);
    const std::string before = edittest::documentOf(s);
    const quor::edit::MediaRoomFn room = [&c](const ds::Item& item) {
        quor::edit::MediaRoom r;
        if (item.id == "a" && c.mediaOf_a > 0) r.after = c.mediaOf_a - item.duration;
        return r;
    };
    EXPECT_EQ(quor::edit::conformRunToBeats(s, "t1", c.clips, c.perClip, c.beats, c.keepPairs, room, result),
              c.result)
        << c.name;
    EXPECT_EQ(edittest::dump(s), c.after) << c.name;
    EXPECT_EQ(result.notes, c.notes) << c.name;
    if (*c.result) {
        EXPECT_EQ(edittest::documentOf(s), before) << c.name;
    }
}

TEST(Conform, ClipsOntoBeats) {
    const Case cases[] = {
        {"two beats each from the nearest beat", "a@5+30 b@35+30 c@65+30", {"a", "b", "c"}, 2, every(12, 120), "",
         "a@0+24 b@24+24 c@48+24", {}},
        {"halfway goes to the later beat", "a@5+30", {"a"}, 1, {0, 10, 20}, "", "a@10+10", {}},
        {"after the last beat takes the last", "a@50+30", {"a"}, 1, {0, 10, 20}, "", "a@20+10", {}},
        {"short media leaves a gap", "a@0+10 b@10+10", {"a", "b"}, 2, every(12, 60), "", "a@0+15 b@24+24", {}, true,
         15},
        {"beats past the grid", "a@30+5 b@35+5 c@40+5", {"a", "b", "c"}, 1, {0, 10, 20, 30}, "",
         "a@30+10 b@40+10 c@50+10", {}},
        {"a grown run pushes what follows", "a@0+10 b@10+10 x@20+5 | y@25+5 | nofollow z@20+5", {"a", "b"}, 1,
         every(12, 48), "", "a@0+12 b@12+12 x@24+5 | y@29+5 | nofollow z@20+5", {}},
        {"overwritten in part and whole", "p@0+20 s@20+2 a@25+10", {"a"}, 1, {0, 18, 36}, "", "p@0+18 a@18+18",
         {"p overwritten by a over 2 frame(s)", "s under a's new place: overwritten"}},
        {"pairs follow", "a@10+20~L | s@10+20~L", {"a"}, 1, {15, 38}, "", "a@15+23~L | s@15+23~L",
         {"s (paired) followed: 10 +20 -> 15 +23"}},
        {"pairs stay without Keep Pairs", "a@10+20~L | s@10+20~L", {"a"}, 1, {15, 38}, "", "a@15+23~L | s@10+20~L",
         {}, false},
    };
    for (const Case& c : cases) {
        ConformResult result;
        run(c, result);
        if (std::string(c.name) == "short media leaves a gap") {
            ASSERT_EQ(result.clips.size(), 2u);
            EXPECT_EQ(result.clips[0].wantedDuration, 24);
            EXPECT_EQ(result.clips[0].newDuration, 15);
        }
        if (std::string(c.name) == "beats past the grid") {
            EXPECT_EQ(result.beatsPast, 3);
        }
        if (std::string(c.name) == "a grown run pushes what follows") {
            EXPECT_EQ(result.rippleFrames, 4);
            EXPECT_EQ(result.rippledOnTrack, std::vector<std::string>{"x"});
            EXPECT_EQ(result.rippled, (std::vector<std::string>{"x", "y"}));
        }
    }
}

TEST(Conform, Refusals) {
    const Case cases[] = {
        {"one beat gives no spacing", "a@30+5 b@35+5", {"a", "b"}, 1, {30}, "too few beats of the grid there",
         "a@30+5 b@35+5", {}},
        {"an item between", "a@0+10 title:t@10+5 b@15+10", {"a", "b"}, 1, {0, 10},
         "t is between the selected clips on T1 (select clips in a row)", "a@0+10 title:t@10+5 b@15+10", {}},
        {"not a clip", "a@0+10 title:t@10+5", {"a", "t"}, 1, {0, 10}, "t is not a clip", "a@0+10 title:t@10+5", {}},
        {"not on the track", "a@0+10 | b@0+10", {"a", "b"}, 1, {0, 10}, "a clip of the run is not on T2",
         "a@0+10 | b@0+10", {}},
        {"locked", "locked a@0+10", {"a"}, 1, {0, 10}, "T1 is locked", "locked a@0+10", {}},
        {"no beat", "a@0+10", {"a"}, 0, {0, 10}, "no beat", "a@0+10", {}},
        {"no grid", "a@0+10", {"a"}, 1, {}, "no beat of the grid there", "a@0+10", {}},
    };
    for (const Case& c : cases) {
        ConformResult result;
        run(c, result);
    }
}

TEST(Conform, RegionsAndTransitionsFollow) {
    const Case cases[] = {
        {"a transition keeps to its cut, no wider than half a clip", "a@0+20 b@20+20 | tr:x@15+10", {"a", "b"}, 1,
         {0, 8, 38}, "", "a@0+8 b@8+30 | tr:x@4+9", {"x (cross) with its cut: 15 +10 -> 4 +9"}},
        {"a region keeps its part of the clip and settles overlaps", "a@0+20 | fx:f@10+10 fx:g@20+5", {"a"}, 1,
         {0, 40}, "", "a@0+40 | fx:f@20+20 fx:g@40+1",
         {"f (effects) with its clips: 10 +10 -> 20 +20", "g starts at f's end (they would overlap)"}},
        {"a region across a cut stretches with both clips", "a@0+10 b@10+10 | fx:f@5+10", {"a", "b"}, 1, {0, 20, 40}, "",
         "a@0+20 b@20+20 | fx:f@10+20", {"f (effects) with its clips: 5 +10 -> 10 +20"}},
        {"regions from and into a gap snap to the clips beside it", "a@0+10 b@20+10 | fx:f@12+20 | fx:g@5+10",
         {"a", "b"}, 1, {0, 15, 30, 45}, "", "a@0+15 b@15+15 | fx:f@15+17 | fx:g@8+7",
         {"f (effects) with its clips: 12 +20 -> 15 +17", "g (effects) with its clips: 5 +10 -> 8 +7"}},
    };
    for (const Case& c : cases) {
        ConformResult result;
        run(c, result);
    }
}

}  // namespace
