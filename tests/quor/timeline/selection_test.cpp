// The timeline's selection: clicks with their modifiers, neighbours, Auto
// Cadrell clips, and what survives an edit or an undo.
#include <gtest/gtest.h>

#include "../edit/notation.h"
#include "dravkit/ui/key_event.h"
#include "quor/anim/keys.h"
#include "quor/timeline/timeline.h"

namespace {

namespace ds = dravkit::sequence;
using Ids = std::set<std::string>;
constexpr uint32_t kShift = dravkit::ui::kModShift, kOption = dravkit::ui::kModOption, kCmd = dravkit::ui::kModCmd;

struct Selection : ::testing::Test {
    ds::Sequence s;
    quor::Timeline t;
    void click(const char* id, uint32_t modifiers) {
        const ds::Item* item = id ? s.findItem(id) : nullptr;
        t.clickSelect(s, item, item ? s.trackOfItem(id) : nullptr, modifiers);
    }
};

TEST_F(Selection, ClicksWithLinkedPartners) {
    s = edittest::parse("v@0+10~L w@20+10 | snd:a@0+10~L");
    click("v", 0);
    EXPECT_EQ(t.selection, (Ids{"a", "v"}));
    EXPECT_EQ(t.anchorItem, "v");
    EXPECT_EQ(t.currentTrack, "t1");
    click("w", kCmd);
    EXPECT_EQ(t.selection, (Ids{"a", "v", "w"}));
    click("v", kCmd);  // selected: it leaves with its partner
    EXPECT_EQ(t.selection, (Ids{"w"}));
    click("a", kCmd);  // not selected: it comes with its partner
    EXPECT_EQ(t.selection, (Ids{"a", "v", "w"}));
    EXPECT_EQ(t.anchorItem, "a");
    click("v", kOption);  // Option takes the item alone
    EXPECT_EQ(t.selection, (Ids{"v"}));
    t.keepPairs = false;
    click("a", 0);
    EXPECT_EQ(t.selection, (Ids{"a"}));
}

TEST_F(Selection, ShiftRangeAcrossTracksByStart) {
    s = edittest::parse("x@0+100 p@40+10 | q@10+50 r@70+5 | b@30+10 c@90+5");
    click("b", 0);  // the anchor on track 3
    click("p", kShift);  // to track 1: starts from 30 to 40 on tracks 1 to 3
    EXPECT_EQ(t.selection, (Ids{"b", "p"}));  // q starts before the range though it reaches into it; x too
    EXPECT_EQ(t.anchorItem, "b");
    t.anchorItem = "gone";  // no anchor: a plain click
    click("r", kShift);
    EXPECT_EQ(t.selection, (Ids{"r"}));
    EXPECT_EQ(t.anchorItem, "r");
}

TEST_F(Selection, EmptySpaceClearsUnlessAModifierIsHeld) {
    s = edittest::parse("a@0+10");
    click("a", 0);
    t.editPoint = quor::Timeline::EditPoint{"a", "", 10, 0};
    click(nullptr, kShift);
    EXPECT_EQ(t.selection, (Ids{"a"}));
    EXPECT_FALSE(t.editPoint);  // any click clears the cut point
    t.keySelection.keys = {0};
    click(nullptr, 0);
    EXPECT_TRUE(t.selection.empty());
    EXPECT_TRUE(t.anchorItem.empty());
    EXPECT_EQ(t.keySelection.keys, (std::set<int32_t>{0}));  // keys are not items
}

TEST_F(Selection, NeighboursAlongAndAcrossTracks) {
    s = edittest::parse("a@0+10 b@10+10 | | c@0+5 d@12+30 | e@100+5");
    EXPECT_TRUE(t.selectNeighbour(s, 1, 0));  // no anchor: the first item there is
    EXPECT_EQ(t.selection, (Ids{"a"}));
    EXPECT_EQ(t.currentTrack, "t1");
    EXPECT_TRUE(t.selectNeighbour(s, 1, 0));
    EXPECT_EQ(t.anchorItem, "b");
    EXPECT_FALSE(t.selectNeighbour(s, 1, 0));  // nothing after b
    EXPECT_TRUE(t.selectNeighbour(s, 0, 1));  // skips the empty track; nothing holds 10: the nearest start
    EXPECT_EQ(t.selection, (Ids{"d"}));
    EXPECT_EQ(t.currentTrack, "t3");
    EXPECT_TRUE(t.selectNeighbour(s, 0, 1));
    EXPECT_EQ(t.anchorItem, "e");
    EXPECT_FALSE(t.selectNeighbour(s, 0, 1));  // the bottom track
    EXPECT_FALSE(t.selectNeighbour(s, 0, 0));  // no direction: nothing, and no endless search
    EXPECT_EQ(t.anchorItem, "e");
    EXPECT_TRUE(t.selectNeighbour(s, 0, -1));
    EXPECT_EQ(t.anchorItem, "d");
    EXPECT_TRUE(t.selectNeighbour(s, 0, -1));
    EXPECT_EQ(t.anchorItem, "b");  // b holds d's start
    const ds::Sequence empty;
    t.anchorItem.clear();
    EXPECT_FALSE(t.selectNeighbour(empty, 0, 1));
}

TEST_F(Selection, CadrellClipsAndClearing) {
    t.cadrellClipsChanged = false;
    t.selectCadrellClips("k", 3, {1});
    EXPECT_EQ(t.cadrellClips, (std::set<int32_t>{1, 3}));  // the anchor joins its set
    EXPECT_TRUE(t.cadrellClipsChanged);
    t.cadrellClipsChanged = false;
    t.selectCadrellClips("k", -1, {});
    EXPECT_TRUE(t.cadrellClipItem.empty());
    EXPECT_EQ(t.cadrellClipAnchor, -1);
    EXPECT_TRUE(t.cadrellClipsChanged);

    t.cadrellClipsChanged = false;
    t.setSelection({"a"}, "a");
    t.currentTrack = "t1";
    t.clearSelection();  // no clip selection: the flag stays down
    EXPECT_FALSE(t.cadrellClipsChanged);
    EXPECT_EQ(t.currentTrack, "t1");
    t.cadrellClipItem = "k";  // an item with no clips still counts
    t.clearSelection();
    EXPECT_TRUE(t.cadrellClipsChanged);
    EXPECT_TRUE(t.cadrellClipItem.empty());
}

TEST_F(Selection, PruneDropsWhatIsGoneAndStaleKeys) {
    s = edittest::parse("a@0+100 b@200+10");
    const quor::FxOwner owner{quor::FxOwner::clip, "a"};
    quor::AnimChannel opacity;
    opacity.param = ds::AnimParam::opacity;
    for (int64_t f : {0, 10, 20}) ASSERT_TRUE(quor::setKey(s, owner, opacity, f, 0.5));
    t.setSelection({"a", "b", "gone"}, "gone");
    t.currentTrack = "t9";
    t.keySelection = {owner, opacity, {0, 2}};
    t.pruneSelection(s);
    EXPECT_EQ(t.selection, (Ids{"a", "b"}));
    EXPECT_TRUE(t.anchorItem.empty());
    EXPECT_TRUE(t.currentTrack.empty());
    EXPECT_EQ(t.keySelection.keys, (std::set<int32_t>{0, 2}));
    // An undo that takes away the highest selected key drops every key.
    ds::Sequence undone = edittest::parse("a@0+100 b@200+10");
    for (int64_t f : {0, 10}) ASSERT_TRUE(quor::setKey(undone, owner, opacity, f, 0.5));
    t.pruneSelection(undone);
    EXPECT_TRUE(t.keySelection.empty());
    t.keySelection = {{quor::FxOwner::clip, "gone"}, opacity, {0}};
    t.pruneSelection(s);
    EXPECT_TRUE(t.keySelection.empty());
}

TEST(TrackIndexOfItem, FirstTrackThatHoldsTheId) {
    const ds::Sequence s = edittest::parse("a@0+1 | b@0+1 a@5+1");
    const std::vector<const ds::Track*> tracks{&s.tracks[0], &s.tracks[1]};
    EXPECT_EQ(quor::trackIndexOfItem(tracks, s.tracks[1].items[1]), 0);  // a duplicated id: the earlier track
    EXPECT_EQ(quor::trackIndexOfItem(tracks, s.tracks[1].items[0]), 1);
    EXPECT_EQ(quor::trackIndexOfItem({}, s.tracks[1].items[0]), -1);
}

}  // namespace
