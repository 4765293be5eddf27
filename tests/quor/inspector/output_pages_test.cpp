// The track, group and master pages with their output rows, keyframe
// diamonds and the Blend popup, driven through the toolkit and read back
// from the saved project.
#include "dravkit/ui/menu.h"
#include "dravkit/ui/theme.h"
#include "quor/document/groups.h"
#include "quor/inspector/grade_json.h"
#include "tests/quor/inspector/panel_fixture.h"

namespace inspectortest {
namespace {

TEST_F(PanelTest, PagesShowTheirOwnRows) {
    showTrack();
    for (const char* name : {"track.name", "track.page", "track.opacity", "track.opacity.key", "track.blend",
                             "track.blend2", "track.volume", "track.volume.field", "track.volume.key", "track.pan.key"})
        EXPECT_EQ(app->namedRects.count(name), 1u) << name;
    EXPECT_EQ(app->namedRects.at("track.blend").segments, 6);
    EXPECT_EQ(app->namedRects.count("track.mute"), 0u);
    EXPECT_EQ(app->namedRects.count("track.scale"), 0u);

    // MASTER shows with no track selected; its sound is the timeline page's.
    app->namedRects.clear();
    panel.h = 1400;  // under the timeline page
    app->timeline.currentTrack.clear();
    quor::inspectorPrefs().block.clear();
    quor::inspectorPrefs().keptSections = {"master"};
    frame();
    for (const char* name : {"master.opacity", "master.scale", "master.x", "master.y", "master.rotation",
                             "master.flipH", "master.flipV", "master.exposure", "master.contrast",
                             "master.saturation", "master.temperature", "master.tint", "master.volume", "master.mute"})
        EXPECT_EQ(app->namedRects.count(name), 1u) << name;
    for (const char* name : {"master.blend", "master.grade.reset"})
        EXPECT_EQ(app->namedRects.count(name), 0u) << name;
    app->document.live.master.grade = quor::gradeToJson([] {
        dravkit::ui::ColorGrade g;
        g.exposure = 1;
        return g;
    }());
    frame();
    click(rect("master.grade.reset"));
    EXPECT_EQ(lastLabel(), "the master Reset Grade");
    EXPECT_EQ(saved().master.grade.kind, ds::Json::Kind::Null);
}

TEST_F(PanelTest, EachSliderDragIsOneUndoStep) {
    showTrack();
    const std::size_t before = steps();
    drag("track.volume", 0.5f, 0.8f);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastLabel(), trackLabel() + " Volume");
    const double first = saved().tracks.at(1).volumeDb;
    EXPECT_DOUBLE_EQ(first, -2.4);  // 0.8 of -60..12
    drag("track.volume", 0.8f, 0.3f);
    EXPECT_EQ(steps(), before + 2);
    EXPECT_LT(saved().tracks.at(1).volumeDb, first);
    app->undo("the test");
    EXPECT_DOUBLE_EQ(app->document.live.tracks.at(1).volumeDb, first);
}

TEST_F(PanelTest, TypedValuesAreStoredAsTheRowShowsThem) {
    showTrack();
    typeInto("track.volume.field", "-6.04");
    typeInto("track.pan.field", "37");
    typeInto("track.opacity.field", "80");
    const ds::Track t = saved().tracks.at(1);
    EXPECT_DOUBLE_EQ(t.volumeDb, -6.0);
    EXPECT_DOUBLE_EQ(t.pan, 0.37);
    EXPECT_DOUBLE_EQ(t.opacity, 0.8);
    EXPECT_EQ(lastLabel(), trackLabel() + " Opacity");
    // The shown value again: no step.
    const std::size_t before = steps();
    typeInto("track.opacity.field", "80");
    EXPECT_EQ(steps(), before);
}

TEST_F(PanelTest, TheDiamondAnimatesKeysAndStops) {
    ds::Track& t = showTrack();
    t.volumeDb = -3;
    app->playhead = 10;
    frame();
    const std::string label = trackLabel();
    click(rect("track.volume.key"));
    EXPECT_EQ(lastLabel(), "Animate " + label + " Volume");
    ds::Track s = saved().tracks.at(1);
    ASSERT_EQ(s.keyframes["volumeDb"].size(), 1u);
    EXPECT_EQ(s.keyframes["volumeDb"][0].frame, 10);
    EXPECT_DOUBLE_EQ(s.keyframes["volumeDb"][0].value, -3);

    // On an animated row a value at another frame is a key there.
    app->playhead = 30;
    frame();
    typeInto("track.volume.field", "-9");
    EXPECT_EQ(app->document.live.tracks.at(1).keyframes["volumeDb"].size(), 2u);
    EXPECT_DOUBLE_EQ(app->document.live.tracks.at(1).volumeDb, -3);  // the static value untouched

    // A filled diamond removes its key.
    click(rect("track.volume.key"));
    EXPECT_EQ(lastLabel().rfind("Remove " + label + " Volume Keyframe at ", 0), 0u) << lastLabel();
    EXPECT_EQ(app->document.live.tracks.at(1).keyframes["volumeDb"].size(), 1u);

    // Alt-click stops animating and keeps the value at the playhead.
    click(rect("track.volume.key"), 4);
    EXPECT_EQ(lastLabel(), "Stop Animating " + label + " Volume");
    s = saved().tracks.at(1);
    EXPECT_TRUE(s.keyframes["volumeDb"].empty());
    EXPECT_DOUBLE_EQ(s.volumeDb, -3);
}

TEST_F(PanelTest, RenamingATrackTrimsAndStoresTheDefaultAsNone) {
    showTrack();
    const std::string label = trackLabel();
    auto rename = [&](const std::string& text) { retype("track.name", text); };
    apptest::LogTap log("tracks");
    rename("  Drums \t");
    EXPECT_EQ(lastLabel(), "Rename Track " + label + " \"Drums\"");
    EXPECT_EQ(saved().tracks.at(1).name, "Drums");
    const std::size_t before = steps();
    rename("Drums");  // unchanged
    EXPECT_EQ(steps(), before);
    rename("Track " + label.substr(1));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(saved().tracks.at(1).name, "");
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0].rfind(label + " renamed \"Drums\" (the inspector's Name): ", 0), 0u) << log.lines()[0];
}

