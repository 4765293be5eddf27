#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cq/app/app_commands.h"
#include "cq/app/doc_window.h"
#include "cq/app/headless_shell.h"
#include "cq/app/menu_states.h"
#include "cq/app/settings_file.h"
#include "dravkit/host.h"
#include "tests/cq/app/quor_host.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/quor/export/running_export.h"

namespace cq::app {
namespace {

namespace fs = std::filesystem;
using apptest::LogTap;

class MenuStates : public testing::QuorWindows {
protected:
    void SetUp() override {
        QuorWindows::SetUp();
        settings().recent.clear();
        dravkit::PlatformHooks hooks;
        hooks.menuBarMenu = [](const std::string& name, int first, dravkit::ui::Menu& menu,
                               std::vector<std::string>& commands) {
            return menuBarMenu(name, first, menu, commands);
        };
        hooks.findMenuCommand = [](const std::string& path, std::string& title) {
            return findMenuCommand(path, title);
        };
        dravkit::setPlatformHooks(std::move(hooks));
        dir = fs::temp_directory_path() / ("cq-menus-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        QuorWindows::TearDown();
        dravkit::setPlatformHooks({});
        settings().recent.clear();
        fs::remove_all(dir);
    }
    quor::QuorApp* appOf(DocWindow* w) { return w->app()->quorApp(); }
    std::string touch(const std::string& name) {
        const std::string path = (dir / name).string();
        std::ofstream(path) << "x";
        return path;
    }

    fs::path dir;
};

TEST_F(MenuStates, CommandStatesFollowTheWindow) {
    EXPECT_FALSE(commandState(nullptr, "zoom.in").enabled);
    EXPECT_FALSE(commandState(nullptr, "app:close").enabled);
    EXPECT_TRUE(commandState(nullptr, "app:open").enabled);
    EXPECT_FALSE(commandState(nullptr, "app:fullscreen").checked);

    DocWindow* w = openWindow("", true);
    ASSERT_TRUE(w);
    EXPECT_TRUE(commandState(w, "zoom.in").enabled);
    EXPECT_TRUE(commandState(w, "app:close").enabled);
    EXPECT_FALSE(commandState(w, "app:undo").enabled);
    const CommandState rename = commandState(w, "app:rename");
    EXPECT_FALSE(rename.enabled);
    EXPECT_EQ(rename.reason, "no project in this window");
    EXPECT_TRUE(commandState(w, "tag.color=Green").checked);

    appOf(w)->exporter = quor::testing::runningExport();
    EXPECT_FALSE(commandState(w, "zoom.in").enabled);
    for (const char* held : {"app:undo", "app:redo", "app:close"}) {
        const CommandState s = commandState(w, held);
        EXPECT_FALSE(s.enabled) << held;
        EXPECT_EQ(s.reason, "its export holds the window") << held;
    }
}

TEST_F(MenuStates, MenuCommandsLogWhatTheyDid) {
    DocWindow* w = openWindow("", true);
    ASSERT_TRUE(w);
    LogTap app("app");
    runCommand(w, "app:rename");
    runCommand(w, "app:bogus");
    runCommand(w, "no.such.command");
    runCommand(w, "motion.layer.text");
    runCommand(w, "library");
    appOf(w)->exporter = quor::testing::runningExport();
    runCommand(w, "app:undo");
    EXPECT_EQ(app.lines(), (std::vector<std::string>{
                               "app:rename: no project in this window",
                               "app:bogus: not available",
                               "menu no.such.command: nothing done",
                               "menu motion.layer.text: done (the Motion Editor's Layer menu)",
                               "menu library: the library hidden",
                               "app:undo: its export holds the window",
                           }));
}

TEST_F(MenuStates, DynamicMenusListWhatIsThere) {
    auto labels = [](const std::vector<DynamicMenuItem>& items) {
        std::vector<std::string> out;
        for (const DynamicMenuItem& i : items)
            out.push_back((i.separatorBefore ? "-" : "") + i.label + (i.enabled ? "" : " (off)"));
        return out;
    };
    EXPECT_EQ(labels(dynamicMenuItems(nullptr, "dyn:recent")), std::vector<std::string>{"No Recent Documents (off)"});
    const std::string kept = touch("kept.cquor");
    settings().recent = {(dir / "gone.cquor").string(), kept};
    const auto recent = dynamicMenuItems(nullptr, "dyn:recent");
    EXPECT_EQ(labels(recent), (std::vector<std::string>{"kept.cquor", "-Clear Menu"}));
    EXPECT_EQ(recent[0].command, "app:openRecent=" + kept);
    EXPECT_EQ(settings().recent.size(), 2u);

    EXPECT_EQ(labels(dynamicMenuItems(nullptr, "dyn:templates")),
              std::vector<std::string>{"No Templates: File \u25b8 Save as Template\u2026 (off)"});
    EXPECT_EQ(labels(dynamicMenuItems(nullptr, "dyn:group")), std::vector<std::string>{"No Groups (off)"});
    EXPECT_EQ(labels(dynamicMenuItems(nullptr, "dyn:cutto")), std::vector<std::string>{"No Auto Cadrell Selected (off)"});
    EXPECT_TRUE(dynamicMenuItems(nullptr, "dyn:nothing").empty());
    const auto video = dynamicMenuItems(nullptr, "dyn:videowindow");
    ASSERT_GE(video.size(), 2u);
    EXPECT_EQ(video[0].command, "app:videoWindow=toggle");
    EXPECT_TRUE(video[1].separatorBefore);
}

TEST_F(MenuStates, TheBarsEntriesNameTheirCommands) {
    std::map<std::string, dravkit::ui::MenuBarEntry> byPath;
    for (const auto& e : menuBarEntries()) byPath[e.path] = e;
    const auto& fcpxml = byPath.at("File>Import>FCPXML\u2026");
    EXPECT_EQ(fcpxml.command, "fcpxml.import");
    EXPECT_EQ(fcpxml.shellCommand, "");
    const auto& updates = byPath.at("Help>Check for Updates\u2026");
    EXPECT_EQ(updates.command, "");
    EXPECT_EQ(updates.shellCommand, "app:checkUpdates");
    EXPECT_EQ(byPath.at("Help>Open Sample Project").command, "sample.open");
    EXPECT_EQ(byPath.at("File>Save As\u2026").shortcut, "Ctrl+Shift+S");
    EXPECT_TRUE(byPath.at("File>Open Recent>No Recent Documents").dynamic);
    EXPECT_EQ(byPath.count("Timeline>Cadrell"), 0u);

    std::string title;
    EXPECT_EQ(findMenuCommand("File>Add to Library", title), "import");
    EXPECT_EQ(title, "Add to Library\u2026");
    EXPECT_EQ(findMenuCommand("Clip>Retime>Slow>50 %", title), "retime.speed=50");
    EXPECT_EQ(findMenuCommand("Clip>Nothing", title), "");
}

TEST_F(MenuStates, AMenuOfTheBarAsToolkitItems) {
    DocWindow* w = openWindow("", true);
    ASSERT_TRUE(w);
    dravkit::ui::Menu menu;
    menu.title = "kept";
    std::vector<std::string> commands{"kept"};
    EXPECT_FALSE(menuBarMenu("Nope", 3200, menu, commands));
    EXPECT_EQ(menu.title, "kept");
    EXPECT_EQ(commands, std::vector<std::string>{"kept"});

    ASSERT_TRUE(menuBarMenu("Track", 3200, menu, commands));
    EXPECT_EQ(menu.title, "menu bar Track");
    EXPECT_EQ(commands.front(), "track.add.above");
    EXPECT_EQ(menu.items.front().id, 3200);
    EXPECT_FALSE(menu.items.front().separator);
    EXPECT_TRUE(menu.items[3].separator);
    const auto& height = menu.items.back();
    EXPECT_EQ(height.label, "Track Height");
    ASSERT_EQ(height.submenu.size(), 3u);
    EXPECT_EQ(commands[static_cast<std::size_t>(height.submenu[2].id - 3200)], "track.height=large");

    ASSERT_TRUE(menuBarMenu("help", 3200, menu, commands));
    EXPECT_EQ(commands, (std::vector<std::string>{"sample.open", "", "", ""}));

    ASSERT_TRUE(menuBarMenu("Timeline", 3200, menu, commands));
    bool sawHeading = false;
    for (const auto& item : menu.items)
        if (item.label == "Cadrell") {
            sawHeading = true;
            EXPECT_FALSE(item.enabled);
            EXPECT_EQ(item.id, 0);
        }
    EXPECT_TRUE(sawHeading);
}

TEST_F(MenuStates, TheMenuOptionRunsTheSameCommandByPath) {
    DocWindow* w = openWindow("", true);
    ASSERT_TRUE(w);
    quor::QuorApp* app = appOf(w);
    // A timeline without a grid setting shows its beats.
    EXPECT_TRUE(app->commandChecked("beatgrid.beats"));
    EXPECT_FALSE(app->commandChecked("beatgrid.off"));
    LogTap menu("menu");
    app->options.menu = "View>Inspector";
    app->scriptedMenuStep();
    EXPECT_FALSE(app->menus.inspectorShown);
    app->options.menu = "bar:View";
    app->options.menuChoose = {"Beat Grid>Beats"};
    app->scriptedMenuStep();
    EXPECT_TRUE(app->commandChecked("beatgrid.beats"));
    EXPECT_FALSE(app->progress.errorFlag);
    const auto lines = menu.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Inspector (--menu View>Inspector, view.inspector): the inspector hidden");
    EXPECT_EQ(lines[1].rfind("menu bar View: Library", 0), 0u);
    EXPECT_EQ(lines[2], "chose Beat Grid > Beats (--menu-choose)");
    EXPECT_EQ(lines[3], "beatgrid.beats: Beat Grid: beats");
}

TEST_F(MenuStates, PathsNameOneFileExactly) {
    const std::string file = touch("Project.cquor");
    fs::create_symlink(file, dir / "link.cquor");
    EXPECT_TRUE(samePath(file, (dir / "link.cquor").string()));
    EXPECT_TRUE(samePath(file, (dir / "sub" / ".." / "Project.cquor").string()));
    EXPECT_FALSE(samePath(file, (dir / "project.cquor").string()));
    EXPECT_FALSE(samePath((dir / "A.cquor").string(), (dir / "a.cquor").string()));
    EXPECT_TRUE(samePath((dir / "x" / ".." / "A.cquor").string(), (dir / "A.cquor").string()));
}

}  // namespace
}  // namespace cq::app
