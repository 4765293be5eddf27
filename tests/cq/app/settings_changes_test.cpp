#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cq/app/settings_changes.h"
#include "cq/app/settings_file.h"
#include "tests/quor/app/app_test_support.h"

namespace cq::app {
namespace {

namespace fs = std::filesystem;

// Each setter logs its one line; the same value again writes and logs nothing.
TEST(SettingsChanges, EachSetterLogsItsLineOnceAndStoresTheValue) {
    struct Case {
        const char* tag;
        std::function<void()> set;
        std::string line;
        std::function<bool()> stored;
    };
    const Case cases[] = {
        {"app", [] { applyInterfaceLanguage("fr"); }, "Settings > General > Language: fr (from the next start; now ",
         [] { return settings().uiLanguage == "fr"; }},
        {"app", [] { applyInterfaceLanguage(""); }, "Settings > General > Language: automatic (Linux) (from the next",
         [] { return settings().uiLanguage.empty(); }},
        {"app", [] { applyGraphicsEngine("warp"); },
         "Settings > Graphics: the graphics engine set to warp (from the next start)",
         [] { return settings().graphicsEngine == "warp"; }},
        {"app", [] { applyMemoryBudget(2048); }, "Settings > General > Memory budget: 2048 MB (the hard limit 1.5x it)",
         [] { return settings().memoryBudgetMb == 2048; }},
        {"beats", [] { applyAutoBeatGrid(false); },
         "Settings > General > Beat grid: the first music clip the grid only by Use as Grid",
         [] { return !settings().autoBeatGrid; }},
        {"beats", [] { applyAutoBeatGrid(true); },
         "Settings > General > Beat grid: the first music clip the grid automatically while none is chosen",
         [] { return settings().autoBeatGrid; }},
        {"template", [] { applyDefaultTemplate("Vlog"); }, "Settings > Templates: New makes a sequence from \"Vlog\"",
         [] { return settings().defaultTemplate == "Vlog"; }},
        {"template", [] { applyDefaultTemplate(""); }, "Settings > Templates: New makes a sequence as it is",
         [] { return settings().defaultTemplate.empty(); }},
    };
    const std::string file = settingsPath();
    ASSERT_FALSE(file.empty());
    settings().uiLanguage = "de";
    for (const Case& c : cases) {
        {
            apptest::LogTap tap(c.tag);
            c.set();
            ASSERT_EQ(tap.lines().size(), 1u) << c.line;
            EXPECT_EQ(tap.lines()[0].rfind(c.line, 0), 0u) << tap.lines()[0];
            EXPECT_TRUE(c.stored()) << c.line;
            EXPECT_TRUE(fs::exists(file)) << c.line;
        }
        fs::remove(file);
        apptest::LogTap tap(c.tag);
        c.set();
        EXPECT_TRUE(tap.lines().empty()) << c.line;
        EXPECT_FALSE(fs::exists(file)) << c.line;
    }
}

TEST(SettingsChanges, TheUpdateCheckAlwaysStoresAndLogs) {
    settings().updateAutoCheck = -1;
    apptest::LogTap tap("app");
    applyUpdateCheck(true);
    EXPECT_EQ(settings().updateAutoCheck, 1);
    applyUpdateCheck(true);
    applyUpdateCheck(false);
    EXPECT_EQ(settings().updateAutoCheck, 0);
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{"Settings > General > Automatically check for updates: on",
                                                     "Settings > General > Automatically check for updates: on",
                                                     "Settings > General > Automatically check for updates: off"}));
}

}  // namespace
}  // namespace cq::app
