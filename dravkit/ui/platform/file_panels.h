#pragma once
// File panels of the desktop: asking for files and folders to open and for
// a place to save, modally on the UI thread. The platform layer installs
// what shows them; without it (headless runs) every panel answers as
// cancelled. Every string is UTF-8; titles, OK labels and messages are
// English and translated by the panel.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravkit::ui::platform {

// A panel's type menu: entry i is names[i] with patterns[i] ("*.mov;*.mp4"),
// the first entry being type 1. Empty: no filter at all.
struct FileTypes {
    std::vector<std::string> names;
    std::vector<std::string> patterns;
    bool empty() const { return names.empty(); }
};

// "Media" (the chosen groups' patterns joined), then Movies, Images, Audio
// for each chosen group, then "All files" with "*.*".
FileTypes fileTypeGroups(bool movies, bool images, bool audio);
// One entry named "srt, vtt" with "*.srt;*.vtt"; empty when no extension is
// non-empty.
FileTypes fileTypesForExtensions(const std::vector<std::string>& extensions);

// Whether a file name matches a type's pattern, ignoring case; "*.*"
// matches every name.
bool matchesFileType(const std::string& name, const std::string& pattern);

struct OpenRequest {
    std::string folder;  // used only when it names an existing folder
    std::string title;
    FileTypes types;     // ignored when choosing folders
    bool many = false;
    bool folders = false;       // choose folders instead of files
    bool offerFolders = false;  // a "Choose Folder…" button on a file panel
    std::string okLabel;
    std::string message;
};

// Paths chosen; empty when cancelled or no panel can be shown.
std::vector<std::string> openPanel(const OpenRequest& request);
std::vector<std::string> openPanel(const std::string& folder, const std::string& title, const FileTypes& types,
                                   bool many, bool folders, bool offerFolders, const std::string& okLabel,
                                   const std::string& message);

std::optional<std::string> chooseFolder(const std::string& folder, const std::string& title);
std::optional<std::string> chooseFile(const std::string& folder, const std::string& title,
                                      const std::vector<std::string>& extensions);
std::optional<std::string> chooseAudioFile(const std::string& folder, const std::string& title);
std::optional<std::string> chooseMovieOrImage(const std::string& folder, const std::string& title);
std::vector<std::string> chooseMediaToImport(const std::string& folder, const std::string& title);
std::vector<std::string> chooseForRelink(const std::string& folder, const std::string& title,
                                         const std::string& message, const std::string& okLabel);

// One entry of a save panel's menus.
struct PanelChoice {
    std::string name;       // shown as it is
    std::string detail;     // a note when available, else why not ("Name: …" allowed)
    std::string extension;  // without the dot
    bool available = true;
    bool soundOnly = false;
};

// The save panel's own controls; every part is optional. The index pointers
// carry the preferred entry in and the chosen one out; nothing is written
// back unless the user saves.
struct SaveOptions {
    const std::vector<PanelChoice>* exportChoices = nullptr;
    int* exportIndex = nullptr;
    const std::vector<PanelChoice>* formatChoices = nullptr;
    int* formatIndex = nullptr;
    std::string formatLabel;
    bool* audio = nullptr;
    std::string option1Label;
    bool* option1 = nullptr;
    std::string option2Label;
    bool* option2 = nullptr;
    std::string warning;
};

// The Export Movie panel's model, filled by the export command before the
// panel and read after it.
struct ExportPanelModel {
    std::vector<PanelChoice> exports;
    int exportIndex = 0;
    bool audio = true;
    std::vector<PanelChoice> codecs;
    int codecIndex = 0;
    std::string option1Label;
    bool option1 = false;
    std::string warning;
    std::string option2Label;
    bool option2 = false;
};

struct SaveRequest {
    std::string folder;
    std::string name;  // proposed file name, shown as it is
    std::string title;
    std::vector<std::string> extensions;  // used without a format menu
};

// The chosen path, its extension fixed to the chosen type; none when
// cancelled or no panel can be shown.
std::optional<std::string> savePanel(const SaveRequest& request, SaveOptions* options);

std::optional<std::string> chooseSaveFile(const std::string& folder, const std::string& name,
                                          const std::string& title, const std::string& extension);
std::optional<std::string> saveWithExtensions(const std::string& folder, const std::string& name,
                                              const std::string& title, const std::vector<std::string>& extensions);
std::optional<std::string> saveWithOption(const std::string& folder, const std::string& name,
                                          const std::string& title, const std::string& extension,
                                          const std::string& optionLabel, bool* option);
std::optional<std::string> saveWithFormat(const std::string& folder, const std::string& name,
                                          const std::string& title, const std::vector<PanelChoice>& entries,
                                          int* index);
std::optional<std::string> exportMoviePanel(const std::string& folder, const std::string& name,
                                            const std::string& title, ExportPanelModel& model);
// Always false: the system's panel draws no picture of its options.
bool exportPanelPicture(const ExportPanelModel& model, std::string& text);

// The preferred index when it is available, else the first available entry,
// else -1.
int chooseAvailable(const std::vector<PanelChoice>& entries, int preferred);
// The detail without a leading "name: ", or "not on this computer" when empty.
std::string choiceReason(const PanelChoice& choice);
// The entry as its menu shows it (translated detail).
std::string choiceLabel(const PanelChoice& choice);
// Why Save refuses the entry ("name: reason"); empty when available.
std::string choiceRefusal(const PanelChoice& choice);

// The lower-cased extension of the path's last element with its dot, or
// empty ("." and ".." and a leading dot give none).
std::string pathExtension(const std::string& path);
// With a format menu: the name's extension becomes the chosen one when it is
// one of the entries' (any case), else the chosen one is appended.
std::string fixSaveExtension(const std::string& path, const std::string& chosen,
                             const std::vector<std::string>& extensions);
// Without one: the default extension is appended unless the name already
// ends in one of the panel's extensions (any case).
std::string withDefaultExtension(const std::string& path, const std::string& defaultExtension,
                                 const std::vector<std::string>& extensions);

// What the platform layer installs to show panels.
struct PanelPresenters {
    std::function<std::vector<std::string>(const OpenRequest& request)> open;
    std::function<std::optional<std::string>(const SaveRequest& request, SaveOptions* options)> save;
};
void setPanelPresenters(PanelPresenters presenters);  // empty ones remove them

}  // namespace dravkit::ui::platform