TEST_F(PanelTest, GroupAndMasterEditsMakeStepsOnlyWhenSomethingChanged) {
    ds::Sequence& seq = app->document.live;
    for (const char* id : {"sg3", "sg3", "sg9"}) {
        ds::SourceGroup g;
        g.id = id;
        g.name = std::string("G") + id;
        seq.sourceGroups.push_back(g);
    }
    EXPECT_EQ(quor::groupColourName(seq, seq.sourceGroups[0]), "Pink");
    EXPECT_EQ(quor::groupColourName(seq, seq.sourceGroups[2]), "Orange");
    EXPECT_EQ(quor::groupColourIndex("Cyan"), 5);
    EXPECT_EQ(quor::groupColourIndex("Teal"), -1);

    const std::size_t before = steps();
    app->editGroup("sg3", "same", [](ds::SourceGroup&) { return false; }, false);
    app->editTrack(seq.tracks.at(1).id, "same", [](ds::Track&) { return false; }, false);
    app->editGroup("nope", "none", [](ds::SourceGroup& g) { return g.opacity = 0.5, true; }, false);
    EXPECT_EQ(steps(), before);
    app->editMaster("the master Opacity", [](quor::OutputFields&) {}, false);
    EXPECT_EQ(steps(), before + 1);  // the master has no trial run

    // Both groups with the id take the change; the group page shows its rows.
    quor::inspectorPrefs().block = "group:sg3";
    frame();
    typeInto("group.opacity.field", "50");
    EXPECT_EQ(lastLabel(), "Gsg3 Opacity");
    const ds::Sequence s = saved();
    EXPECT_DOUBLE_EQ(s.sourceGroups[0].opacity, 0.5);
    EXPECT_DOUBLE_EQ(s.sourceGroups[1].opacity, 0.5);
    EXPECT_DOUBLE_EQ(s.sourceGroups[2].opacity, 1.0);
    // Its own swatch changes nothing; another sets the colour.
    const std::size_t now = steps();
    const Rect row = rect("group.colour");
    const float cell = row.w / 8;
    click(Rect{row.x + 2 * cell, row.y, cell, row.h});  // Pink, its own
    EXPECT_EQ(steps(), now);
    click(Rect{row.x + 6 * cell, row.y, cell, row.h});
    EXPECT_EQ(saved().sourceGroups[0].color, "Green");
}

TEST_F(PanelTest, TheBlendMenuChangesTheOutputWhoseMenuItWas) {
    ds::Track& t = showTrack();
    t.blend = "multiply";
    frame();
    const std::string label = trackLabel();
    dravkit::ui::Menu shown;
    app->openPopupMenu = [&](const dravkit::ui::Menu& menu, float, float) { shown = menu; };
    click(rect("track.blend"));
    EXPECT_EQ(shown.title, "blend of " + label);
    EXPECT_EQ(dravkit::ui::describeMenuItems(shown.items), "Normal, Add, Screen, |, \xE2\x9C\x93 Multiply, Lighten, Darken");

    // Another page drawn before the answer: the choice still goes to this track.
    quor::inspectorPrefs().block.clear();
    quor::inspectorPrefs().keptSections = {"master"};
    frame();
    EXPECT_TRUE(app->blendMenuChosen(4602));
    EXPECT_EQ(lastLabel(), label + " Blend screen");
    EXPECT_EQ(saved().tracks.at(1).blend, "screen");
    const std::size_t before = steps();
    EXPECT_TRUE(app->blendMenuChosen(4603));  // answered already: nothing
    EXPECT_FALSE(app->blendMenuChosen(4599));
    EXPECT_FALSE(app->blendMenuChosen(4606));
    EXPECT_EQ(steps(), before);

    // The menu's choice through the window's dispatch; the checked one changes nothing.
    showTrack();
    click(rect("track.blend"));
    app->menuItemChosen(4602);
    EXPECT_EQ(steps(), before);

    // An unknown word reads as Normal and stays when Normal is chosen.
    app->document.live.tracks.at(1).blend = "overlay";
    frame();
    click(rect("track.blend"));
    EXPECT_EQ(dravkit::ui::describeMenuItems(shown.items).rfind("\xE2\x9C\x93 Normal", 0), 0u);
    app->menuItemChosen(4600);
    EXPECT_EQ(app->document.live.tracks.at(1).blend, "overlay");

    // A scripted choice is applied by the button without a menu.
    shown = {};
    app->blendPopup.scriptedChoice = 4;
    click(rect("track.blend"));
    EXPECT_TRUE(shown.title.empty());
    EXPECT_EQ(lastLabel(), label + " Blend lighten");
    EXPECT_EQ(app->blendPopup.scriptedChoice, -1);
}

}  // namespace
}  // namespace inspectortest

