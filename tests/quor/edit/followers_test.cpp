// The after-edit followers, each run the way the document runs them: what
// was captured before the edit, the edit, then the follower on the result.

#include "notation.h"

#include "quor/document/document.h"
#include "quor/edit/followers.h"
#include "quor/edit/primitives.h"

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

namespace ds = dravkit::sequence;
using ds::Json;
using ds::Sequence;
using edittest::dump;
using edittest::parse;
using namespace quor::edit;

using Edit = std::function<void(Sequence&)>;
const MediaRoomFn kFree = [](const ds::Item&) { return MediaRoom{}; };

ds::Item made(const char* text) { return parse(text).tracks[0].items[0]; }

// --- compound tracks -------------------------------------------------------

TEST(CompoundTracks, CloseUpAfterEdits) {
    struct Case {
        const char* before;
        Edit edit;
        bool keepPairs;
        const char* after;
        bool closed;
    };
    const Case cases[] = {
        // A dropped clip goes before the first kept clip whose middle lies after it.
        {"compound i1@0+50 i2@50+30", [](Sequence& s) { s.tracks[0].items.push_back(made("i3@60+10")); }, false,
         "compound i1@0+50 i3@50+10 i2@60+30", true},
        {"compound i1@0+50 i2@50+30", [](Sequence&) {}, false, "compound i1@0+50 i2@50+30", false},
        // Merely moved: put back by its middle and packed again.
        {"compound i1@0+10 i2@10+10 i3@20+10", [](Sequence& s) { s.tracks[0].items[0].start = 22; }, false,
         "compound i2@0+10 i1@10+10 i3@20+10", true},
        // A trim keeps its place; what follows closes up.
        {"compound i1@0+10 i2@10+10", [](Sequence& s) { s.tracks[0].items[0].duration = 5; }, false,
         "compound i1@0+5 i2@5+10", true},
        // Keep Pairs: the linked sound on an ordinary unlocked track moves by as much.
        {"compound i1@0+40 i2@40+20~L | i3@40+20~L | locked i4@40+20~L",
         [](Sequence& s) { s.tracks[0].items[0].duration = 10; }, true,
         "compound i1@0+10 i2@10+20~L | i3@10+20~L | locked i4@40+20~L", true},
        {"compound i1@0+40 i2@40+20~L | i3@40+20~L", [](Sequence& s) { s.tracks[0].items[0].duration = 10; },
         false, "compound i1@0+10 i2@10+20~L | i3@40+20~L", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Sequence s = parse(c.before);
        const Sequence source = s;
        c.edit(s);
        EXPECT_EQ(closeUpDraft(s, source, c.keepPairs), c.closed);
        EXPECT_EQ(dump(s), c.after);
    }
}

// --- transitions -----------------------------------------------------------

struct TransitionCase {
    const char* before;
    Edit edit;
    const char* after;
    std::vector<std::string> texts;
};

void runTransitions(const std::vector<TransitionCase>& cases, const quor::PlannedCutsFn& planned = {}) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Sequence s = parse(c.before);
        const auto cuts = transitionCutsOf(s, planned);
        const ItemPlaces places = placesOf(s);
        c.edit(s);
        EXPECT_EQ(followTransitionCuts(s, cuts, places), c.texts);
        EXPECT_EQ(dump(s), c.after);
    }
}

