#include <gtest/gtest.h>

#include "dravkit/ui/menu.h"
#include "fixture.h"

namespace {

using namespace groupstest;

ds::SourceGroup group(const std::string& id, const std::string& name, const std::string& colour = "") {
    ds::SourceGroup g;
    g.id = id;
    g.name = name;
    g.color = colour;
    return g;
}

// Groups sg1 "Blue Set" and sg2 "Interviews"; clips i2 and i10, subtitle i3,
// Auto Cadrell i4 (following sg1) and a title i5 in sg2.
struct Grouped : App {
    explicit Grouped(quor::QuorOptions options = {}) : App(std::move(options)) {
        ds::Item title = ofKind("i5", ds::ItemKind::title, 0, 10);
        title.group = "sg2";
        ds::Item follower = ofKind("i4", ds::ItemKind::cadrell, 100, 50);
        follower.cadrell.sourceGroup = "sg1";
        setTracks(live(), {{clip("i2", 0, 10, "a.mov"), clip("i10", 20, 10, "b.mov"),
                            ofKind("i3", ds::ItemKind::subtitle, 40, 10)},
                           {title, follower}});
        live().sourceGroups = {group("sg1", "Blue Set", "Blue"), group("sg2", "Interviews")};
    }
};

TEST(GroupCommands, AssignAndTakeOut) {
    struct Case {
        std::set<std::string> selection;
        std::string command, result;
        bool step;
        std::string status;
        int kind = 0;
    };
    const Case cases[] = {
        {{"i2", "i10", "i3"}, "group.assign=sg1", "Group Blue Set: 2 Clips", true, "Group Blue Set: 2 Clips"},
        {{"i5"}, "group.assign=sg1", "Group Blue Set: 1 Clip", true, "Group Blue Set: 1 Clip"},
        {{"i5"}, "group.assign=", "No Group: 1 Clip", true, "No Group: 1 Clip"},
        {{"i5"}, "group.assign=sg2", "in group Interviews already", false, "Group: in group Interviews already"},
        {{"i2"}, "group.assign=", "in no group already", false, "Group: in no group already"},
        {{"i2"}, "group.assign=sg9", "no group sg9", false, ""},
        {{"i3", "i4"}, "group.assign=sg1", "no clip selected", false,
         "Group: no clip selected (an Auto Cadrell, a subtitle, an effect or a transition is in no group)", 1},
        {{"i3", "i4"}, "group.new", "no clip selected", false,
         "Group: no clip selected (an Auto Cadrell, a subtitle, an effect or a transition is in no group)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Grouped g;
        g.select(c.selection);
        const std::string before = g->document.snapshot();
        EXPECT_EQ(g->command(c.command, "test"), c.result);
        EXPECT_EQ(g.steps(), c.step ? 1u : 0u);
        if (c.step) EXPECT_EQ(g->document.lastStepLabel(), c.result);
        else EXPECT_EQ(g->document.snapshot(), before);
        EXPECT_EQ(g->status.text, c.status);
        EXPECT_EQ(g->status.kind, c.kind);
    }
}

TEST(GroupCommands, LogsWhatMovedAndRefreshesFollowers) {
    Grouped g;
    std::vector<std::string> pools;
    g->cadrellSet = [&](const std::string& id, const std::string& key, const std::string& value, const char*) {
        pools.push_back(id + " " + key + " " + value);
        return std::string();
    };
    LogTap log("groups");
    g.select({"i2", "i10", "i3"});
    g->command("group.assign=sg1", "the inspector's Group");
    EXPECT_EQ(g.live().findItem("i10")->group, "sg1");
    EXPECT_EQ(pools, (std::vector<std::string>{"i4 pool-set /media/a.mov;/media/b.mov"}));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(),
              "Group Blue Set: 2 Clips (the inspector's Group): i10 (b.mov, was in none), i2 (a.mov, was in none); "
              "in no group, not a clip: i3; i4: 2 picture(s)");
}

TEST(GroupDialog, MakesTheGroupAsOneStep) {
    Grouped g;
    g.live().sourceGroups = {group("sg1", "Group 1"), group("sg3", "Group 3")};
    g.live().findItem("i5")->group = "sg1";
    g.select({"i2", "i5", "i3"});
    EXPECT_EQ(g->command("group.new", "test"), "the New Group dialog");
    EXPECT_TRUE(g->groupDialog.open);
    EXPECT_EQ(g->groupDialog.name, "Group 2");
    EXPECT_EQ(g->groupDialog.itemIds, (std::vector<std::string>{"i2", "i5"}));
    EXPECT_EQ(g.steps(), 0u);

    const std::string before = g->document.snapshot();
    g->groupDialog.name = "  Cuts  ";
    EXPECT_EQ(g->closeGroupDialog(true, "Create"), "group Cuts (sg4) made");
    EXPECT_FALSE(g->groupDialog.open);
    EXPECT_EQ(g->status.text, "Group Cuts: 2 clip(s)");
    ASSERT_EQ(g.steps(), 1u);
    EXPECT_EQ(g->document.lastStepLabel(), "New Group Cuts");
    const ds::SourceGroup* made = g.live().findGroup("sg4");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->color, "Red");  // the first colour no group shows (sg1 shows Orange)
    EXPECT_EQ(g.live().findItem("i5")->group, "sg4");

