#pragma once
// Whose audio-effect chain an edit means (a clip, a track, a group or the
// master), its text form as scripts write it, where the chain lives in a
// timeline, and the state of the inspector's "add audio effect" menu.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dravkit/sequence/json.h"
#include "dravkit/sequence/records.h"

namespace quor {

class QuorApp;

struct AudioFxTarget {
    enum Kind : int { clip = 0, track = 1, master = 2, group = 3 };
    int kind = master;
    std::string id;     // the clip's item id, the track's or the group's id; empty for the master
    std::string label;  // for messages and menu titles
};

// "clip", "track", "master" or "group"; empty for another kind.
const char* audioFxKindWord(int kind);
// "master" for the master, else the target's id: the middle of the section's ids.
std::string audioFxTargetKey(const AudioFxTarget& target);

// The target of that kind and id with its label ("the master", a track's
// short label, a group's name, a clip's item id and name).
AudioFxTarget audioFxTargetFor(const QuorApp& app, int kind, const std::string& id);
// Parses "master", a track's id or short label, a group's id or name, or a
// clip's item id, in that order. A clip that plays no sound, an item that is
// not a clip and an unknown text are refused with the error set.
bool audioFxTargetOf(const QuorApp& app, const std::string& text, AudioFxTarget& target, std::string& error);
// The target's chain in the sequence; null when its owner is missing or is
// not a clip.
const dravkit::sequence::Json* audioFxChainIn(const dravkit::sequence::Sequence& sequence, const AudioFxTarget& target);
dravkit::sequence::Json* audioFxChainIn(dravkit::sequence::Sequence& sequence, const AudioFxTarget& target);
// The chain in the app's open timeline.
const dravkit::sequence::Json* audioFxTargetItem(const QuorApp& app, const AudioFxTarget& target);
// The key time of a timeline frame: a clip's media frame (false outside the
// clip's span or for a missing clip), else the frame itself.
bool audioFxTimeOf(const QuorApp& app, const AudioFxTarget& target, std::int64_t frame, std::int64_t& time);

// One choice of the add menu; empty strings where not used.
struct AudioFxChoice {
    std::string effectId;
    std::string preset;
    std::string auComponent, auName, auMaker;
};

// An effect row as its menu names it.
struct AudioFxRowRef {
    AudioFxTarget target;
    std::string entryId;
    std::size_t index = 0;
    std::string title;
};

struct AudioFxMenuState {
    static constexpr int kFirstId = 3500;
    static constexpr int kLastId = 3999;
    AudioFxTarget target;
    std::vector<AudioFxChoice> choices;
    // Set by a row's menu: its choices replace that row's effect.
    bool replace = false;
    AudioFxRowRef replaced;
    // The palette opened last for an added effect, and the palettes' opener
    // when that panel is built.
    AudioFxRowRef lastPalette;
    std::function<void(const AudioFxRowRef& row, const std::string& why)> openPalette;
};

// The process's Recent keys after adding `key`: newest first, distinct,
// non-empty, at most 3, joined by "\n".
std::string updatedAudioFxRecent(const std::string& stored, const std::string& key);
// The Recent list shared by the process's windows.
std::string& audioFxRecent();

}  // namespace quor
