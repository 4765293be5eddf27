// Marks at the playhead, the Edit Mark panel, and tags on the selection and
// on the clips of its media, through the window's "mark" and "tag" commands.

#include "fixture.h"

namespace {

using namespace cmdtest;
using dravkit::sequence::Marker;

Marker markAt(std::int64_t frame, const std::string& name, std::int64_t duration = 0) {
    Marker m;
    m.frame = frame;
    m.name = name;
    m.duration = duration;
    return m;
}

std::string marksOf(const std::vector<Marker>& marks) {
    std::string out;
    for (const Marker& m : marks) out += (out.empty() ? "" : ", ") + m.name + "@" + std::to_string(m.frame);
    return out;
}

TEST(Marks, AddGoesOnTheSelectedClipsUnderThePlayheadElseTheTimeline) {
    Window w;
    w.add("t1", "a", 0, 100);
    w.add("t2", "b", 50, 100);
    w.add("t2", "far", 300, 10);
    w.app->playhead = 60;
    w.item("a").markers.push_back(markAt(60, "old"));
    w.select({"a", "b", "far"});
    EXPECT_EQ(w.app->command("mark", "a test"), "Mark 2 on 2 items");
    EXPECT_EQ(marksOf(w.item("a").markers), "old@60, Mark 2@60");  // both get it, though a had one there
    EXPECT_EQ(marksOf(w.item("b").markers), "Mark 2@10");
    EXPECT_EQ(w.item("far").markers.size(), 0u);
    EXPECT_EQ(w.app->addMarker("again"), "a mark there already");
    EXPECT_EQ(w.steps(), 1u);

    // Nothing selected under the playhead: the timeline, sorted by frame;
    // names count every mark of the sequence.
    w.select({"far"});
    w.seq().markers.push_back(markAt(90, "late"));
    EXPECT_EQ(w.app->addMarker("a test"), "Mark 5 on the timeline");
    EXPECT_EQ(marksOf(w.seq().markers), "Mark 5@60, late@90");
    EXPECT_EQ(w.app->addMarker("a test"), "a mark there already");
    EXPECT_EQ(w.lastStep(), "Add Mark");
    EXPECT_EQ(w.steps(), 2u);
}

TEST(Marks, RemoveTakesTheTimelinesAndTheSelectedItemsMarksAtThePlayhead) {
    Window w;
    w.add("t1", "a", 0, 10);  // the playhead lies past it
    w.item("a").markers = {markAt(20, "on a"), markAt(5, "keep")};
    w.seq().markers = {markAt(20, "here"), markAt(30, "there")};
    w.app->playhead = 20;
    EXPECT_EQ(w.app->deleteMarker("a test"), "1 mark(s) removed");
    w.seq().markers.push_back(markAt(20, "here"));
    w.select({"a"});
    EXPECT_EQ(w.app->command("mark.delete", "a test"), "2 mark(s) removed");
    EXPECT_EQ(marksOf(w.item("a").markers), "keep@5");
    EXPECT_EQ(marksOf(w.seq().markers), "there@30");
    EXPECT_EQ(w.app->deleteMarker("a test"), "no mark at the playhead");
    EXPECT_EQ(w.steps(), 2u);
}

TEST(Marks, EditMarkPanelPrefersASelectedItemsMarkAndStepsOnlyOnDone) {
    Window w;
    w.add("t1", "i2", 0, 100);
    w.add("t2", "i10", 0, 100);
    w.seq().markers = {markAt(40, "timeline")};
    w.item("i2").markers = {markAt(40, "two", -5)};
    w.item("i10").markers = {markAt(40, "ten")};
    w.app->playhead = 40;
    w.select({"i2", "i10"});
    ASSERT_TRUE(w.app->openMarkerDialog("Shift+M"));
    EXPECT_EQ(w.app->markerDialog.itemId, "i10");  // ids order as strings
    EXPECT_TRUE(w.app->controls.editMarkOpen);
    w.app->closeMarkerDialog(false, false);  // Esc
    EXPECT_EQ(w.steps(), 0u);
    EXPECT_FALSE(w.app->controls.editMarkOpen);

    w.select({"i2"});
    ASSERT_TRUE(w.app->openMarkerDialog("Shift+M"));
    EXPECT_EQ(w.app->markerDialog.name, "two");
    w.app->markerDialog.name = "renamed";
    w.app->closeMarkerDialog(true, false);  // Done: a negative duration is stored as 0
    EXPECT_EQ(w.lastStep(), "Edit Mark");
    EXPECT_EQ(w.item("i2").markers[0].name, "renamed");
    EXPECT_EQ(w.item("i2").markers[0].duration, 0);

    ASSERT_TRUE(w.app->openMarkerDialog("Shift+M"));
    w.app->closeMarkerDialog(false, true);  // Remove Mark
    EXPECT_EQ(w.lastStep(), "Remove Mark");
    EXPECT_TRUE(w.item("i2").markers.empty());

    w.select({});
    ASSERT_TRUE(w.app->openMarkerDialog("Shift+M"));
    EXPECT_EQ(w.app->markerDialog.name, "timeline");
    w.seq().markers.clear();  // gone while the panel was open
    w.app->closeMarkerDialog(true, false);
    EXPECT_EQ(w.steps(), 3u);
    w.app->playhead = 41;
    EXPECT_FALSE(w.app->openMarkerDialog("Shift+M"));
}

TEST(Tags, ASelectedClipTagsEveryClipOfItsMedia) {
    Window w;
    w.add("t1", "a", 0, 10, ItemKind::clip, "/m/a.mov");
    w.add("t2", "a2", 20, 10, ItemKind::clip, "/m/a.mov");
    w.add("t2", "b", 40, 10, ItemKind::clip, "/m/b.mov");
    w.add("t2", "t", 60, 10, ItemKind::title);
    w.select({"a", "t"});
    EXPECT_EQ(w.app->command("tag", "a test"), "Green tag on 3 item(s)");
    EXPECT_EQ(w.item("a2").flags, std::vector<std::string>{"Green"});
    EXPECT_TRUE(w.item("b").flags.empty());
    EXPECT_EQ(w.app->addFlag("again"), "Green tag on 0 item(s)");
    EXPECT_EQ(w.steps(), 2u);
    w.app->command("tag.color=Blue", "a test");
    EXPECT_EQ(w.app->addFlag("a test"), "Blue tag on 3 item(s)");
    EXPECT_EQ(w.item("a").flags, (std::vector<std::string>{"Green", "Blue"}));

    // Clips without a media file (timelines in clips) pull in no others.
    w.add("t1", "n1", 80, 10, ItemKind::clip, "");
    w.add("t2", "n2", 80, 10, ItemKind::clip, "");
    w.select({"n1"});
    EXPECT_EQ(w.app->addFlag("a test"), "Blue tag on 1 item(s)");
    EXPECT_TRUE(w.item("n2").flags.empty());

    w.select({});
    EXPECT_EQ(w.app->addFlag("a test"), "nothing selected");
    EXPECT_EQ(w.status(), "select the clips to tag");
    EXPECT_EQ(w.statusKind(), 1);
    EXPECT_EQ(w.steps(), 4u);
}

}  // namespace