    ASSERT_TRUE(g->undo("test"));
    EXPECT_EQ(g->document.snapshot(), before);
}

TEST(GroupDialog, ClosingWithoutAGroup) {
    struct Case {
        bool create;
        std::string name, result, status;
    };
    const Case cases[] = {
        {true, "   ", "no name", "New Group: a name first"},
        {true, "Interviews", "not made", "a group Interviews is there already"},
        {false, "Fine", "New Group: closed", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Grouped g;
        g.select({"i2"});
        g->command("group.new", "test");
        g->groupDialog.name = c.name;
        EXPECT_EQ(g->closeGroupDialog(c.create, "test"), c.result);
        EXPECT_FALSE(g->groupDialog.open);
        EXPECT_EQ(g->status.text, c.status);
        EXPECT_EQ(g.steps(), 0u);
    }
}

TEST(GroupDialog, Keys) {
    Grouped g;
    g.select({"i2"});
    g->command("group.new", "test");
    dravkit::ui::KeyEvent esc, ret, other;
    esc.key = 256;
    ret.key = 257;
    other.key = 'A';

    g->activeTextField = 7;  // the name field has the keyboard
    EXPECT_EQ(g->groupDialogKey(esc), "the text field's");
    EXPECT_EQ(g->frameKeys.size(), 1u);
    EXPECT_TRUE(g->groupDialog.open);

    // The field gave the keyboard up on Return: the dialog closes after the frame.
    LogTap log("groups");
    g->groupDialogField(true, false, {ret});
    EXPECT_TRUE(g->groupDialog.open);
    ASSERT_EQ(g->deferredActions.size(), 1u);
    g->deferredActions[0]();
    EXPECT_FALSE(g->groupDialog.open);
    EXPECT_EQ(g.live().findItem("i2")->group, "sg3");
    g->deferredActions.clear();
    g->groupDialogField(true, false, {});  // a click elsewhere took the keyboard
    g->groupDialogField(true, true, {esc});
    g->groupDialogField(true, false, {esc, ret});
    EXPECT_TRUE(g->deferredActions.empty());

    g->activeTextField = 0;
    g->command("group.new", "test");
    EXPECT_EQ(g->groupDialogKey(other), "");
    EXPECT_EQ(g->groupDialogKey(esc), "New Group: closed");
    EXPECT_EQ(log.lines().back(), "New Group (Esc): closed, nothing made");
}

TEST(GroupCommands, Colours) {
    Grouped g;
    struct Case {
        std::string id, colour, result;
        bool step;
    };
    const Case cases[] = {
        {"sg2", "Magenta", "no group colour Magenta (Orange, Red, Pink, Purple, Blue, Cyan, Green, Yellow)", false},
        {"sg9", "Red", "no group sg9", false},
        {"sg2", "Red", "group Interviews is Red already", false},  // sg2 without a colour of its own shows Red
        {"sg1", "Green", "group Blue Set Green", true},
    };
    for (const Case& c : cases) {
        const std::size_t steps = g.steps();
        EXPECT_EQ(g->setGroupColour(c.id, c.colour, "test"), c.result);
        EXPECT_EQ(g.steps(), steps + (c.step ? 1 : 0));
    }
    EXPECT_EQ(g->document.lastStepLabel(), "Colour of Blue Set: Green");
    EXPECT_EQ(g.live().findGroup("sg1")->color, "Green");
}

TEST(GroupMenu, EntriesAndChoices) {
    Grouped g;
    g.select({"i2", "i5"});  // in none and in sg2: nothing checked
    auto entries = g->groupMenuEntries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].command, "group.assign=sg1");
    EXPECT_EQ(entries[0].colour, "Blue");
    EXPECT_EQ(entries[3].label, "New Group\xE2\x80\xA6");
    EXPECT_TRUE(entries[3].separatorBefore);
    for (const auto& e : entries) EXPECT_TRUE(e.enabled && !e.checked) << e.label;

    g.select({"i5"});
    EXPECT_TRUE(g->groupMenuEntries()[1].checked);
    g.select({"i3"});
    for (const auto& e : g->groupMenuEntries()) EXPECT_FALSE(e.enabled) << e.label;
    g.live().sourceGroups.clear();
    EXPECT_EQ(g->groupMenuEntries().size(), 2u);

    Grouped m;
    dravkit::ui::Menu shown;
    m->openPopupMenu = [&](const dravkit::ui::Menu& menu, float, float) { shown = menu; };
    m.select({"i2"});
    m->openGroupMenu(10, 20);
    ASSERT_EQ(shown.items.size(), 5u);  // two groups, None, a separator, New Group…
    EXPECT_EQ(shown.items[4].id, 2703);
    EXPECT_FALSE(m->groupMenuChosen(2800));
    EXPECT_TRUE(m->groupMenuChosen(2705));
    EXPECT_EQ(m.steps(), 0u);
    EXPECT_TRUE(m->groupMenuChosen(2701));
    EXPECT_EQ(m.live().findItem("i2")->group, "sg2");
}

