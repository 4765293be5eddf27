// The launch after the first window, and what the panels and the updater
// are given.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include <glib.h>
#include <gtest/gtest.h>

#include "cq/app/app_commands.h"
#include "cq/app/doc_window.h"
#include "cq/app/menu_states.h"
#include "cq/app/process.h"
#include "cq/app/recovery_copies.h"
#include "cq/app/sample_project.h"
#include "cq/app/service_openers.h"
#include "cq/app/service_slots.h"
#include "cq/app/settings_file.h"
#include "cq/gpu/gpu.h"
#include "dravkit/log.h"
#include "tests/quor/app/app_test_support.h"
#include "dravkit/ui/platform/alert_presenter.h"
#include "dravkit/ui/platform/file_panels.h"
#include "quor/app/args.h"
#include "tests/cq/app/headless_windows.h"

using namespace cq::app;
namespace fs = std::filesystem;

namespace {

class Launch : public cq::app::testing::HeadlessWindows {
protected:
    // Kept from before the first SetUp: the cases below run SetUp again.
    Launch() : savedHostWindows(hostWindows()) {}
    void SetUp() override {
        HeadlessWindows::SetUp();
        automationRun() = false;
        samplesOpened = updaterStarts = 0;
        welcomes.clear();
        hostWindows().copySampleProject = [this] {
            ++samplesOpened;
            return true;
        };
        serviceSlots().openWelcome = [this](void*, WelcomeCallbacks, const std::string& reason) {
            welcomes.push_back(reason);
        };
        serviceSlots().setUpdaterHooks = [this](UpdaterHooks) { ++updaterStarts; };
        settings() = Settings();
        home = fs::path(std::getenv("HOME")) / "launch-test";
        fs::remove_all(home);
        fs::create_directories(home);
        fs::remove_all(recoveryFolder());
        restartLog();
    }
    void TearDown() override {
        HeadlessWindows::TearDown();
        hostWindows() = savedHostWindows;
        serviceSlots() = ServiceSlots();
        automationRun() = false;
        setLaunchOptions(quor::QuorOptions());
        dravkit::ui::platform::setAlertPresenter(nullptr);
        dravkit::ui::platform::setPanelPresenters({});
        setMusicKeyStore({});
        settings() = Settings();
        fs::remove_all(recoveryFolder());
    }
    std::vector<std::string> appLines() { return tap->lines(); }
    // Lines from now on only.
    void restartLog() {
        tap.reset();  // one listener at a time
        tap = std::make_unique<apptest::LogTap>("app");
    }
    bool logged(const std::string& line) {
        const std::vector<std::string> l = appLines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    void runLater() {
        for (int i = 0; i < 3; ++i) tick();
    }

    HostWindows savedHostWindows;
    int samplesOpened = 0;
    int updaterStarts = 0;
    std::vector<std::string> welcomes;
    fs::path home;
    std::unique_ptr<apptest::LogTap> tap;
};

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST_F(Launch, GreetsWithTheSampleOnceThenTheWelcome) {
    struct Case {
        const char* name;
        bool automation;
        bool sampleOpenedBefore;
        std::string file;        // relative to the current folder
        bool recoveryCopy;
        std::vector<std::string> welcomes;
        int samples;
        int updaterStarts;
    };
    const Case cases[] = {
        {"the very first launch", false, false, "", false, {}, 1, 1},
        {"a later launch", false, true, "", false, {"the launch"}, 0, 1},
        {"a launch with a FILE", false, true, "launch-test/given.cquor", false, {}, 0, 1},
        {"a launch after a crash", false, true, "", true, {}, 0, 1},
        {"a scripted run", true, false, "", false, {}, 0, 0},
    };
    const fs::path cwd = fs::current_path();
    fs::current_path(std::getenv("HOME"));
    for (const Case& c : cases) {
        SetUp();
        automationRun() = c.automation;
        settings().sampleOpened = c.sampleOpenedBefore;
        quor::QuorOptions options;
        options.file = c.file;
        options.hideWindow = true;
        setLaunchOptions(options);
        const fs::path original = home / "Lost.cquor";
        if (c.recoveryCopy) {
            writeFile(original, "as saved");
            fs::last_write_time(original, fs::file_time_type::clock::now() - std::chrono::hours(1));
            fs::create_directories(recoveryFolder());
            writeFile(fs::path(recoveryFolder()) / "f-lost.cquor", "{}");
            writeFile(fs::path(recoveryFolder()) / "f-lost.json",
                      "{\"original\": \"" + original.string() + "\", \"name\": \"Lost\", \"place\": \"" +
                          (home / "Lost (Recovered).cquor").string() + "\", \"pid\": 0, \"time\": 0}\n");
            dravkit::ui::platform::setAlertPresenter([](const cq::platform::AlertRequest&) { return 0; });
        }
        ASSERT_TRUE(launch()) << c.name;
        runLater();
        EXPECT_EQ(welcomes, c.welcomes) << c.name;
        EXPECT_EQ(samplesOpened, c.samples) << c.name;
        EXPECT_EQ(updaterStarts, c.updaterStarts) << c.name;
        if (c.samples) {
            EXPECT_TRUE(logged("the first launch: the sample project opened (cq_sample_opened)"));
            settings().sampleOpened = false;
            readSettings();
            EXPECT_TRUE(settings().sampleOpened) << c.name;  // kept in settings.json
        }
        if (!c.file.empty()) {
            ASSERT_FALSE(settings().recent.empty());
            EXPECT_EQ(settings().recent.front(), (fs::path(std::getenv("HOME")) / c.file).string());
        }
        if (c.recoveryCopy) {
            EXPECT_EQ(documentWindows().size(), 2u) << c.name;  // the recovered project's
            ASSERT_FALSE(settings().recent.empty());
            EXPECT_EQ(settings().recent.front(), (home / "Lost (Recovered).cquor").string());
        }
        TearDown();
    }
    fs::current_path(cwd);
}

// The first launch through the real Open Sample Project, with nothing to show
// a dialog on: the alert of a missing sample is answered unseen, so no run
// without a display waits on it; an installed sample is copied and opened.
TEST_F(Launch, TheFirstLaunchWithoutADisplayNeverWaits) {
    hostWindows() = savedHostWindows;
    const fs::path videos = home / "Videos";
    const fs::path userDirs = fs::path(std::getenv("HOME")) / ".config" / "user-dirs.dirs";
    fs::create_directories(userDirs.parent_path());
    writeFile(userDirs, "XDG_VIDEOS_DIR=\"" + videos.string() + "\"\n");
    g_reload_user_special_dirs_cache();
    fs::create_directories(home / "bin");
    setSampleSearchFolder((home / "bin").string());
    const std::uint64_t before = dravkit::logCount();
    quor::QuorOptions options;
    options.hideWindow = true;
    setLaunchOptions(options);
    ASSERT_TRUE(launch());
    runLater();
    std::vector<std::string> alerts;
    for (const dravkit::LogEntry& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - before)))
        if (e.tag == "alert") alerts.push_back(e.text);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].rfind("The sample project is not installed ", 0), 0u) << alerts[0];
    EXPECT_EQ(alerts[1], "answered -1");  // closed unseen
    EXPECT_TRUE(logged("the first launch: the sample project opened (cq_sample_opened)"));
    settings().sampleOpened = false;
    readSettings();
    EXPECT_TRUE(settings().sampleOpened);
    EXPECT_TRUE(welcomes.empty());
    TearDown();

    // Installed: the first launch opens the copy in Videos.
    SetUp();
    hostWindows() = savedHostWindows;
    const fs::path sample = home / "resources" / "Sample";
    fs::create_directories(sample);
    writeFile(sample / "Rediviro RE Vivodi.cquor", "{}");
    writeFile(sample / "clip.mp4", "movie bytes");
    setLaunchOptions(options);
    ASSERT_TRUE(launch());
    runLater();
    const fs::path copy = videos / "Rediviro RE Vivodi" / "Rediviro RE Vivodi.cquor";
    EXPECT_TRUE(fs::exists(copy));
    ASSERT_FALSE(settings().recent.empty());
    EXPECT_EQ(settings().recent.front(), copy.string());
    EXPECT_TRUE(welcomes.empty());
    setSampleSearchFolder("");
    fs::remove(userDirs);
    g_reload_user_special_dirs_cache();
}

