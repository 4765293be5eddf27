#include "dravkit/ui/platform/file_panels.h"

#include <algorithm>
#include <cctype>

#include "dravkit/keynames.h"
#include "dravkit/translation.h"

namespace dravkit::ui::platform {
namespace {

PanelPresenters& presenters() {
    static PanelPresenters installed;
    return installed;
}

const char* const kMovies[] = {"mov", "mp4", "m4v", "avi", "mkv", "mxf", "mts", "m2ts", "webm", "3gp", "wmv", "mpg", "mpeg", "dv"};
const char* const kImages[] = {"jpg", "jpeg", "png", "heic", "heif", "tif", "tiff", "bmp", "gif", "webp"};
const char* const kAudio[] = {"wav", "aif", "aiff", "aifc", "mp3", "m4a", "aac", "flac", "caf", "ogg", "opus", "wma"};

template <class List>
std::string patternOf(const List& extensions) {
    std::string pattern;
    for (const auto& e : extensions) {
        if (std::string(e).empty()) continue;
        if (!pattern.empty()) pattern += ';';
        pattern += "*.";
        pattern += e;
    }
    return pattern;
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool listedExtension(const std::string& extension, const std::vector<std::string>& extensions) {
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::string& e) { return !e.empty() && lower(e) == extension; });
}

std::optional<std::string> first(const std::vector<std::string>& paths) {
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

std::optional<std::string> oneFile(const std::string& folder, const std::string& title, const FileTypes& types) {
    return first(openPanel(folder, title, types, false, false, false, "", ""));
}

}  // namespace

FileTypes fileTypeGroups(bool movies, bool images, bool audio) {
    const std::string moviePattern = patternOf(kMovies);
    const std::string imagePattern = patternOf(kImages);
    const std::string audioPattern = patternOf(kAudio);
    std::string media;
    for (const auto& [chosen, pattern] : {std::pair{movies, &moviePattern}, std::pair{images, &imagePattern},
                                          std::pair{audio, &audioPattern}}) {
        if (!chosen) continue;
        if (!media.empty()) media += ';';
        media += *pattern;
    }
    FileTypes types;
    auto add = [&](const char* name, const std::string& pattern) {
        types.names.push_back(dravkit::translate(name));
        types.patterns.push_back(pattern);
    };
    add("Media", media);
    if (movies) add("Movies", moviePattern);
    if (images) add("Images", imagePattern);
    if (audio) add("Audio", audioPattern);
    add("All files", "*.*");
    return types;
}

FileTypes fileTypesForExtensions(const std::vector<std::string>& extensions) {
    FileTypes types;
    const std::string pattern = patternOf(extensions);
    if (pattern.empty()) return types;
    std::string name;
    for (const std::string& e : extensions) {
        if (e.empty()) continue;
        if (!name.empty()) name += ", ";
        name += e;
    }
    types.names.push_back(dravkit::translate(name));
    types.patterns.push_back(pattern);
    return types;
}

bool matchesFileType(const std::string& name, const std::string& pattern) {
    const std::string lowered = lower(name);
    std::size_t start = 0;
    while (start <= pattern.size()) {
        std::size_t end = pattern.find(';', start);
        if (end == std::string::npos) end = pattern.size();
        const std::string glob = lower(pattern.substr(start, end - start));
        start = end + 1;
        if (glob == "*.*" || glob == "*") return true;
        if (glob.empty()) continue;
        if (glob[0] != '*') {
            if (glob == lowered) return true;
        } else if (const std::string tail = glob.substr(1);
                   lowered.size() > tail.size() && lowered.compare(lowered.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> openPanel(const OpenRequest& request) {
    const auto& show = presenters().open;
    if (!show) return {};
    OpenRequest shown = request;
    if (shown.folders) shown.types = {};
    return show(shown);
}

std::vector<std::string> openPanel(const std::string& folder, const std::string& title, const FileTypes& types,
                                   bool many, bool folders, bool offerFolders, const std::string& okLabel,
                                   const std::string& message) {
    return openPanel(OpenRequest{folder, title, types, many, folders, offerFolders, okLabel, message});
}

std::optional<std::string> chooseFolder(const std::string& folder, const std::string& title) {
    return first(openPanel(folder, title, {}, false, true, false, "Choose", ""));
}

std::optional<std::string> chooseFile(const std::string& folder, const std::string& title,
                                      const std::vector<std::string>& extensions) {
    return oneFile(folder, title, fileTypesForExtensions(extensions));
}

std::optional<std::string> chooseAudioFile(const std::string& folder, const std::string& title) {
    return oneFile(folder, title, fileTypeGroups(false, false, true));
}

std::optional<std::string> chooseMovieOrImage(const std::string& folder, const std::string& title) {
    return oneFile(folder, title, fileTypeGroups(true, true, false));
}

std::vector<std::string> chooseMediaToImport(const std::string& folder, const std::string& title) {
    return openPanel(folder, title, fileTypeGroups(true, true, true), true, false, true, "Import", "");
}

std::vector<std::string> chooseForRelink(const std::string& folder, const std::string& title,
                                         const std::string& message, const std::string& okLabel) {
    FileTypes all;
    all.names.push_back(dravkit::translate("All files"));
    all.patterns.push_back("*.*");
    return openPanel(folder, title, all, true, false, true, okLabel, dravkit::windowsKeyNames(message));
}

int chooseAvailable(const std::vector<PanelChoice>& entries, int preferred) {
    if (preferred >= 0 && preferred < int(entries.size()) && entries[std::size_t(preferred)].available)
        return preferred;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].available) return int(i);
    return -1;
}

std::string choiceReason(const PanelChoice& choice) {
    if (choice.detail.empty()) return "not on this computer";
    const std::string head = choice.name + ": ";
    if (!choice.name.empty() && choice.detail.rfind(head, 0) == 0) return choice.detail.substr(head.size());
    return choice.detail;
}

std::string choiceLabel(const PanelChoice& choice) {
    if (choice.available)
        return choice.detail.empty() ? choice.name : choice.name + " (" + dravkit::translate(choice.detail) + ")";
    return choice.name + " \xE2\x80\x94 " + dravkit::translate(choiceReason(choice));
}

std::string choiceRefusal(const PanelChoice& choice) {
    if (choice.available) return {};
    return choice.name + ": " + choiceReason(choice);
}

std::string pathExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string element = slash == std::string::npos ? path : path.substr(slash + 1);
    if (element == "." || element == "..") return {};
    const std::size_t dot = element.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    return lower(element.substr(dot));
}

std::string fixSaveExtension(const std::string& path, const std::string& chosen,
                             const std::vector<std::string>& extensions) {
    if (chosen.empty()) return path;
    const std::string extension = pathExtension(path);
    if (extension == "." + lower(chosen)) return path;
    if (!extension.empty() && listedExtension(extension.substr(1), extensions))
        return path.substr(0, path.size() - extension.size()) + "." + chosen;
    return path + "." + chosen;
}

std::string withDefaultExtension(const std::string& path, const std::string& defaultExtension,
                                 const std::vector<std::string>& extensions) {
    if (defaultExtension.empty()) return path;
    const std::string extension = pathExtension(path);
    if (!extension.empty() &&
        (extension.substr(1) == lower(defaultExtension) || listedExtension(extension.substr(1), extensions)))
        return path;
    return path + "." + defaultExtension;
}

std::optional<std::string> savePanel(const SaveRequest& request, SaveOptions* options) {
    const auto& show = presenters().save;
    if (!show) return std::nullopt;
    std::optional<std::string> path = show(request, options);
    if (path && path->empty()) return std::nullopt;
    return path;
}

std::optional<std::string> chooseSaveFile(const std::string& folder, const std::string& name,
                                          const std::string& title, const std::string& extension) {
    return savePanel({folder, name, title, {extension}}, nullptr);
}

std::optional<std::string> saveWithExtensions(const std::string& folder, const std::string& name,
                                              const std::string& title, const std::vector<std::string>& extensions) {
    return savePanel({folder, name, title, extensions}, nullptr);
}

std::optional<std::string> saveWithOption(const std::string& folder, const std::string& name,
                                          const std::string& title, const std::string& extension,
                                          const std::string& optionLabel, bool* option) {
    SaveOptions options;
    options.option1Label = optionLabel;
    options.option1 = option;
    return savePanel({folder, name, title, {extension}}, &options);
}

std::optional<std::string> saveWithFormat(const std::string& folder, const std::string& name,
                                          const std::string& title, const std::vector<PanelChoice>& entries,
                                          int* index) {
    const std::vector<PanelChoice> copy = entries;
    SaveOptions options;
    options.formatChoices = &copy;
    options.formatIndex = index;
    options.formatLabel = "Format:";
    return savePanel({folder, name, title, {}}, &options);
}

std::optional<std::string> exportMoviePanel(const std::string& folder, const std::string& name,
                                            const std::string& title, ExportPanelModel& model) {
    SaveOptions options;
    options.exportChoices = &model.exports;
    options.exportIndex = &model.exportIndex;
    options.audio = &model.audio;
    options.formatChoices = &model.codecs;
    options.formatIndex = &model.codecIndex;
    options.formatLabel = "Codec:";
    options.option1Label = model.option1Label;
    options.option1 = &model.option1;
    options.warning = model.warning;
    options.option2Label = model.option2Label;
    options.option2 = &model.option2;
    return savePanel({folder, name, title, {}}, &options);
}

bool exportPanelPicture(const ExportPanelModel& model, std::string& text) {
    text = "not on Linux: Export Movie's panel is the system's save dialog, which draws no picture of its options "
           "without opening (its codecs: ";
    for (std::size_t i = 0; i < model.codecs.size(); ++i) {
        if (i > 0) text += ", ";
        text += model.codecs[i].name;
        if (int(i) == model.codecIndex) text += " (chosen)";
    }
    text += ")";
    return false;
}

void setPanelPresenters(PanelPresenters installed) { presenters() = std::move(installed); }

}  // namespace dravkit::ui::platform