TEST(GroupRow, ShownTextAndItsLogLine) {
    Grouped g;
    LogTap log("inspector");
    quor::GroupRowView row = g->groupRow({"i2", "i5"});
    EXPECT_TRUE(row.drawn);
    EXPECT_EQ(row.shown, "Mixed");
    EXPECT_EQ(row.dotColour, "");
    row = g->groupRow({"i5", "i3"});
    EXPECT_EQ(row.shown, "Interviews");
    EXPECT_EQ(row.dotColour, "Red");
    g->groupRow({"i5", "i3"});
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "the Group row: i2 (a.mov) in none; i5 (a text) in group Interviews (Red) (shown: Mixed)",
                               "the Group row: i5 (a text) in group Interviews (Red) (shown: Interviews)",
                           }));
    EXPECT_EQ(g->groupRow({"i2"}).shown, "None");
    EXPECT_FALSE(g->groupRow({"i3", "i4"}).drawn);
}

TEST(GroupQueries, PicturesFilesAndSelection) {
    Grouped g;
    ds::Item audio = clip("i20", 200, 10, "s.wav"), rejected = clip("i21", 220, 10, "r.png"),
             nested = clip("i22", 240, 10), still = clip("i23", 260, 10, "p.jpg"), gone = clip("i24", 280, 10);
    nested.clip.timeline = "tl9";
    gone.group = "sg7";
    for (ds::Item* item : {&audio, &rejected, &nested, &still}) item->group = "sg1";
    g.live().tracks[0].items.push_back(audio);
    g.live().tracks[0].items.push_back(rejected);
    g.live().tracks[0].items.push_back(nested);
    g.live().tracks[1].items.push_back(gone);
    g.live().findItem("i2")->group = "sg1";
    g.live().findItem("i10")->group = "sg2";
    ds::MediaEntry entry;
    entry.source.path = "/media/r.png";
    entry.rejected = true;
    g.live().media.push_back(entry);
    ds::Sequence other;
    setTracks(other, {{clip("i30", 0, 10, "a.mov"), still, clip("i31", 0, 10, "b.mov")}});
    other.tracks[0].items[0].group = "sg1";
    other.tracks[0].items[2].group = "sg1";
    g->document.timelines.push_back({"tl2", other});

    EXPECT_EQ(quor::groupPictures(g->document, "sg1"),
              (std::vector<std::string>{"/media/a.mov", "/media/p.jpg", "/media/b.mov"}));
    EXPECT_TRUE(quor::groupPictures(g->document, "sg7").empty());
    const auto files = quor::groupedFiles(g->document);
    EXPECT_EQ(files.at("/media/b.mov"), (std::set<std::string>{"sg1", "sg2"}));
    EXPECT_EQ(files.at("/media/s.wav"), (std::set<std::string>{"sg1"}));
    EXPECT_EQ(files.count("/media/r.png"), 1u);

    g.select({"i24", "i10", "i4"});  // i24's group is gone
    EXPECT_EQ(g->selectionGroups(), (std::vector<std::string>{"sg2", ""}));
    g.select({"i3", "i4"});
    EXPECT_TRUE(g->selectionGroups().empty());
}

