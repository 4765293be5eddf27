#pragma once
// The shell's window and application commands ("app:" names of the menus)
// and the app-level commands the portable layers send through the host
// hook ("open:", "close", "duplicate" ...).

#include <functional>
#include <string>

namespace cq::app {

class DocWindow;

// Windows the shell opens for the app, filled by the subsystems that make
// them; an empty one means this build has no such window.
struct HostWindows {
    std::function<void(const std::string& page)> showSettings;
    std::function<void(const std::string& reason)> showWelcome;
    std::function<void()> showAbout;
    std::function<bool()> copySampleProject;
    std::function<bool(DocWindow& window, const std::string& action, const std::string& label, std::string& state)>
        videoWindow;
};
HostWindows& hostWindows();

// The body of the app-level command hook; true when the command was taken.
bool hostCommand(const std::string& command);

// Answers that commands leave for their caller, by name (UI thread).
void postAnswer(const std::string& name, const std::string& text);
// The answer stored under `name`, removed; empty when none.
std::string takeAnswer(const std::string& name);

// Opens a project: in the current window when that one is empty, else in a
// new window; focuses it. Nothing for an empty path.
void openDocument(const std::string& path);

}  // namespace cq::app
