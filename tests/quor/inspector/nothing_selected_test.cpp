// The inspector with nothing selected: the block row's cells, MASTER, the
// AUTO CADRELL item it is for, and Cadrell Settings.
#include "quor/inspector/timeline_settings.h"
#include "tests/quor/inspector/panel_fixture.h"

namespace inspectortest {
namespace {

struct NothingSelected : PanelTest {
    ds::Item& cadrellItem(const std::string& id, std::int64_t start, std::size_t track) {
        ds::Item& i = addClip(id, start, 100, "", track);
        i.kind = ds::ItemKind::cadrell;
        return i;
    }
    void addGroups(int n) {
        for (int i = 1; i <= n; ++i) {
            ds::SourceGroup g;
            g.id = "sg" + std::to_string(i);
            g.name = "Group " + std::to_string(i);
            app->document.live.sourceGroups.push_back(g);
        }
    }
    std::vector<float> cellWidths() {
        const std::vector<float>& e = app->namedEdges.at("block");
        std::vector<float> w;
        for (std::size_t i = 1; i < e.size(); ++i) w.push_back(e[i] - e[i - 1]);
        return w;
    }
};

TEST_F(NothingSelected, GroupCellsStayBetween14And24Points) {
    addGroups(8);
    ds::Track& t = app->document.live.tracks.at(1);
    t.name = "A rather long name for a track";
    app->timeline.currentTrack = t.id;
    for (float width : {180.f, 320.f, 900.f}) {
        panel.w = width;
        frame();
        const std::vector<float> w = cellWidths();
        ASSERT_EQ(w.size(), 10u);
        EXPECT_EQ(app->namedRects.at("block").segments, 10);
        for (std::size_t i = 2; i < w.size(); ++i) {
            EXPECT_GE(w[i], 14.f) << width;
            EXPECT_LE(w[i], 24.f) << width;
        }
        EXPECT_NEAR(w[0] + w[1] + 8 * w[2], app->namedRects.at("block").rect.w, 0.01) << width;
    }
    EXPECT_EQ(app->inspector.groupCells.size(), 8u);
}

TEST_F(NothingSelected, ANarrowRowGivesTheTrackCellItsLabel) {
    struct Case {
        float row, timeline, label, title;
        float first, second;
        bool showLabel;
    } cases[] = {
        {300, 50, 20, 100, 150, 150, false},  // room for both halves
        {200, 50, 20, 100, 66, 134, false},   // Timeline its own width + 16, the title still fits
        {150, 50, 20, 100, 66, 84, true},     // the rest under the title + 8: the label
    };
    for (const Case& c : cases) {
        bool showLabel = false;
        const std::vector<float> w =
            quor::nothingSelectedCellWidths(c.row, 0, c.timeline, c.label, c.title, showLabel);
        EXPECT_EQ(w, (std::vector<float>{c.first, c.second})) << c.row;
        EXPECT_EQ(showLabel, c.showLabel) << c.row;
    }
}

TEST_F(NothingSelected, MasterShowsOnlyWithoutATrack) {
    const std::string trackId = app->document.live.tracks.at(0).id;
    for (const std::string& current : {std::string(), trackId, std::string("gone")}) {
        app->timeline.currentTrack = current;
        app->namedRects.clear();
        frame();
        const bool track = current == trackId;
        EXPECT_EQ(app->namedRects.count("section.master"), track ? 0u : 1u) << current;
    }
}

TEST_F(NothingSelected, PickingACellKeepsTheBlock) {
    addGroups(2);
    std::vector<std::string> told;
    quor::inspectorPrefs().onBlock = [&](const std::string& b) { told.push_back(b); };
    app->timeline.currentTrack = app->document.live.tracks.at(0).id;
    {
        apptest::LogTap log("inspector");
        frame();
        const auto lines = log.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1].rfind("nothing selected: the cells Timeline | Track " +
                                     app->document.live.trackLabel(app->document.live.tracks.at(0)) +
                                     " | \xE2\x97\x8F Group 1 (Orange) | \xE2\x97\x8F Group 2 (Red) (",
                                 0),
                  0u)
            << lines[1];
    }
    auto cell = [&](int k) {
        const std::vector<float>& e = app->namedEdges.at("block");
        const Rect r = rect("block");
        return Rect{e[std::size_t(k)], r.y, e[std::size_t(k) + 1] - e[std::size_t(k)], r.h};
    };
    click(cell(3));
    click(cell(1));
    click(cell(0));
    EXPECT_EQ(told, (std::vector<std::string>{"group:sg2", "track", "timeline"}));
    // A group that is gone shows the track block, the preference kept.
    quor::inspectorPrefs().block = "group:sg9";
    app->namedRects.clear();
    frame();
    EXPECT_EQ(app->namedRects.count("track.name"), 1u);
    EXPECT_EQ(quor::inspectorPrefs().block, "group:sg9");
}

