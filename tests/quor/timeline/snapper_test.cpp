#include <gtest/gtest.h>

#include "../edit/notation.h"
#include "dravkit/beats/beat_records.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/timeline/snap/snapper.h"

namespace {

using quor::Snapper;
namespace ds = dravkit::sequence;

constexpr int64_t kFar = 1'000'000;

struct Collected {
    ds::Sequence sequence;
    Snapper snapper;
    quor::CadrellItems items;

    explicit Collected(const std::string& notation) : sequence(edittest::parse(notation)) {}
    void collect(double fpp = 1, std::set<std::string> excluded = {}, bool playhead = false, int64_t at = 0,
                 int64_t counter = 1) {
        snapper.collect(sequence, &items, at, fpp, excluded, playhead, false, -kFar, kFar, counter);
    }
    // The chosen target's name and offset, or "none".
    std::string snap(std::vector<int64_t> moving, double fpp = 1, int64_t skip = 0) {
        Snapper::Target t;
        int64_t offset = 0;
        if (!snapper.snap(moving, fpp, t, offset, nullptr, skip)) return "none";
        return t.name + " " + std::to_string(offset);
    }
};

TEST(Snapper, ReachIsEightPointsAtAnyZoom) {
    struct Case {
        double fpp;
        int64_t moving;
        const char* expected;
    } cases[] = {
        {0.5, 104, "the start of b -4"},  // 4 frames of reach at half a frame per point
        {0.5, 105, "none"},
        {10, 180, "the start of b -80"},
        {10, 181, "none"},
        {0, 100, "the start of b 0"},  // no zoom: only the frame itself
        {0, 101, "none"},
    };
    Collected c("a@0+50 b@100+1000");
    c.collect();
    for (const Case& k : cases) EXPECT_EQ(c.snap({k.moving}, k.fpp), k.expected) << k.fpp << " " << k.moving;
    EXPECT_EQ(c.snap({}), "none");
}

TEST(Snapper, TiesGoToTheLowerKindThenTheFirstMet) {
    // An item's mark is collected before its edges: at the same frame the
    // edge still wins by its kind.
    Collected c("a@100+50");
    ds::Marker mark;
    mark.frame = 0;
    c.sequence.tracks[0].items[0].markers.push_back(mark);
    ds::Marker timelineMark;
    timelineMark.frame = 300;
    c.sequence.markers.push_back(timelineMark);
    c.collect(1, {}, true, 320);
    EXPECT_EQ(c.snap({100}), "the start of a 0");
    // A mark and the playhead at equal distance: the mark.
    EXPECT_EQ(c.snap({310}, 2), "a mark -10");
    // Equal distances from two moving frames: the earlier moving frame.
    EXPECT_EQ(c.snap({305, 315}, 2), "a mark -5");
}

TEST(Snapper, DraggedItemKeepsItsMarksButNotItsEdges) {
    Collected c("a@100+50 b@400+10");
    ds::Marker mark;
    mark.frame = 20;
    mark.name = "hit";
    c.sequence.tracks[0].items[0].markers.push_back(mark);
    c.collect(1, {"a"});
    EXPECT_EQ(c.snap({118}), "mark \"hit\" 2");
    EXPECT_EQ(c.snap({101}), "none");  // its own start does not pull
    EXPECT_EQ(c.snap({402}), "the start of b -2");
}

TEST(Snapper, SkipDeltaIgnoresOnlyTheFramesOwnPlace) {
    Collected c("a@100+50 b@300+10");
    c.collect();
    // Moving 102 by +2 from 100: the target at 100 is its own place.
    EXPECT_EQ(c.snap({102}, 1, 2), "none");
    // A second moving frame still snaps to it.
    EXPECT_EQ(c.snap({102, 103}, 1, 2), "the start of a -3");
}

TEST(Snapper, CollectionIsReusedWhileItsKeyHolds) {
    Collected c("a@100+50");
    c.collect(1, {}, false, 0, 7);
    c.sequence.tracks[0].items[0].start = 200;  // an edit the counter does not show yet
    c.collect(1, {}, true, 0, 7);
    EXPECT_EQ(c.snap({101}), "the start of a -1");
    EXPECT_TRUE(c.snapper.includePlayhead);  // taken fresh on every call
    c.collect(1, {}, false, 0, 8);           // the edit counted
    EXPECT_EQ(c.snap({201}), "the start of a -1");
    c.sequence.tracks[0].items[0].start = 300;
    c.collect(2, {}, false, 0, 8);  // a zoom rebuilds too
    EXPECT_EQ(c.snap({301}), "the start of a -1");
}

TEST(Snapper, CutsOfReadyCadrellItemsAndTheirDescription) {
    Collected c("cad:i7@100+200");
    auto result = std::make_shared<quor::CadrellResult>();
    result->state = quor::CadrellResult::kTracking;
    result->songStart = 10;
    result->clipSongStarts = {10, 11, 12, 18};  // cuts at +25, +50; +200 is the item's end
    c.items.results["i7"] = result;
    c.collect();
    EXPECT_EQ(c.snap({126}), "none");  // not ready: edges and marks only
    std::string text;
    EXPECT_FALSE(c.snapper.takeDescription(text));

    result->state = quor::CadrellResult::kReady;
    c.collect();  // the runtime's state is part of the key
    EXPECT_EQ(c.snap({126}), "cut 1 of i7 -1");
    EXPECT_EQ(c.snap({151}), "cut 2 of i7 -1");
    EXPECT_EQ(c.snap({298}), "the end of i7 2");
    ASSERT_TRUE(c.snapper.takeDescription(text));
    EXPECT_EQ(text,
              "at 1.000 frames per point (every line and cut pulls within 8 pt at any zoom, the nearest wins): "
              "i7's cuts 66.7 pt apart on average");
    EXPECT_FALSE(c.snapper.takeDescription(text));  // handed out once
}

TEST(Snapper, BeatLinesOfAGridClip) {
    Collected c("snd:m@0+250");
    ds::Item& music = c.sequence.tracks[0].items[0];
    music.clip.source.path = "/media/song.wav";
    music.clip.beatSource = true;
    music.clip.beats.bpm = 120;
    music.clip.beats.beatsPerBar = 4;
    for (int i = 0; i < 16; ++i) music.clip.beats.times.push_back(0.5 * i);  // 12.5 frames apart at 25 fps
    c.collect();
    // Beat 1 at frame 0 is a downbeat; beat 2 at 12.5 frames rounds to 12 (ties to even).
    EXPECT_EQ(c.snap({13}), "beat 2 of m -1");
    EXPECT_EQ(c.snap({51}), "downbeat 5 of m -1");
    std::string text;
    ASSERT_TRUE(c.snapper.takeDescription(text));
    EXPECT_NE(text.find("m's downbeats 50.0 pt apart and beats 12.5"), std::string::npos) << text;

    // One line every 4 beats with 4 to the bar: downbeats only.
    music.clip.beatDivision = 4;
    c.collect(1, {}, false, 0, 2);
    EXPECT_EQ(c.snap({13}), "none");
    EXPECT_EQ(c.snap({51}), "downbeat 5 of m -1");
}

TEST(Snapper, CadrellItemBeatsFollowItsTrackedSong) {
    Collected c("cad:i3@100+100");
    auto beats = std::make_shared<dravkit::TrackBeatResult>();
    beats->bpm = 150;
    beats->beats = {0, 0.4, 0.8, 1.2, 1.6, 2.0, 2.4, 2.8, 3.2, 3.6, 4.0, 4.4};
    auto result = std::make_shared<quor::CadrellResult>();
    result->state = quor::CadrellResult::kReady;
    result->songStart = 0.4;  // the item starts on beat 2
    result->beatTrack = beats;
    c.items.results["i3"] = result;
    c.collect(0.5);
    EXPECT_EQ(c.snap({111}, 0.5), "beat 3 -1");  // an item's own beats have no " of" label
    EXPECT_EQ(c.snap({171}, 0.5), "downbeat 9 -1");
    EXPECT_EQ(c.snap({181}, 0.5), "beat 10 -1");
}

TEST(Snapper, TimeText) {
    EXPECT_EQ(quor::snapTimeText(1530, ds::Rate{25, 1}), "1:01.200");
    EXPECT_EQ(quor::snapTimeText(1530, ds::Rate{25, 0}), "1:01.200");  // no denominator: 25 fps
    EXPECT_EQ(quor::snapTimeText(-25, ds::Rate{25, 1}), "0:-1.000");
}

}  // namespace