TEST(TransitionCuts, FollowTheirCut) {
    runTransitions({
        {"tr:i9@90+20 | i1@0+100 i2@100+100",
         [](Sequence& s) { ASSERT_EQ(resizeItem(s, "i1", true, -5, kFree), ""); },
         "tr:i9@85+20 | i1@0+95 i2@95+100",
         {"i9 (cross) with its cut (i1 | i2 on T1): 00:00:04:00 -> 00:00:03:20 on T1, frames 90-110 -> 85-105 on T2"}},
        {"tr:i9@90+20 | i1@0+100 i2@100+100", [](Sequence& s) { ASSERT_EQ(removeItems(s, {"i2"}), ""); },
         " | i1@0+100",
         {"i9 (cross) removed with its cut at 00:00:04:00 (i1 | i2 on T1): i2 is gone"}},
        // Only an outgoing clip: the transition keeps its offset to the clip's end ...
        {"tr:i9@140+20 | i1@0+150", [](Sequence& s) { ASSERT_EQ(resizeOverwrite(s, "i1", true, -20, kFree), ""); },
         "tr:i9@120+20 | i1@0+130",
         {"i9 (cross) with its cut (i1 | nothing on T1): 00:00:06:00 -> 00:00:05:05 on T1, frames 140-160 -> "
          "120-140 on T2"}},
        // ... and a cut of that clip leaves the cut at the end of its last piece.
        {"tr:i9@140+20 | i1@0+150", [](Sequence& s) { ASSERT_EQ(splitTrack(s, "t2", 120), ""); },
         "tr:i9@140+20 | i1@0+120 i10@120+30/120", {}},
        // A transition the edit changed itself is not followed.
        {"tr:i9@90+20 | i1@0+100 i2@100+100",
         [](Sequence& s) {
             s.tracks[0].items[0].start = 80;
             ASSERT_EQ(resizeItem(s, "i1", true, -5, kFree), "");
         },
         "tr:i9@80+20 | i1@0+95 i2@95+100", {}},
        // Its own track is taken at the new place and nothing above is free: a track is made above it.
        {"tr:i9@90+20 i5@80+8 | i1@0+100 i2@100+100",
         [](Sequence& s) { ASSERT_EQ(rollEdit(s, "i1", "i2", -5, kFree), ""); },
         "tr:i9@85+20 | i5@80+8 | i1@0+95 i2@95+105/-5",
         {"i9 (cross) with its cut (i1 | i2 on T1): 00:00:04:00 -> 00:00:03:20 on T1, frames 90-110 -> 85-105 on "
          "T3 (made for it: T2 has items there)"}},
        {" | tr:i9@90+20 i5@80+8 | i1@0+100 i2@100+100",
         [](Sequence& s) { ASSERT_EQ(rollEdit(s, "i1", "i2", -5, kFree), ""); },
         "tr:i9@85+20 | i5@80+8 | i1@0+95 i2@95+105/-5",
         {"i9 (cross) with its cut (i1 | i2 on T1): 00:00:04:00 -> 00:00:03:20 on T1, frames 90-110 -> 85-105 on "
          "T3 (T2 has items there)"}},
        // Never before frame 0.
        {"tr:i9@0+20 | i1@0+10 i2@10+100", [](Sequence& s) { ASSERT_EQ(rollEdit(s, "i1", "i2", -5, kFree), ""); },
         "tr:i9@0+20 | i1@0+5 i2@5+105/-5",
         {"i9 (cross) with its cut (i1 | i2 on T1): 00:00:00:10 -> 00:00:00:05 on T1, frames 0-20 -> 0-20 on T2"}},
    });
}

TEST(TransitionCuts, PlannedCutsAndNamedTracks) {
    // A cut planned inside an Auto Cadrell item moves with the item, not with a trim of it.
    const quor::PlannedCutsFn planned = [](const ds::Item& item) {
        return std::vector<double>{(static_cast<double>(item.start) + 100) / 25.0};
    };
    runTransitions({{"tr:i9@90+20 | cad:i1@0+200", [](Sequence& s) { ASSERT_EQ(moveItems(s, {"i1"}, 12, 0), ""); },
                     "tr:i9@102+20 | cad:i1@12+200",
                     {"i9 (cross) with its cut (i1's own on T1): 00:00:04:00 -> 00:00:04:12 on T1, frames 90-110 -> "
                      "102-122 on T2"}},
                    {"tr:i9@90+20 | cad:i1@0+200",
                     [](Sequence& s) { ASSERT_EQ(resizeItem(s, "i1", true, -12, kFree), ""); },
                     "tr:i9@90+20 | cad:i1@0+188", {}}},
                   planned);

    Sequence s = parse("tr:i9@90+20 | i1@0+100 i2@100+100 | ");
    Json tracks = Json::makeArray();
    tracks.push(Json::makeString("t2"));
    s.tracks[0].items[0].fx.transitionParams.set("tracks", std::move(tracks));
    const auto cuts = transitionCutsOf(s, {});
    const ItemPlaces places = placesOf(s);
    ASSERT_EQ(moveItems(s, {"i2"}, 0, 1), "");
    ASSERT_EQ(followTransitionCuts(s, cuts, places).size(), 1u);
    EXPECT_EQ(s.tracks[0].items[0].fx.transitionParams.compact(),
              R"({"curve":"linear","color":"black","scope":"both","tracks":["t3"]})");
}