TEST_F(NothingSelected, CadrellSettingsFindsTheItemItIsFor) {
    auto& tracks = app->document.live.tracks;
    cadrellItem("a0", 10, 0);
    cadrellItem("a1", 0, 1);
    cadrellItem("b2", 300, 1);
    // Equal starts on different tracks: the later track's is the first.
    ds::Item& a1 = item("a1");
    a1.start = 10;
    struct Answer {
        std::string currentTrack;
        std::int64_t playhead;
        std::string id, which;
    } answers[] = {
        {tracks.at(1).id, 500, "a1", "the selected track's"},
        {tracks.at(1).id, 350, "b2", "the selected track's, at the playhead"},
        {"", 500, "a1", "the sequence's first"},
        {"", 20, "a0", "the one at the playhead"},
    };
    for (const Answer& a : answers) {
        app->timeline.selection.clear();
        app->timeline.currentTrack = a.currentTrack;
        app->playhead = a.playhead;
        const std::string text = app->command("movie.settings", "the test");
        const ds::Track* t = app->document.live.trackOfItem(a.id);
        EXPECT_EQ(text, "AUTO CADRELL " + a.id + " (no name) on " + app->document.live.trackLabel(*t) + ", " + a.which +
                            ": selected, its Cadrell > Edit page");
        EXPECT_EQ(app->timeline.selection, std::set<std::string>{a.id});
        EXPECT_TRUE(app->inspector.revealPages);
    }
}

TEST_F(NothingSelected, CadrellSettingsReopensItsSectionOrRefuses) {
    EXPECT_EQ(app->command("movie.settings", "the test"), "no Auto Cadrell in this sequence");
    EXPECT_GE(app->inspector.cadrellRefusedAt, 0);
    EXPECT_TRUE(app->timeline.selection.empty());

    cadrellItem("ac", 0, 0);
    std::vector<std::string> told;
    quor::inspectorPrefs().onSections = [&](const std::string& s) { told.push_back(s); };
    quor::inspectorPrefs().keptSections = {"cadrell-pages.closed", "master"};
    app->menus.inspectorShown = false;
    app->command("movie.settings", "the test");
    EXPECT_EQ(quor::inspectorPrefs().keptSections, std::set<std::string>{"master"});
    EXPECT_EQ(told, std::vector<std::string>{"master"});
    EXPECT_TRUE(app->menus.inspectorShown);
    EXPECT_EQ(app->inspector.cadrellRefusedAt, -1);
    // With nothing selected the view shows the item's section and its rows.
    app->timeline.selection.clear();
    app->namedRects.clear();
    frame();
    EXPECT_EQ(app->namedRects.count("section.cadrell-pages"), 1u);
    EXPECT_EQ(app->inspector.block, "nothing selected: TIMELINE; AUTO CADRELL ac on " +
                                        app->document.live.trackLabel(app->document.live.tracks.at(0)) +
                                        ", the one at the playhead (its Cadrell and Group pages)");
}

}  // namespace
}  // namespace inspectortest