TEST(GroupQueries, StageLinesInScriptedRunsOnly) {
    quor::QuorOptions scripted;
    scripted.exitAfterRender = true;
    for (bool isScripted : {false, true}) {
        Grouped g(isScripted ? scripted : quor::QuorOptions{});
        g.live().findItem("i2")->group = "sg1";
        ds::NativeEffect zoom;
        zoom.effect = "dolly.zoom";
        zoom.enabled = false;
        g.live().sourceGroups[0].nativeEffects.push_back(zoom);
        ds::Item loose = clip("i40", 300, 10, "a.mov");
        g.live().tracks[0].items.push_back(loose);
        LogTap log("groups");
        const ds::Item item = *g.live().findItem("i2");
        EXPECT_EQ(g->groupStage(item, "picture"), g.live().findGroup("sg1"));
        EXPECT_EQ(g->groupStage(item, "picture"), g.live().findGroup("sg1"));
        g->groupStage(*g.live().findItem("i5"), "sound");
        const ds::Item* none = g->groupStage(loose, "picture") ? &loose : nullptr;
        EXPECT_EQ(none, nullptr);
        if (!isScripted) {
            EXPECT_TRUE(log.lines().empty());
            continue;
        }
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{
                      "the picture of i2 (a.mov): through group Blue Set (sg1)'s stage: opacity 100 %, blend normal, "
                      "native effects dolly.zoom (off), 0 plugin(s)",
                      "the sound of i5 (a text): through group Interviews (sg2)'s stage: volume 0.0 dB, pan 0.00, 0 "
                      "audio effect(s)",
                      "the picture of i40 (a.mov): in no group: nothing between it and its track",
                  }));
    }
}

}  // namespace

namespace {

TEST(GroupLayout, DialogAndRowButton) {
    using dravkit::ui::Rect;
    const quor::GroupDialogLayout at = quor::groupDialogLayout({0, 0, 801, 601});
    EXPECT_EQ(at.panel, (Rect{231, 231, 340, 140}));  // 230.5 rounds away from zero
    EXPECT_EQ(at.nameField, (Rect{307, 275, 248, 20}));
    EXPECT_EQ(at.cancel, (Rect{375, 335, 84, 24}));
    EXPECT_EQ(at.create, (Rect{471, 335, 84, 24}));
    EXPECT_EQ(quor::groupRowButton({0, 0, 400, 100}, 100, 50), (Rect{100, 40, 180, 20}));
    EXPECT_EQ(quor::groupRowButton({0, 0, 250, 100}, 100, 50), (Rect{100, 40, 138, 20}));
    EXPECT_EQ(quor::groupRowButton({0, 0, 150, 100}, 100, 50), (Rect{100, 40, 60, 20}));
}

}  // namespace
