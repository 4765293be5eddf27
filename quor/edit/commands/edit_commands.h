#pragma once
// The records of the application's edit commands and the services that
// later subsystems lend them. An empty service slot means the subsystem is
// not there: the commands then act as if it had nothing to offer (media of
// unknown length, no cut results, nothing to explode) and say so where their
// answers name it.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dravkit::sequence {
struct Item;
struct Sequence;
struct Track;
}  // namespace dravkit::sequence

namespace quor {

// The Change Duration panel's state.
struct DurationDialogState {
    bool isOpen = false;
    std::vector<std::string> clipIds;
    std::string typedText;
    std::int64_t baseFrames = 0;
};

// What Attach Audio and Detach Audio would act on.
struct AudioTargetsRecord {
    std::vector<std::string> movieClips;
    std::vector<std::string> linkedPictures;
    std::vector<std::pair<std::string, std::string>> soundPairs;  // picture, sound
    std::int64_t lockedCount = 0;
    std::string firstReason;
};

// Whose "sound" switch Mute changes.
struct SoundTargets {
    std::vector<std::string> ids;
    bool anySoundOn = false;
    std::size_t lockedCount = 0;
};

// A source an Auto Cadrell item may take its song from.
struct CutToTarget {
    std::string label;
    std::string reference;
    bool usable = false;
    bool current = false;
    bool separatorBefore = false;
};

struct MenuEntry {
    std::string label;
    std::string command;
    bool enabled = true;
    bool checked = false;
    bool separatorBefore = false;
    std::string further;
};

enum class MediaKind { unknown, video, audio, image };

// A Motion Graphics reader's answer.
struct AnimationRead {
    bool ok = false;
    std::string text;         // the composition text to keep
    std::string description;  // or the error text
};

struct EditServices {
    // Seconds of what an item plays; -1 when not known.
    std::function<double(const dravkit::sequence::Item&)> mediaSeconds;
    // A file's kind by its name.
    std::function<MediaKind(const std::string& path)> mediaKind;

    // Auto Cadrell items: one control key as an edit of the plan.
    std::function<std::string(const std::string& id, const std::string& key, const std::string& value,
                              const std::string& via, bool join)>
        cadrellSet;
    // The song second at the item's first frame, when the item has a cut result.
    std::function<bool(const std::string& id, double& songSecondAtStart)> cadrellResult;
    // Its song and its pool are both ready.
    std::function<bool(const std::string& id)> cadrellReady;
    // The timeline's explode of an Auto Cadrell item; false when it could not.
    std::function<bool(const std::string& id)> explode;

    // Motion Graphics.
    std::function<AnimationRead(const std::string& absolutePath)> readAnimationFile;
    std::function<std::string(int width, int height, double fps, std::int64_t frames, const std::string& name)>
        newCompositionText;
    std::function<std::vector<std::string>(const dravkit::sequence::Item&)> featuresNotDrawn;
    std::function<void(const std::string& id, const std::string& via)> openMotionEditor;
    // Lengthens the animations of clips that grew; answers how many changed
    // and a description of them.
    std::function<int(dravkit::sequence::Sequence& after, const dravkit::sequence::Sequence& before,
                      std::string& description)>
        stretchAnimations;

    // Other clips that --add-clip reaches. An effect region over the
    // selection on a track, or over one item (either id may be empty).
    std::function<std::string(const std::string& trackId, const std::string& itemId, const std::string& via)>
        addEffectRegion;
    std::function<std::string(const std::string& text, const std::string& via)> addTemplateSpec;

    // The viewer's destination track; empty when none.
    std::function<std::string()> destinationTrack;

    // The view state kept with a timeline, and the picture format of the
    // open one (changed inside the last step).
    std::function<void()> storeViewState;
    std::function<void(const std::string& why)> restoreViewState;
    std::function<void(int width, int height, const std::string& why)> setSequenceFormat;

    // The library panel: selects the file's tile; the message says how it went.
    std::function<bool(const std::string& path, std::string& message)> selectInLibrary;
};

// Texts shared by the commands.
std::string joinList(const std::vector<std::string>& texts);
std::vector<std::string> linkedItemIds(const dravkit::sequence::Sequence& sequence, const std::string& id);
std::string itemSummary(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::Track& track,
                        const dravkit::sequence::Item& item);
std::string keyframeSummary(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::Item& item);
std::string segmentSummary(const dravkit::sequence::Item& item);
std::vector<CutToTarget> cadrellCutToTargets(const dravkit::sequence::Sequence& sequence,
                                             const dravkit::sequence::Item& item);

// Where a new clip over [start, end) goes.
struct NewClipPlace {
    std::string trackId;  // empty: a new track at `index`
    std::size_t index = 0;
    std::string note;
};
NewClipPlace trackForNewClip(const dravkit::sequence::Sequence& sequence, const std::string& destination,
                             std::int64_t start, std::int64_t end);

}  // namespace quor
