#pragma once
// Copy Settings and Paste Settings without the window: which clips take
// part, the settings of a clip, and laying settings onto clips.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dravkit/sequence/records.h"
#include "quor/inspector/clip_settings.h"

namespace quor {

// What a paste acts on.
struct PasteTargets {
    std::vector<std::string> pictures;  // target clips that show a picture
    std::vector<std::string> sounds;    // clips the Sound group sets, then the Keep pairs ones
    std::size_t paired = 0;             // how many of sounds Keep pairs added
    std::vector<std::string> sources;   // normalised movie paths of the pictures, each once
    std::vector<std::string> sourceNames;
    int locked = 0;                     // selected clips left out on locked tracks
};

// What the copy and the paste ask of the window about a clip's media.
struct ClipMedia {
    std::function<std::string(const dravkit::sequence::Item&)> path;
    std::function<bool(const std::string& path)> isVideo;
};

// The selected items that are plain clips on a track, in the selection's order.
std::vector<const dravkit::sequence::Item*> selectedClips(const dravkit::sequence::Sequence& sequence,
                                                          const std::set<std::string>& selection);
bool carriesSound(const dravkit::sequence::Item& item, const ClipMedia& media);
// The first other clip with the same link whose picture flag is `picture`.
const dravkit::sequence::Item* linkedPartner(const dravkit::sequence::Sequence& sequence,
                                             const dravkit::sequence::Item& item, bool picture);
PasteTargets pasteTargets(const dravkit::sequence::Sequence& sequence, const std::set<std::string>& selection,
                          bool keepPairs, const ClipMedia& media, bool withSources);
std::string describePasteTargets(const PasteTargets& targets);

// The canonical path (of its existing part, the rest appended); the path
// itself when the file system reports an error.
std::string normalisedPath(const std::string& path);
std::string joinOrNone(const std::vector<std::string>& texts);
// The stabilization settings of the source at that normalised path; null
// for none or for settings switched off.
dravkit::sequence::Json sourceStabilization(const dravkit::sequence::Sequence& sequence,
                                            const std::string& projectFolder, const std::string& path);

// The settings Copy Settings takes from the selection; false when no clip
// is selected. The ids name the clips the settings came from.
struct CopiedFrom {
    ClipSettings settings;
    std::string namedId, pictureId, soundId;
};
bool copyClipSettings(const dravkit::sequence::Sequence& sequence, const std::set<std::string>& selection,
                      const ClipMedia& media, const std::string& projectFolder, CopiedFrom& out);

// Lays the chosen groups onto the targets; true when anything changed.
// Values are clamped to what the inspector allows and to each clip.
bool applyClipSettings(const PasteTargets& targets, bool anyPicture, const std::array<bool, 5>& chosen,
                       const ClipSettings& settings, double fps, const std::string& projectFolder,
                       dravkit::sequence::Sequence& sequence);

// The Paste Settings panel between frames; its open state is the window's
// pasteSettingsOpen switch.
struct PasteSettingsPanel {
    std::array<bool, 5> ticks{};
    ClipSettings settings;  // read when it opened; its groups say which rows can be ticked
    std::string origin;
};

}  // namespace quor
