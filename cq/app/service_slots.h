#pragma once
// Where the shell core meets services built apart from it: the Settings,
// Welcome and About panels, the updater, the feedback client and the MCP
// server's description. Each slot is installed by its service; an empty
// slot does nothing (and answers empty), so the shell runs without them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cq::app {

class DocWindow;

// What the Settings window reads and changes, in the window's order.
struct SettingsCallbacks {
    std::function<std::string()> graphicsEngine;
    std::function<void(const std::string&)> setGraphicsEngine;
    std::function<std::int32_t()> memoryBudgetMb;
    std::function<void(std::int32_t)> setMemoryBudgetMb;
    std::function<bool()> autoBeatGrid;
    std::function<void(bool)> setAutoBeatGrid;
    std::function<std::string()> defaultTemplate;
    std::function<void(const std::string&)> setDefaultTemplate;
    std::function<std::string(const std::string& service)> musicKey;
    std::function<void(const std::string& service, const std::string& key)> setMusicKey;
    std::function<std::string()> graphicsDevice;
    std::function<bool()> mcpServer;
    std::function<void(bool)> setMcpServer;
    std::function<std::string()> mcpDescription;
    std::function<std::string()> uiLanguage;
    std::function<void(const std::string&)> setUiLanguage;
    std::function<bool()> updateAutoCheck;
    std::function<void(bool)> setUpdateAutoCheck;
    std::function<bool()> sendDiagnosticLogs;
    std::function<void(bool)> setSendDiagnosticLogs;
};

// What the Welcome panel can do, in the panel's order.
struct WelcomeCallbacks {
    std::function<void()> newProject;
    std::function<void()> open;
    std::function<void(const std::string& path)> openPath;
    std::function<void()> openSample;
    std::function<void(int width, int height, const std::string& preset)> newProjectOfSize;
    std::function<void(const std::string& templateName)> newFromTemplate;
    std::function<void()> importTimeline;
    std::function<void()> openCadrell;
    std::function<std::vector<std::string>()> recentPaths;
    std::function<std::vector<std::string>()> templateNames;
    std::function<std::string()> installedSample;
    std::function<std::string()> copiedSample;
};

// What the updater asks of the editor, in the updater's order.
struct UpdaterHooks {
    std::function<bool()> mayQuit;
    std::function<std::string()> currentProjectPath;
    std::function<void()> quit;
    std::function<bool()> launchedBefore;
    std::function<void(bool)> setLaunchedBefore;
    std::function<std::int32_t()> autoCheck;
    std::function<void(std::int32_t)> setAutoCheck;
    std::function<std::int64_t()> lastCheck;
    std::function<void(std::int64_t)> setLastCheck;
};

struct ServiceSlots {
    // Panels, owned by `owner` (a native window, null for none).
    std::function<void(void* owner, SettingsCallbacks callbacks, const std::string& page)> openSettings;
    std::function<void(void* owner, WelcomeCallbacks callbacks, const std::string& reason)> openWelcome;
    // `sendFeedback` is empty when the panel offers no Send Feedback.
    std::function<void(void* owner, const std::vector<std::string>& lines, std::function<void()> sendFeedback)>
        openAbout;

    // The updater. Its messages to the UI thread arrive as run-later
    // callbacks calling `updaterMessage` (type 0: the check at launch).
    std::function<void(UpdaterHooks hooks)> setUpdaterHooks;
    std::function<void()> cleanUpdateLeftovers;
    std::function<void(void* owner, int type, std::intptr_t data)> updaterMessage;
    std::function<std::string()> updateFeed;
    std::function<std::string()> updateWorkFolder;

    // The feedback client.
    std::function<std::string(DocWindow& window, const std::string& source)> openFeedbackChat;
    std::function<void(DocWindow& window, bool open, const std::vector<std::string>& attachments,
                       const std::string& message, const std::string& screenshot, bool automation)>
        feedbackFromCommandLine;
    std::function<void(bool)> setSendDiagnosticLogs;

    // The Welcome panel's new project of a picture size, in the window for a
    // new project.
    std::function<void(int width, int height, const std::string& preset)> newProjectOfSize;

    // The MCP server: applying its setting and its description for Settings.
    std::function<void(bool)> applyMcpSetting;
    std::function<std::string()> mcpDescription;
};

ServiceSlots& serviceSlots();

}  // namespace cq::app
