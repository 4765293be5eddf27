// Drop plans: where dragged media or a folder would land on the timeline, or
// why not, from the pointer and the modifiers held.
#include <gtest/gtest.h>

#include "dravkit/ui/key_event.h"
#include "dravkit/ui/theme.h"
#include "pointer_fixture.h"
#include "quor/app/drags.h"
#include "quor/timeline/drop_plan.h"

namespace {

using dravkit::ui::theme;
constexpr uint32_t kShift = dravkit::ui::kModShift, kOption = dravkit::ui::kModOption, kCmd = dravkit::ui::kModCmd;
using paneltest::kX0;
using paneltest::rowMid;
using Drop = paneltest::Pointer;

bool sameColour(const NVGcolor& a, const NVGcolor& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST_F(Drop, MediaPlansFollowTheModifiersAndThePointer) {
    use("a@0+100 | locked c@0+100");
    drawPanel();
    const quor::MediaDrag movie{"/m/film.mov", "film.mov", 1, 2.0, true};
    const quor::MediaDrag mute{"/m/mute.mov", "mute.mov", 1, 2.0, false};
    const quor::MediaDrag still{"/m/pic.png", "pic.png", 2, 0, false};
    const quor::MediaDrag song{"/m/song.wav", "song.wav", 3, 4.0, true};
    const quor::MediaDrag empty{"/m/empty.wav", "empty.wav", 3, 0, true};
    struct Case {
        const char* name;
        const quor::MediaDrag& media;
        float x, y;
        uint32_t mods;
        const char* reason;  // empty: ok
        const char* trackId;
        std::int64_t start, length;
        bool insert;
        int colour;  // the theme's index
    };
    const float r0 = rowMid(0), r1 = rowMid(1);
    const Case cases[] = {
        {"movie", movie, kX0 + 200, r0, 0, "", "t1", 200, 50, false, 25},
        {"sound alone", movie, kX0 + 200, r0, kShift, "", "t1", 200, 50, false, 26},
        {"picture alone", movie, kX0 + 200, r0, kOption, "", "t1", 200, 50, false, 25},
        {"insert", movie, kX0 + 200, r0, kCmd | kShift, "", "t1", 200, 50, true, 25},
        {"Cmd alone", movie, kX0 + 200, r0, kCmd, "", "t1", 200, 50, false, 25},
        {"no picture in a sound", song, kX0 + 200, r0, kOption, "no picture in song.wav"},
        {"no sound in a still", still, kX0 + 200, r0, kShift, "no sound in pic.png"},
        {"no sound in a mute movie", mute, kX0 + 200, r0, kShift, "no sound in mute.mov"},
        {"a still lasts 5 s", still, kX0 + 200, r0, 0, "", "t1", 200, 125, false, 28},
        {"an empty file lasts a frame", empty, kX0 + 200, r0, 0, "", "t1", 200, 1, false, 26},
        {"above the rows", song, kX0 + 200, 128, 0, "", "+above", 200, 100, false, 26},
        {"below the rows", song, kX0 + 200, rowMid(2), 0, "", "+below", 200, 100, false, 26},
        {"left of frame 0", song, kX0 - 30, r0, 0, "", "t1", 0, 100, false, 26},
        {"its end snapped", movie, kX0 + 53, r0, 0, "", "t1", 50, 50, false, 25},
        {"a locked track", movie, kX0 + 200, r1, 0, "T1 is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quor::DropPlan plan = timeline.planDrop(frame, c.media, c.x, c.y, c.mods);
        EXPECT_EQ(plan.name, c.media.name);
        EXPECT_EQ(plan.ok, std::string(c.reason).empty());
        EXPECT_EQ(plan.reason, c.reason);
        if (!plan.ok) continue;
        EXPECT_EQ(plan.trackId, c.trackId);
        EXPECT_EQ(plan.start, c.start);
        EXPECT_EQ(plan.length, c.length);
        EXPECT_EQ(plan.insert, c.insert);
        EXPECT_TRUE(sameColour(plan.colour, theme()[c.colour]));
    }
    const quor::DropPlan snapped = timeline.planDrop(frame, movie, kX0 + 53, rowMid(0), 0);
    EXPECT_TRUE(snapped.snapped);
    EXPECT_EQ(snapped.snapTarget.frame, 100);
}

TEST_F(Drop, AnEmptyTimelinePlansANewTrackAboveOrBelow) {
    use("");
    drawPanel();
    const quor::MediaDrag song{"/m/song.wav", "song.wav", 3, 4.0, true};
    EXPECT_EQ(timeline.planDrop(frame, song, kX0 + 10, 128, 0).trackId, "+above");
    EXPECT_EQ(timeline.planDrop(frame, song, kX0 + 10, 200, 0).trackId, "+below");
}

TEST_F(Drop, AFolderCutsToTheSoundThatRunsLongestAfterTheDrop) {
    use("a@0+400 | snd:s1@0+150 | snd:s2@20+300 | locked d@0+10");
    drawPanel();
    struct Case {
        const char* name;
        float x, y;
        const char* reason;
        const char* song;
        std::int64_t length;
    };
    const Case cases[] = {
        {"the longer one", kX0 + 50, rowMid(0), "", "s2", 270},
        {"the only one", kX0 + 10, rowMid(0), "", "s1", 140},
        {"no song", kX0 + 360, rowMid(0), "no song under it: a Cadrell item cuts to the audio clip below it", "", 0},
        {"off the rows", kX0 + 50, rowMid(5), "drop a folder onto a track, over a song", "", 0},
        {"a locked track", kX0 + 50, rowMid(3), "T1 is locked", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string songId = "stale";
        const quor::DropPlan plan = timeline.dropFolderOverSong(frame, "/home/u/Holiday/", c.x, c.y, songId);
        EXPECT_EQ(plan.name, "Auto Cadrell · Holiday");
        EXPECT_EQ(plan.reason, c.reason);
        EXPECT_EQ(plan.ok, std::string(c.reason).empty());
        EXPECT_EQ(songId, c.song);
        if (plan.ok) EXPECT_EQ(plan.length, c.length);
    }
}

}  // namespace