TEST_F(Launch, UpdateCheckAtLaunchFollowsNoSplash) {
    const std::pair<const char*, bool> cases[] = {
        {nullptr, true}, {"", true}, {"0", true}, {"1", false}, {"yes", false},
    };
    for (const auto& [value, allowed] : cases) EXPECT_EQ(updateCheckAllowed(value), allowed) << (value ? value : "unset");

    int cleaned = 0;
    std::vector<int> messages;
    serviceSlots().cleanUpdateLeftovers = [&] { ++cleaned; };
    serviceSlots().updaterMessage = [&](void*, int type, std::intptr_t) { messages.push_back(type); };
    scheduleUpdateCheck(nullptr);  // no window: cleaned, no check
    runLater();
    EXPECT_EQ(cleaned, 1);
    EXPECT_TRUE(messages.empty());
    int handle = 0;
    scheduleUpdateCheck(&handle);
    EXPECT_TRUE(messages.empty());  // it reaches the updater from the loop
    runLater();
    EXPECT_EQ(cleaned, 2);
    EXPECT_EQ(messages, std::vector<int>{0});
}

TEST_F(Launch, InstallAndRelaunchWaitsForEverySaveQuestion) {
    ASSERT_NE(openWindow("", true), nullptr);
    ASSERT_NE(openWindow("", true), nullptr);
    behaviour.mayClose = false;
    EXPECT_FALSE(mayQuitForUpdate());
    EXPECT_TRUE(logged("Install and Relaunch: postponed (Cancel in a window's save question)"));
    EXPECT_EQ(documentWindows().size(), 2u);
    behaviour.mayClose = true;
    EXPECT_TRUE(mayQuitForUpdate());
    quitForUpdate();
    EXPECT_TRUE(logged("Install and Relaunch: the app quits so the update helper can replace it"));
    EXPECT_TRUE(documentWindows().empty());
}

