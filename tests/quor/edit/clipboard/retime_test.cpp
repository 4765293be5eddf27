// Retime and holds on small sequences: before, the edit, after and the notes.
#include <gtest/gtest.h>

#include <cmath>

#include "../notation.h"
#include "quor/edit/retime.h"

namespace {

namespace ds = dravkit::sequence;
using quor::edit::RetimeReport;

TEST(Retime, SpeedsRipplesAndNotes) {
    struct Case {
        const char* name;
        const char* before;
        std::vector<std::string> ids;
        double speed;
        const char* after;
        std::vector<std::string> notes;
    } cases[] = {
        {"twice as fast moves what follows back", "a@0+11 b@11+10 | c@11+5", {"a"}, 2.0, "a@0+6 b@6+10 | c@6+5",
         {"a: what comes after it moved -5 frame(s)"}},
        {"what stays limits the move back", "a@0+11 b@11+10 | x@0+8 c@11+5", {"a"}, 2.0,
         "a@0+6 b@8+10 | x@0+8 c@8+5",
         {"a: what comes after it moved back 3 frame(s), not 5 (what stays is in the way): a gap of 2 frame(s) "
          "left",
          "a: what comes after it moved -3 frame(s)"}},
        {"a track without Follow stays", "a@0+10 b@10+5 | nofollow c@10+5", {"a"}, 0.5, "a@0+20 b@20+5 | nofollow c@10+5",
         {"a: what comes after it moved +10 frame(s)"}},
        {"a one-frame clip keeps a frame", "a@0+1", {"a"}, 3.0, "a@0+1", {}},
        {"linked clips are one group, neither moved by its ripple", "a@0+10~L b@10+5 | s@0+10~L t@10+5", {"s"}, 2.0,
         "a@0+5~L b@5+5 | s@0+5~L t@5+5", {"s: what comes after it moved -5 frame(s)"}},
        {"a transition across the end moves with its cut", "a@0+10 b@10+10 tr:x@8+4", {"a"}, 2.0,
         "a@0+5 tr:x@3+4 b@5+10",
         {"a: the transition x moved -5 frame(s) with its cut", "a: what comes after it moved -5 frame(s)"}},
        {"nothing after still notes the change", "a@0+10", {"a"}, 2.0, "a@0+5",
         {"a: what comes after it moved -5 frame(s)"}},
    };
    for (const Case& c : cases) {
        ds::Sequence s = edittest::parse(c.before);
        RetimeReport report;
        EXPECT_EQ(quor::edit::retimeClips(s, c.ids, c.speed, std::nullopt, std::nullopt, report), "") << c.name;
        EXPECT_EQ(edittest::dump(s), c.after) << c.name;
        EXPECT_EQ(report.notes, c.notes) << c.name;
    }
}

TEST(Retime, RefusalsLeaveTheSequenceAsItWas) {
    struct Case {
        const char* before;
        std::vector<std::string> ids;
        double speed;
        const char* refusal;
    } cases[] = {
        {"a@0+10", {"a"}, 0.0, "a speed above 0 %"},
        {"a@0+10", {"a"}, std::nan(""), "a speed above 0 %"},
        {"title:t@0+10", {"t", "zz"}, 2.0, "no clip to retime"},
        {"a@0+10~L | locked s@0+10~L", {"a"}, 2.0, "T1 is locked"},
        {"h@0+10", {"h"}, 2.0, "h: a hold has no speed: left as it is (Normal takes it out)"},
    };
    for (const Case& c : cases) {
        ds::Sequence s = edittest::parse(c.before);
        if (ds::Item* h = s.findItem("h")) h->clip.speed = 0;
        const std::string before = edittest::documentOf(s);
        RetimeReport report;
        EXPECT_EQ(quor::edit::retimeClips(s, c.ids, c.speed, std::nullopt, std::nullopt, report), c.refusal);
        EXPECT_EQ(edittest::documentOf(s), before) << c.refusal;
    }
}

TEST(Retime, ReverseMarkersAndTheRecord) {
    ds::Sequence s = edittest::parse("a@0+10/5 h@20+5");
    s.findItem("h")->clip.speed = 0;
    ds::Item& a = *s.findItem("a");
    a.markers.resize(3);
    a.markers[0].frame = 8;
    a.markers[1].frame = 30;
    a.markers[2].frame = -4;
    RetimeReport report;
    ASSERT_EQ(quor::edit::retimeClips(s, {"h", "a"}, 2.0, std::nullopt, false, report), "");
    EXPECT_EQ(a.duration, 5);
    EXPECT_FALSE(a.clip.keepPitch);
    EXPECT_EQ(a.markers[0].frame, 4);
    EXPECT_EQ(a.markers[1].frame, 4) << "beyond the end: the last frame";
    EXPECT_EQ(a.markers[2].frame, 0);
    ASSERT_EQ(report.clips.size(), 1u);
    EXPECT_EQ(report.clips[0].firstMediaFrame, 5);
    EXPECT_EQ(report.clips[0].endMediaFrame, 15);
    EXPECT_EQ(report.notes.front(), "h: a hold has no speed: left as it is (Normal takes it out)");

    // Reverse at the same speed keeps the length and reads the same frames backwards; Normal turns it round.
    ds::Sequence r = edittest::parse("a@0+10/5");
    ASSERT_EQ(quor::edit::retimeClips(r, {"a"}, 1.0, true, std::nullopt, report), "");
    EXPECT_EQ(edittest::dump(r), "a@0+10/14");
    ASSERT_EQ(quor::edit::retimeClips(r, {"a"}, 1.0, false, std::nullopt, report), "");
    EXPECT_EQ(edittest::dump(r), "a@0+10/5");
}

TEST(Holds, PutInAtThePlayhead) {
    struct Case {
        const char* name;
        const char* before;
        const char* clip;
        std::int64_t frame, length;
        const char* result;
        const char* after;
    } cases[] = {
        {"inside a linked clip: both cut and moved, the hold on its own track", "a@0+10~L | s@0+10~L", "a", 4, 3, "",
         "a@0+4~L i3@4+3/4 i1@7+6/4~link-1 | s@0+4~L i2@7+6/4~link-1"},
        {"at the first frame: no cut", "a@0+10/2 b@10+5", "a", 0, 3, "", "i1@0+3/2 a@3+10/2 b@13+5"},
        {"past the end", "a@0+10", "a", 10, 3, "a is not under the playhead", "a@0+10"},
        {"no such clip", "title:t@0+10", "t", 2, 3, "no clip t", "title:t@0+10"},
        {"no frame", "a@0+10", "a", 2, 0, "a hold of no frame", "a@0+10"},
        {"a locked partner", "a@0+10~L | locked s@0+10~L", "a", 2, 3, "T1 is locked", "a@0+10~L | locked s@0+10~L"},
    };
    for (const Case& c : cases) {
        ds::Sequence s = edittest::parse(c.before);
        std::string holdId;
        EXPECT_EQ(quor::edit::insertHold(s, c.clip, c.frame, c.length, &holdId), c.result) << c.name;
        EXPECT_EQ(edittest::dump(s), c.after) << c.name;
        if (*c.result == 0) {
            const ds::Item* hold = s.findItem(holdId);
            ASSERT_TRUE(hold) << c.name;
            EXPECT_EQ(hold->clip.speed, 0) << c.name;
            EXPECT_FALSE(hold->clip.sound) << c.name;
        }
    }
}

}  // namespace