namespace inspectortest {
namespace {

TEST_F(PanelTest, TheSoundPartShowsMuteVolumeAndPan) {
    const auto draw = [&] {
        h.frame([&] {
            float y = 40;
            app->drawOutputPages(panel, 14, 112, y, "master", "the master", app->masterOutputFields(),
                                 [&](const std::string& label, const quor::OutputEdit& edit, bool merge) {
                                     app->editMaster(label, edit, merge);
                                 },
                                 quor::FxOwner{quor::FxOwner::master, ""}, quor::OutputPart::sound);
        });
    };
    app->namedRects.clear();
    draw();
    std::vector<std::string> names;
    for (const auto& [name, r] : app->namedRects) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"master.mute", "master.pan", "master.pan.field", "master.pan.key",
                                               "master.volume", "master.volume.field", "master.volume.key"}));
    apptest::LogTap log("inspector");
    const Rect mute = rect("master.mute");
    h.press(mute.x + 5, mute.y + 5);
    draw();
    h.release();
    draw();
    EXPECT_EQ(lastLabel(), "Mute the master");
    EXPECT_TRUE(saved().master.mute);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"the master: Mute on (an undo step)"}));
}

TEST_F(PanelTest, TheGroupPageRenamesThroughTheLibrary) {
    for (const char* name : {"Drums", "Keys"}) {
        ds::SourceGroup g;
        g.id = std::string("sg") + (name[0] == 'D' ? "1" : "2");
        g.name = name;
        app->document.live.sourceGroups.push_back(g);
    }
    quor::inspectorPrefs().block = "group:sg1";
    frame();
    auto rename = [&](const std::string& text) { retype("librarygroup.name", text); };
    const std::size_t before = steps();
    rename("Keys");
    EXPECT_EQ(app->status.text, "a group Keys is there already");
    EXPECT_EQ(app->status.kind, 1);
    EXPECT_EQ(steps(), before);
    rename("Beats");
    EXPECT_EQ(app->status.text, "group Drums renamed Beats");
    EXPECT_EQ(app->status.kind, 0);
    EXPECT_EQ(lastLabel(), "Rename Group Drums to Beats");
    EXPECT_EQ(saved().sourceGroups[0].name, "Beats");
    // A group gone from the library draws nothing and leaves y as it was.
    float y = 50;
    h.frame([&] { app->drawGroupSettings(panel, 14, 112, y, "sg7"); });
    EXPECT_EQ(y, 50);
}

}  // namespace
}  // namespace inspectortest

namespace inspectortest {
namespace {

// Whether glyphs of the colour lie on the row's label, left of the controls.
bool labelDrawnIn(const uitest::Harness& h, const Rect& row, NVGcolor colour) {
    for (const uitest::Drawn& d : h.rec.drawn)
        if (d.kind == 't' && uitest::sameColor(d.color, colour) && d.bounds[0] >= 12 && d.bounds[2] < 112 &&
            d.bounds[1] >= row.y - 2 && d.bounds[3] <= row.bottom() + 2)
            return true;
    return false;
}

TEST_F(PanelTest, LabelsAtTheirDefaultAreDimmed) {
    const NVGcolor dim = nvgRGB(146, 151, 160), lit = dravkit::ui::theme()[6];
    ds::Track& t = showTrack();
    EXPECT_TRUE(labelDrawnIn(h, rect("track.opacity"), dim));
    EXPECT_TRUE(labelDrawnIn(h, rect("track.blend"), dim));
    t.opacity = 0.99;  // one step away
    t.blend = "screen";
    frame();
    EXPECT_TRUE(labelDrawnIn(h, rect("track.opacity"), lit));
    EXPECT_TRUE(labelDrawnIn(h, rect("track.blend"), lit));
    EXPECT_FALSE(labelDrawnIn(h, rect("track.blend"), dim));
}

}  // namespace
}  // namespace inspectortest