// --- effects lanes ---------------------------------------------------------

// Auto Cadrell items whose lane is the track given after '>' in the id list.
void setLanes(Sequence& s, const std::vector<std::pair<const char*, const char*>>& lanes) {
    for (const auto& [item, track] : lanes) setLaneTrack(*s.findItem(item), track);
}

struct LaneCase {
    const char* before;
    std::vector<std::pair<const char*, const char*>> lanes;
    Edit edit;
    const char* after;
    std::vector<std::string> texts;
};

TEST(EffectsLanes, FollowTheirItems) {
    const LaneCase cases[] = {
        {"fx:i5@0+10 fx:i6@20+10 | cad:i1@0+100", {{"i1", "t1"}},
         [](Sequence& s) { ASSERT_EQ(removeItems(s, {"i1"}), ""); }, " | ",
         {"i1 removed: its effects lane's 2 region(s) with it (i5, i6)"}},
        // A region the user moved in the same edit stays.
        {"fx:i5@0+10 fx:i6@20+10 | cad:i1@0+100", {{"i1", "t1"}},
         [](Sequence& s) {
             ASSERT_EQ(removeItems(s, {"i1"}), "");
             s.tracks[0].items[1].start = 25;
         },
         "fx:i6@25+10 | ", {"i1 removed: its effects lane's 1 region(s) with it (i5)"}},
        {"fx:i5@0+10 fx:i6@20+10 | cad:i1@0+100", {{"i1", "t1"}},
         [](Sequence& s) { ASSERT_EQ(moveItems(s, {"i1"}, 50, 0), ""); }, "fx:i5@50+10 fx:i6@70+10 | cad:i1@50+100",
         {"i1 moved +50 frame(s): its effects lane with it, 2 region(s) on T2 (i5, i6)"}},
        // Blocked on its lane: a free track above it ...
        {"fx:i5@0+10 i7@55+5 | | cad:i1@0+100", {{"i1", "t1"}},
         [](Sequence& s) { ASSERT_EQ(moveItems(s, {"i1"}, 50, 0), ""); },
         "i7@55+5 | fx:i5@50+10 | cad:i1@50+100",
         {"i1 moved +50 frame(s): its effects lane with it, 1 region(s) on T2 (i5)"}},
        // ... or a new one just above it, named after the item.
        {"fx:i5@0+10 i7@55+5 | cad:i1@0+100", {{"i1", "t1"}},
         [](Sequence& s) { ASSERT_EQ(moveItems(s, {"i1"}, 50, 0), ""); },
         "i7@55+5 | fx:i5@50+10 | cad:i1@50+100",
         {"i1 moved +50 frame(s): its effects lane with it, 1 region(s) on T2 (i1 FX) (made for it: T2 has i7 "
          "there) (i5)"}},
        // A move to another track at the same start moves no region.
        {"fx:i5@0+10 | cad:i1@0+100 | ", {{"i1", "t1"}},
         [](Sequence& s) { ASSERT_EQ(moveItems(s, {"i1"}, 0, 1), ""); }, "fx:i5@0+10 |  | cad:i1@0+100", {}},
        // A copy gets copies of the regions on a lane of its own.
        {"fx:i5@0+10 | cad:i1@0+100 | ", {{"i1", "t1"}},
         [](Sequence& s) {
             ds::Item copy = *s.findItem("i1");
             copy.id = "i2";
             copy.start = 200;
             copy.extra.set("copyOf", Json::makeString("i1"));
             s.tracks[2].items.push_back(copy);
         },
         "fx:i5@0+10 fx:i6@200+10 | cad:i1@0+100 | cad:i2@200+100",
         {"i2, a copy of i1: its effects lane copied with it, 1 region(s) on T3: i6"}},
        // Two items over one lane: the trimmed one without regions lets go of it.
        {"fx:i5@0+10 | cad:i1@0+100 | cad:i2@50+100", {{"i1", "t1"}, {"i2", "t1"}},
         [](Sequence& s) { ASSERT_EQ(resizeOverwrite(s, "i2", true, -10, kFree), ""); },
         "fx:i5@0+10 | cad:i1@0+100 | cad:i2@50+90",
         {"i2: no effects lane of its own yet (T3 is i1's lane over it): its first range makes one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Sequence s = parse(c.before);
        setLanes(s, c.lanes);
        const Lanes before = lanesOf(s);
        c.edit(s);
        EXPECT_EQ(followEffectsLanes(s, before, {}), c.texts);
        EXPECT_EQ(dump(s), c.after);
    }
}

TEST(EffectsLanes, SmallHelpers) {
    EXPECT_EQ(joinIds({"a", "b", "c", "d", "e", "f", "g", "h", "i"}), "a, b, c, d, e, f and 3 more");
    EXPECT_EQ(joinIds({"a", "b"}), "a, b");
    Sequence s = parse("cad:i1@0+10 | ");
    setLaneTrack(s.tracks[0].items[0], "t9");
    EXPECT_EQ(quor::laneTrackIdOf(s.tracks[0].items[0]), "t9");
    bool madeTrack = false;
    std::string why;
    const std::string lane = laneTrackFor(s, "i1", {{0, 10}}, {}, madeTrack, why);
    EXPECT_TRUE(madeTrack);
    EXPECT_EQ(why, "its lane track t9 is gone");
    EXPECT_EQ(laneText(s, lane), "T3 (i1 FX)");
    EXPECT_EQ(laneText(s, ""), "none");
}

// --- songs -----------------------------------------------------------------

struct SongCase {
    const char* before;
    Edit edit;
    std::vector<std::string> texts;
    const char* audioRef;  // after the follower
    double leadInSec;
};

TEST(CadrellSongs, CutToTheSoundUnderThem) {
    auto cadrell = [](const char* text, const char* song, double lead) {
        ds::Item item = made(text);
        item.cadrell.audioRef = song;
        item.cadrell.leadInSec = lead;
        return item;
    };
    const SongCase cases[] = {
        {"snd:i2@100+400/50 snd:i7@1000+10",
         [&](Sequence& s) { s.tracks[0].items.insert(s.tracks[0].items.begin(), cadrell("cad:i1@250+50", "i7", 0)); },
         {"i1, new at frame 250, cuts to the song under it: i2 from 8.000 s (was i7 from 0.000 s)"}, "i2", 8.0},
        {"cad:i1@250+50 | snd:i2@100+400/50", [](Sequence& s) { ASSERT_EQ(moveItems(s, {"i1"}, 25, 0), ""); },
         {"i1, moved at frame 275, cuts to the song under it: i2 from 9.000 s (was i2 from 8.000 s)"}, "i2", 9.0},
        {"cad:i1@250+50 | snd:i2@100+400/50", [](Sequence& s) { s.tracks[0].items[0].duration = 40; }, {}, "i2", 8.0},
        {"cad:i1@250+50 | snd:i2@100+400/50", [](Sequence& s) { ASSERT_EQ(moveItems(s, {"i2"}, 10, 0), ""); },
         {"i1, its song moved at frame 250, cuts to the song under it: i2 from 7.600 s (was i2 from 8.000 s)"}, "i2",
         7.6},
        {"cad:i1@250+50 | snd:i2@100+400/50", [](Sequence& s) { ASSERT_EQ(removeItems(s, {"i2"}), ""); }, {}, "i2",
         8.0},
        {"cad:i1@250+50 | snd:i2@100+400/50", [](Sequence& s) { ASSERT_EQ(moveItems(s, {"i1"}, 500, 0), ""); },
         {"i1, moved at frame 750, where no sound is: it cuts to its song as it was (i2 from 8.000 s)"}, "i2", 8.0},
        // Of two sounds under a new item the one covering more of it wins.
        {"snd:i2@0+260 | snd:i3@200+200",
         [&](Sequence& s) { s.tracks[0].items.push_back(cadrell("cad:i1@250+50", "", 0)); },
         {"i1, new at frame 250, cuts to the song under it: i3 from 2.000 s (was  from 0.000 s)"}, "i3", 2.0},
        // A song named by a track's id is left alone.
        {"snd:i2@0+400", [&](Sequence& s) { s.tracks[0].items.push_back(cadrell("cad:i1@250+50", "t1", 0)); }, {},
         "t1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Sequence s = parse(c.before);
        for (auto& track : s.tracks)
            for (auto& item : track.items)
                if (item.kind == ds::ItemKind::cadrell) {
                    item.cadrell.audioRef = "i2";
                    item.cadrell.leadInSec = 8;
                }
        const ItemPlaces places = placesOf(s);
        c.edit(s);
        EXPECT_EQ(followSongs(s, places, {}, {}), c.texts);
        const ds::Item* q = s.findItem("i1");
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->cadrell.audioRef, c.audioRef);
        EXPECT_DOUBLE_EQ(q->cadrell.leadInSec, c.leadInSec);
        // Following again finds nothing more to do.
        EXPECT_TRUE(followSongs(s, placesOf(s), {}, {}).empty());
    }
}

// --- the hooks on the document -----------------------------------------------

struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogCapture() {
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(std::string(tag) + ": " + text);
        });
    }
    ~LogCapture() { dravkit::setLogListener({}); }
    bool has(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST(FollowerHooks, RunInsideTheDocumentsEdits) {
    int keyframeRuns = 0;
    FollowerHost host;
    host.keyframesFollowClips = [&keyframeRuns](Sequence&, const ItemPlaces&) {
        ++keyframeRuns;
        return std::vector<std::string>{};
    };
    host.keepPairs = [] { return false; };

    LogCapture log;
    struct Case {
        const char* before;
        Edit edit;
        const char* after;
        int keyframeRuns;  // after the edit: did the followers run
    };
    const Case cases[] = {
        // Nothing in it needs following.
        {"i1@0+10 | i2@0+10", [](Sequence& s) { ASSERT_EQ(moveItems(s, {"i1"}, 5, 0), ""); }, "i1@5+10 | i2@0+10",
         0},
        {"compound i1@0+50 i2@50+30", [](Sequence& s) { s.tracks[0].items.push_back(made("i3@60+10")); },
         "compound i1@0+50 i3@50+10 i2@60+30", 1},
        // The first transition an edit adds finds no cut captured before it.
        {" | i1@0+100 i2@100+100", [](Sequence& s) { s.tracks[0].items.push_back(made("tr:i9@90+20")); },
         "tr:i9@90+20 | i1@0+100 i2@100+100", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        quor::Document document;
        installFollowers(document, host);
        document.live = parse(c.before);
        document.commitStep("Edit", c.edit);
        EXPECT_EQ(dump(document.live), c.after);
        EXPECT_EQ(keyframeRuns, c.keyframeRuns);
    }
    EXPECT_TRUE(log.has("edit: the compound track(s) closed up"));
}

}  // namespace
