#include <gtest/gtest.h>

#include "dravkit/host.h"
#include "dravkit/ui/menu.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/quor/export/running_export.h"

namespace {

using apptest::FakeClock;
using apptest::LogTap;
using apptest::makeApp;

class MenuStateTest : public ::testing::Test {
protected:
    void TearDown() override { dravkit::setPlatformHooks({}); }
    FakeClock clock;
};

// A host whose one menu "Big" holds `count` commands "cmd.N", the fourth
// being `fourth`.
void installBigMenu(int count, const std::string& fourth) {
    dravkit::PlatformHooks hooks;
    hooks.menuBarMenu = [count, fourth](const std::string& name, int first, dravkit::ui::Menu& menu,
                                std::vector<std::string>& commands) {
        if (name != "Big") return false;
        menu.title = "menu bar Big";
        menu.items.clear();
        commands.clear();
        for (int i = 0; i < count; ++i) {
            dravkit::ui::MenuItem item;
            item.label = "Item " + std::to_string(i);
            item.id = first + i;
            menu.items.push_back(item);
            commands.push_back(i == 3 ? fourth : "cmd." + std::to_string(i));
        }
        return true;
    };
    dravkit::setPlatformHooks(std::move(hooks));
}

TEST_F(MenuStateTest, ChosenIdsReachTheirRanges) {
    auto app = makeApp(clock);
    std::vector<int> timeline;
    app->timelineMenuChosen = [&timeline](int id) { timeline.push_back(id); };
    {
        LogTap toolbar("toolbar");
        app->menuItemChosen(705);
        EXPECT_EQ(app->controls.tagColour, "Teal");
        EXPECT_EQ(toolbar.lines(), std::vector<std::string>{"tag colour Teal"});
    }
    {
        LogTap mark("mark");
        app->menuItemChosen(800);
        EXPECT_EQ(mark.lines(), std::vector<std::string>{"marks are blue: no colour to choose"});
        EXPECT_EQ(app->controls.tagColour, "Teal");
    }
    app->menuItemChosen(708);   // past the eight tag colours
    app->menuItemChosen(3450);  // past the menu-bar range
    app->menuItemChosen(3205);  // no menu-bar menu opened: nothing
    EXPECT_EQ(timeline, (std::vector<int>{708, 3450}));
}

TEST_F(MenuStateTest, AMenuBarMenuKeepsTwoHundredCommandsAndRunsThem) {
    installBigMenu(250, "library");
    auto app = makeApp(clock);
    std::vector<int> timeline;
    app->timelineMenuChosen = [&timeline](int id) { timeline.push_back(id); };
    {
        LogTap menu("menu");
        ASSERT_TRUE(app->openMenuBarMenu("Big", 10, 20));
        ASSERT_EQ(menu.lines().size(), 1u);
        EXPECT_EQ(menu.lines()[0].rfind("menu bar Big: Item 0, Item 1", 0), 0u);
    }
    EXPECT_EQ(app->menus.menuBarCommands.size(), 200u);
    const dravkit::ui::MenuItem& past = app->menus.popup->items[220];
    EXPECT_EQ(past.id, 0);
    EXPECT_FALSE(past.enabled);
    EXPECT_TRUE(app->menus.popup->items[199].enabled);

    LogTap menu("menu");
    app->menuItemChosen(3203);
    EXPECT_FALSE(app->menus.libraryShown);
    EXPECT_EQ(menu.lines(), std::vector<std::string>{"library: the library hidden"});
    app->menuItemChosen(3420);
    EXPECT_EQ(timeline, std::vector<int>{3420});

    // An unknown menu leaves the list of the last one.
    EXPECT_FALSE(app->openMenuBarMenu("Nope", 0, 0));
    EXPECT_EQ(app->menus.menuBarCommands.size(), 200u);
}

TEST_F(MenuStateTest, AMenuBarMenuItemTakesTheWindowsStates) {
    installBigMenu(5, "tag.color=Teal");
    auto app = makeApp(clock);
    app->controls.tagColour = "Teal";
    ASSERT_TRUE(app->openMenuBarMenu("Big", 0, 0));
    EXPECT_TRUE(app->menus.popup->items[3].checked);
    EXPECT_FALSE(app->menus.popup->items[2].checked);

    app->exporter = quor::testing::runningExport();
    ASSERT_TRUE(app->openMenuBarMenu("Big", 0, 0));
    for (const auto& item : app->menus.popup->items) EXPECT_FALSE(item.enabled) << item.label;
}

TEST_F(MenuStateTest, AnExportDisablesEveryCommandButStillRunsThem) {
    auto app = makeApp(clock);
    EXPECT_TRUE(app->commandEnabled("zoom.in"));
    EXPECT_TRUE(app->commandEnabled("no.such.command"));
    EXPECT_FALSE(app->commandChecked("no.such.command"));
    app->exporter = quor::testing::runningExport();
    EXPECT_FALSE(app->commandEnabled("zoom.in"));
    EXPECT_FALSE(app->commandEnabled("library"));
    EXPECT_EQ(app->command("library", "test"), "the library hidden");
}

TEST_F(MenuStateTest, PanelAndGridCommandsAnswerAndCheck) {
    auto app = makeApp(clock);
    struct Case {
        std::string name;
        std::string answer;
        std::string checkedAfter;  // empty: nothing to check
        bool checked;
    };
    const Case cases[] = {
        {"library", "the library hidden", "library", false},
        {"library", "the library shown", "library", true},
        {"view.inspector", "the inspector hidden", "view.inspector", false},
        {"beatgrid.bars", "no Beat Grid bars", "beatgrid.beats", true},  // no mode set reads as beats
        {"beatgrid.off", "Beat Grid: off", "beatgrid.off", true},
        {"beatgrid.beats", "Beat Grid: beats", "beatgrid.beats", true},
        {"beatgrid.division=1/4", "Grid Division: no sound with beats selected nor in the grid (Analyse Beats first)",
         "beatgrid.division=1/4", false},
        {"beatgrid.division=x", "no grid division x", "", false},
        {"tag.color=Green", "", "tag.color=Green", true},
        {"import", "Add to Library", "", false},
        {"settings", "Settings: no window from a scripted or hidden run", "", false},
        {"sample.open", "the sample project: not here (no native app)", "", false},
    };
    for (const Case& c : cases) {
        if (!c.answer.empty()) EXPECT_EQ(app->command(c.name, "test"), c.answer) << c.name;
        if (!c.checkedAfter.empty()) EXPECT_EQ(app->commandChecked(c.checkedAfter), c.checked) << c.name;
    }
    EXPECT_EQ(app->deferredPanel, 6);

    app->menus.librarySegment = 4;
    EXPECT_TRUE(app->commandChecked("browser.titles"));
    EXPECT_EQ(app->command("library", "test"), "the library shown");
    EXPECT_TRUE(app->commandChecked("library"));
    EXPECT_FALSE(app->commandChecked("browser.titles"));
}

TEST_F(MenuStateTest, AScriptedRunRefusesFilePanels) {
    quor::QuorOptions options;
    options.screenshot = "shot.png";
    auto app = makeApp(clock, options);
    const std::pair<const char*, const char*> cases[] = {
        {"import", "a file panel: not in a scripted run (--drop PATH@library adds)"},
        {"project.import", "a file panel: not in a scripted run (--import-project F.cquor)"},
        {"timeline.export", "a file panel: not in a scripted run (--export-fcpxml F.fcpxml|.fcpxmld)"},
        {"export.movie", "a file panel: not in a scripted run"},
    };
    for (const auto& [name, answer] : cases) EXPECT_EQ(app->command(name, "test"), answer) << name;
    EXPECT_EQ(app->deferredPanel, 0);
}

TEST_F(MenuStateTest, TheSettingsCommandAsksTheHost) {
    std::vector<std::string> asked;
    dravkit::PlatformHooks hooks;
    hooks.hostCommand = [&asked](const std::string& c) {
        asked.push_back(c);
        return true;
    };
    dravkit::setPlatformHooks(std::move(hooks));
    auto app = makeApp(clock);
    EXPECT_EQ(app->command("settings", "test"), "Settings opened");
    EXPECT_EQ(asked, std::vector<std::string>{"settings"});
}

}  // namespace
