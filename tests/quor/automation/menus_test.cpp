// The menu step: menus of the bar opened in the window's popup menu, choices
// by label path, named menus that run a command, and the submenu left shown.
#include <gtest/gtest.h>

#include "automation_support.h"
#include "dravkit/host.h"
#include "dravkit/ui/menu.h"
#include "quor/app/menu_state.h"

namespace {

using automationtest::LineTap;
using dravkit::ui::MenuItem;

MenuItem item(const std::string& label, int id, bool enabled = true, std::vector<MenuItem> submenu = {}) {
    MenuItem m;
    m.label = label;
    m.id = id;
    m.enabled = enabled;
    m.submenu = std::move(submenu);
    return m;
}

class Menus : public ::testing::Test {
protected:
    int opened = 0;
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;

    void SetUp() override {
        dravkit::PlatformHooks hooks;
        // "Edit": Inspector (on), Redo (off), Track Height > Small | Large,
        // Locked > Any (off), Plain (no submenu).
        hooks.menuBarMenu = [this](const std::string& name, int first, dravkit::ui::Menu& menu,
                                   std::vector<std::string>& commands) {
            if (name != "Edit") return false;
            ++opened;
            MenuItem separator;
            separator.separator = true;
            separator.label = "Track Height";
            menu.title = "Edit";
            menu.items = {item("Inspector", first), item("Redo", first + 1, false), separator,
                          item("Track Height", 0, true, {item("Small", first + 2), item("Large", first + 3)}),
                          item("Locked", 0, false, {item("Any", first + 4)}), item("Plain", first + 5)};
            commands = {"view.inspector", "", "view.library", "view.inspector", "view.library",
                        "view.library"};
            return true;
        };
        hooks.findMenuCommand = [](const std::string& path, std::string& title) {
            if (path != "File>Import...") return std::string();
            title = "Import...";
            return std::string("import");
        };
        dravkit::setPlatformHooks(hooks);
        quor::QuorOptions o;
        o.screenshot = "shot.png";
        app = apptest::makeApp(clock, o);
        automationtest::loadThreeTracks(*app);
        app->frame.windowWidth = 1000;
        app->frame.windowHeight = 600;
    }
    void TearDown() override { dravkit::setPlatformHooks({}); }

    void menu(const std::string& value, std::vector<std::string> choices = {}) {
        app->options.menu = value;
        app->options.menuChoose = std::move(choices);
        app->scriptedMenuStep();
    }
};

TEST_F(Menus, ABarMenuOpensInTheWindowAtItsPlace) {
    menu("bar:Edit");
    const dravkit::ui::PopupMenu& popup = app->popupMenu();
    ASSERT_TRUE(popup.isOpen);
    EXPECT_EQ(popup.title, "Edit");
    EXPECT_EQ(popup.x, 300);
    EXPECT_EQ(popup.y, 4);
    EXPECT_FALSE(app->progress.errorFlag);
}

TEST_F(Menus, AnOffChoiceFailsAndTheNextIsTriedInTheMenuOpenedAgain) {
    LineTap tap;
    const bool shown = app->menus.inspectorShown;
    menu("bar:Edit", {"Redo", "Inspector"});
    EXPECT_TRUE(tap.has("error: --menu-choose Redo: no enabled item of the menu"));
    EXPECT_TRUE(tap.has("menu: chose Inspector (--menu-choose)"));
    EXPECT_EQ(opened, 2);
    EXPECT_NE(app->menus.inspectorShown, shown);
    EXPECT_FALSE(app->popupMenu().isOpen);
    EXPECT_TRUE(app->progress.errorFlag);
}

TEST_F(Menus, ASubmenuIsLeftShownAfterTheChoices) {
    LineTap tap;
    menu("bar:Edit>Track Height", {"Track Height>Large"});
    EXPECT_FALSE(app->progress.errorFlag);
    EXPECT_TRUE(tap.has("menu: chose Track Height > Large (--menu-choose)"));
    EXPECT_EQ(opened, 2) << "opened again after the last choice";
    const dravkit::ui::PopupMenu& popup = app->popupMenu();
    ASSERT_TRUE(popup.isOpen);
    // The separator holding the same text is passed over.
    EXPECT_EQ(popup.requestedSubmenu, 3);
    EXPECT_TRUE(tap.has("menu: Edit > Track Height: Small, Large"));
}

TEST_F(Menus, ASubmenuThatCannotBeShownFailsWithItsReason) {
    struct Case {
        const char* value;
        const char* line;
    };
    const Case cases[] = {
        {"bar:Edit>Locked", "error: --menu bar:Edit>Locked: Locked is off: its submenu does not open"},
        {"bar:Edit>Plain", "error: --menu bar:Edit>Plain: Plain has no submenu"},
        {"bar:Edit>Nothing", "error: --menu bar:Edit>Nothing: no item holds \"Nothing\" in Edit: "},
        {"bar:View>Any", "error: --menu bar:View>Any: no menu View in the menu bar (the native app's)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        app->progress.errorFlag = false;
        LineTap tap;
        menu(c.value);
        EXPECT_TRUE(app->progress.errorFlag);
        EXPECT_TRUE(tap.holds(c.line));
    }
}

TEST_F(Menus, NamedMenusFailOnTheirCommandsRefusals) {
    struct Case {
        const char* value;
        std::vector<std::string> choices;
        const char* line;
    };
    const Case cases[] = {
        // The command needs a file panel, which a scripted run never shows.
        {"File>Import...", {}, "menu: Import... (--menu File>Import..., import): a file panel"},
        {"File>Nothing", {}, "error: --menu File>Nothing: no such item of the menu bar (the native app's)"},
        {"cut-at-beats", {}, "error: --menu cut-at-beats: --menu-choose Downbeats or Beats"},
        {"cut-at-beats", {"Beats"}, "menu: Clip > Cut at Beats > Beats (--menu-choose): no video clip selected"},
        {"viewer-zoom", {}, "error: --menu viewer-zoom: no viewer drawn"},
        {"header:T1", {}, "error: --menu header:T1: not in this build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        app->progress.errorFlag = false;
        LineTap tap;
        menu(c.value, c.choices);
        EXPECT_TRUE(app->progress.errorFlag);
        EXPECT_TRUE(tap.holds(c.line));
    }
}

TEST_F(Menus, TheBeatGridsChoicesBecomeItsCommands) {
    LineTap tap;
    menu("beat-grid", {"Division>1/4 Beat"});
    EXPECT_TRUE(tap.holds("menu: View > Beat Grid > Division > 1/4 Beat (--menu-choose): "));
    menu("beat-grid", {"Off"});
    EXPECT_TRUE(tap.holds("menu: View > Beat Grid > off (--menu-choose): Beat Grid: "));
}

}  // namespace
