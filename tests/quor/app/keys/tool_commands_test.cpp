#include "keys_fixture.h"

namespace {

using keystest::Window;
using ToolCommands = Window;

TEST_F(ToolCommands, SwitchesAndToolsAnswerTheirState) {
    struct Case {
        const char* name;
        const char* answer;
    } cases[] = {
        {"tool.cut", "the Blade tool"},          {"tool.slip", "the Slip tool"},
        {"tool.range", "the Range Selection tool"}, {"tool.select", "the Select tool"},
        {"tool.menu", "the tools' chooser"},     {"tool.menu", "the tools' chooser closed"},
        {"magnet", "magnet off"},                {"magnet", "magnet on"},
        {"pairs", "keep pairs off"},             {"hold", "hold positions on"},
        {"trimpreview", "trim preview off"},     {"sequence.deleteRipples", "Delete Ripples: no Cadrell item"},
        {"", ""},                                {"zoom", ""},
        {"tool.Select", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(app->command(c.name, "test"), c.answer) << c.name;
    EXPECT_EQ(app->status.text, "Hold positions on: no clip moves left or right, no ripple");
}

TEST_F(ToolCommands, LiveTrimTwiceGoesBackToWhereItCameFrom) {
    app->command("tool.trim", "test");
    EXPECT_EQ(app->command("tool.live", "W"), "Live trim (ripple)");
    EXPECT_EQ(app->command("tool.live", "W"), "the Trim tool");
    app->command("tool.hand", "test");
    EXPECT_EQ(app->command("tool.live", "W"), "Live trim (resize / roll)");
    EXPECT_EQ(app->controls.tool, quor::kToolLive);
    EXPECT_EQ(app->command("tool.live", "W"), "the Select tool");
}

TEST_F(ToolCommands, MagnetDuringADragFlipsOnlyThatDrag) {
    app->controls.dragUnderWay = true;
    EXPECT_EQ(app->command("magnet", "N"), "magnet off for this drag");
    EXPECT_TRUE(app->controls.magnet);
    EXPECT_EQ(app->command("magnet", "N"), "magnet on for this drag");
}

TEST_F(ToolCommands, ZoomCommands) {
    app->playhead = 12;
    EXPECT_EQ(app->command("zoom.set", "test", 1.7), "zoom 1.00: view");
    EXPECT_EQ(app->command("zoom.chosen", "test"), "zoom 1.00: view");
    EXPECT_EQ(app->command("zoom.fit", "test"), "zoom to fit: view");
    EXPECT_EQ(app->controls.zoomSlider, 0);
    EXPECT_EQ(app->command("zoom.in", "test"), "zoom in: view");
    EXPECT_EQ(app->command("zoom.close", "test"), "zoom in close: view");
    EXPECT_EQ(calls.back(), "zoomAbout 0.062500 12");  // 8 points a frame at 2 frames a point

    EXPECT_EQ(app->command("vzoom.set", "test", 10), "the tracks' height height 4.000000");
    EXPECT_EQ(app->command("vzoom.set", "test", 0),
              "vzoom.set expects its value: the tracks' height zoom, 0.5 to 4 (1 their own)");
    EXPECT_EQ(heightZoom, 4);
    EXPECT_EQ(app->command("vzoom.reset", "test"), "the tracks' height height 1.000000");
}

TEST_F(ToolCommands, SelectAroundReadsTheToolbarsModifiers) {
    std::string asked;
    app->views.selectAround = [&](bool after, bool destination, bool shift, const std::string& via) {
        return asked = std::to_string(after) + std::to_string(destination) + std::to_string(shift) + " " + via;
    };
    struct Case {
        const char* name;
        const char* via;
        unsigned modifiers;
        const char* answer;
    } cases[] = {
        {"select.before", "toolbar", 0, "000 toolbar"},
        {"select.after", "toolbar", 4 | 1, "111 toolbar"},
        {"select.after", "the menu bar", 4 | 1, "100 the menu bar"},
        {"select.before.destination", "test", 0, "010 test"},
        {"select.after.destination", "toolbar", 1, "111 toolbar"},
    };
    for (const Case& c : cases) {
        app->controls.modifiers = c.modifiers;
        EXPECT_EQ(app->command(c.name, c.via), c.answer) << c.name << " " << c.via;
    }
}

TEST_F(ToolCommands, WithoutATimelineTheZoomSaysSo) {
    app->views = {};
    EXPECT_EQ(app->command("zoom.in", "test"), "the timeline is not in this window");
    EXPECT_EQ(app->command("select.after", "test"), "the timeline is not in this window");
}

}  // namespace
