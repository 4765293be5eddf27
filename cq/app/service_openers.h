#pragma once
// The launch's greeting and the services the shell core opens over its
// windows: the Settings and Welcome panels with what they may read and
// change, the updater with its hooks and its check at launch, and the quit
// for an update (Install and Relaunch). UI thread.

#include <string>
#include <vector>

namespace cq::app {

class DocWindow;
struct SettingsCallbacks;
struct WelcomeCallbacks;
struct UpdaterHooks;

// The recent list's paths that name an existing file or folder now.
std::vector<std::string> existingRecent();

// The callbacks the panels and the updater are given.
SettingsCallbacks settingsCallbacks();
WelcomeCallbacks welcomeCallbacks();
UpdaterHooks updaterHooks();

// Opens the Settings window on `page` ("music", or empty for the default).
void showSettings(const std::string& page);
// Opens the Welcome panel; nothing in an automation run or without a shell.
void showWelcome(const std::string& reason);

// Interactive runs: the updater's hooks, its leftovers cleaned and its
// check at launch scheduled for the window.
void startUpdater(DocWindow& window);
// Whether "CQ_NO_SPLASH" (null when unset) lets the run check for updates.
bool updateCheckAllowed(const char* noSplash);
// Cleans the updater's leftovers; with a window handle and unless
// "CQ_NO_SPLASH" says otherwise, queues the updater's check at launch.
void scheduleUpdateCheck(void* nativeWindow);

// Asks every window's save question; false (logged) at the first Cancel.
bool mayQuitForUpdate();
// Writes each project's poster and closes every window.
void quitForUpdate();

// The launch after the first window: the sample on the very first
// interactive launch, else the Welcome panel, unless a FILE, a template or
// a recovered project was opened.
void greetAtLaunch(bool fileOrTemplate, bool reopened);

}  // namespace cq::app