// Each callback of the Settings window, the Welcome panel and the updater:
// what it does, and whether it rewrites settings.json.
TEST_F(Launch, PanelAndUpdaterCallbacks) {
    ASSERT_NE(openWindow("", true), nullptr);
    std::map<std::string, std::string> keyring;
    setMusicKeyStore({[&](const std::string& s, const std::string& k) {
                          if (k.empty()) keyring.erase(s);
                          else keyring[s] = k;
                          return std::string();
                      },
                      [&](const std::string& s, std::string& k, std::string&) {
                          k = keyring.count(s) ? keyring[s] : "";
                          return true;
                      }});
    std::vector<std::string> slotCalls;
    serviceSlots().applyMcpSetting = [&](bool on) { slotCalls.push_back(on ? "mcp on" : "mcp off"); };
    serviceSlots().mcpDescription = [] { return std::string("MCP on a socket"); };
    serviceSlots().setSendDiagnosticLogs = [&](bool on) { slotCalls.push_back(on ? "logs on" : "logs off"); };
    serviceSlots().newProjectOfSize = [&](int w, int h, const std::string& preset) {
        slotCalls.push_back(std::to_string(w) + "x" + std::to_string(h) + " " + preset);
    };
    const fs::path kept = home / "kept.cquor";
    writeFile(kept, "{}");
    dravkit::ui::platform::setPanelPresenters(
        {[&](const dravkit::ui::platform::OpenRequest&) { return std::vector<std::string>{kept.string()}; }, {}});

    const SettingsCallbacks s = settingsCallbacks();
    const WelcomeCallbacks w = welcomeCallbacks();
    const UpdaterHooks u = updaterHooks();
    auto windows = [] { return documentWindows().size(); };
    struct Row {
        const char* name;
        std::function<bool()> run;  // does what the row says
        bool writes;
    };
    const Row rows[] = {
        // Settings
        {"graphics engine", [&] { settings().graphicsEngine = "warp"; return s.graphicsEngine() == "warp"; }, false},
        {"set graphics engine", [&] { s.setGraphicsEngine("d3d11"); return settings().graphicsEngine == "d3d11"; }, true},
        {"same graphics engine", [&] { s.setGraphicsEngine("d3d11"); return true; }, false},
        {"memory budget", [&] { settings().memoryBudgetMb = 4096; return s.memoryBudgetMb() == 4096; }, false},
        {"set memory budget", [&] { s.setMemoryBudgetMb(3000); return settings().memoryBudgetMb == 3000; }, true},
        {"beat grid", [&] { return s.autoBeatGrid() == settings().autoBeatGrid; }, false},
        {"set beat grid", [&] {
             documentWindows()[0]->dirty = false;
             s.setAutoBeatGrid(false);
             return !settings().autoBeatGrid && documentWindows()[0]->dirty;
         }, true},
        {"default template", [&] { settings().defaultTemplate = "A"; return s.defaultTemplate() == "A"; }, false},
        {"set default template", [&] { s.setDefaultTemplate("Vlog"); return settings().defaultTemplate == "Vlog"; }, true},
        {"set music key", [&] { s.setMusicKey("tunes", "k1"); return keyring["tunes"] == "k1"; }, true},
        {"music key", [&] { return s.musicKey("tunes") == "k1" && s.musicKey("other").empty(); }, false},
        {"delete music key", [&] { s.setMusicKey("tunes", ""); return keyring.count("tunes") == 0; }, true},
        {"graphics device", [&] { return s.graphicsDevice() == cq::gpu::describeDevice(); }, false},
        {"mcp server", [&] { return s.mcpServer() == settings().mcpServer; }, false},
        {"set mcp server", [&] {
             s.setMcpServer(false);
             return !settings().mcpServer && slotCalls.back() == "mcp off";
         }, true},
        {"mcp description", [&] { return s.mcpDescription() == "MCP on a socket"; }, false},
        {"language", [&] { settings().uiLanguage = "fr"; return s.uiLanguage() == "fr"; }, false},
        {"set language", [&] { s.setUiLanguage("de"); return settings().uiLanguage == "de"; }, true},
        {"update check not asked yet", [&] { settings().updateAutoCheck = -1; return s.updateAutoCheck(); }, false},
        {"update check off", [&] { settings().updateAutoCheck = 0; return !s.updateAutoCheck(); }, false},
        {"set update check, even when unchanged", [&] {
             settings().updateAutoCheck = 1;
             s.setUpdateAutoCheck(true);
             return settings().updateAutoCheck == 1;
         }, true},
        {"diagnostic logs", [&] { return s.sendDiagnosticLogs() == settings().sendDiagnosticLogs; }, false},
        {"set diagnostic logs", [&] {
             s.setSendDiagnosticLogs(false);
             return !settings().sendDiagnosticLogs && slotCalls.back() == "logs off";
         }, true},
        // Welcome
        {"new project", [&] { const auto n = windows(); w.newProject(); return windows() == n + 1; }, false},
        {"open", [&] { w.open(); return settings().recent.front() == kept.string(); }, true},
        {"open a path", [&] {
             const auto n = windows();
             w.openPath((home / "other.cquor").string());
             return windows() == n + 1 && settings().recent.front() == (home / "other.cquor").string();
         }, true},
        {"open the sample", [&] { w.openSample(); return samplesOpened == 1; }, false},
        {"new project of a size", [&] { w.newProjectOfSize(1080, 1920, "Vertical"); return slotCalls.back() == "1080x1920 Vertical"; }, false},
        {"new from template", [&] { const auto n = windows(); w.newFromTemplate("T"); return windows() == n + 1; }, false},
        {"import timeline", [&] {
             restartLog();
             w.importTimeline();
             return appLines().size() == 1 && appLines()[0].rfind("app:importTimeline: ", 0) == 0;
         }, false},
        {"open a Cadrell project", [&] {
             restartLog();
             w.openCadrell();
             return appLines().size() == 1 && appLines()[0].rfind("app:openCadrell: ", 0) == 0;
         }, false},
        {"recent that exist", [&] {
             settings().recent = {(home / "gone.cquor").string(), kept.string(), home.string()};
             return w.recentPaths() == std::vector<std::string>{kept.string(), home.string()} &&
                    settings().recent.size() == 3;
         }, false},
        {"templates", [&] { return w.templateNames() == sequenceTemplateNames(); }, false},
        {"installed sample", [&] { return w.installedSample() == installedSampleProject(); }, false},
        {"copied sample", [&] { return w.copiedSample() == copiedSampleProject(); }, false},
        // Updater
        {"may quit", [&] { return u.mayQuit(); }, false},
        {"project path without an app", [&] { return u.currentProjectPath().empty(); }, false},
        {"launched before", [&] { settings().updateLaunchedBefore = true; return u.launchedBefore(); }, false},
        {"set launched before", [&] { u.setLaunchedBefore(false); return !settings().updateLaunchedBefore; }, true},
        {"auto check", [&] { settings().updateAutoCheck = 1; return u.autoCheck() == 1; }, false},
        {"set auto check", [&] { u.setAutoCheck(0); return settings().updateAutoCheck == 0; }, true},
        {"last check", [&] { settings().updateLastCheck = 77; return u.lastCheck() == 77; }, false},
        {"set last check", [&] { u.setLastCheck(1800000000); return settings().updateLastCheck == 1800000000; }, true},
        {"quit", [&] { u.quit(); return documentWindows().empty(); }, false},
    };
    for (const Row& row : rows) {
        fs::remove(settingsPath());
        EXPECT_TRUE(row.run()) << row.name;
        EXPECT_EQ(fs::exists(settingsPath()), row.writes) << row.name;
    }
}

}  // namespace
