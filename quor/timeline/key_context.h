#pragma once
// One press of a timeline key: the chord, the state read at its entry, and
// the actions that the dispatch table of timeline_keys.cpp runs.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "dravkit/sequence/records.h"
#include "dravkit/ui/key_event.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

class QuorApp;

struct KeyContext {
    QuorApp& app;
    dravkit::ui::KeyEvent key;
    bool shift = false, control = false, option = false, cmd = false;
    bool plain = false;
    std::int64_t fps = 25;  // the open sequence's rate, rounded
    TimelineFrame frame;
    std::set<std::string> selection;  // as it was at the press
    bool trimTool = false;  // the Trim tool, or Live trim in its ripple mode

    KeyContext(QuorApp& app, const dravkit::ui::KeyEvent& key);
    const dravkit::sequence::Sequence& live() const;
    std::int64_t playhead() const;
};

// A frame as the answers write it: the sequence's start timecode added.
std::string timecodeText(const dravkit::sequence::Sequence& sequence, std::int64_t frame);
// The rate rounded; 25 for a rate without a denominator; at least 1.
std::int64_t framesPerSecond(const dravkit::sequence::Sequence& sequence);
// An item holds the frame: start <= frame < end.
bool holds(const dravkit::sequence::Item& item, std::int64_t frame);

// Runs `edit` on a copy of the open sequence and commits the copy as one
// undo step under `label` only when the edit answered no refusal; a refused
// edit leaves no step to undo or redo. Answers the refusal.
std::string commitKeyEdit(QuorApp& app, const std::string& label,
                          const std::function<std::string(dravkit::sequence::Sequence&)>& edit);

// A gesture by keys begun, moved to `offset` and ended in one go; a
// refused draft answers in the gesture's words ("ripple not made: ...").
struct KeyGestureOutcome {
    bool begun = false;
    std::string refusal;
};
KeyGestureOutcome runKeyGesture(KeyContext& k, std::int32_t kind, const std::string& itemId, bool tail,
                                const std::string& otherItemId, std::int64_t offset);

// Edits made as undo steps (key_edits.cpp).
std::string nudgeKey(KeyContext& k, std::int64_t offset);
std::string toggleTrimNudges(KeyContext& k);
std::string moveToNextTrack(KeyContext& k, int trackOffset);
std::string trimToPlayhead(KeyContext& k, bool ends);
std::string deleteRange(KeyContext& k, bool ripple);
std::string cutAtPlayhead(KeyContext& k);
std::string pairOrUnpair(KeyContext& k);
std::string clipVolumeKey(KeyContext& k, double step);

// The cut point (cut_point_keys.cpp).
std::string selectCutPoint(KeyContext& k);
std::string cycleCutPoint(KeyContext& k);
std::string trimCutPointToPlayhead(KeyContext& k);
std::string trimCutPoint(KeyContext& k, std::int64_t offset, const std::string& why);

// Playhead and playback (playhead_keys.cpp).
std::string markKey(KeyContext& k, bool next);
std::string gapKey(KeyContext& k, bool next);
std::string clipEdgeKey(KeyContext& k, bool last);
std::string keyframeKey(KeyContext& k, bool next);
std::string playAroundKey(KeyContext& k);
std::string playToOutKey(KeyContext& k);
std::string playAroundMarkKey(KeyContext& k, bool in);
std::string playStartKey(KeyContext& k, bool again);
std::string fastSlowKey(KeyContext& k);

// Selection and tracks (selection_keys.cpp).
std::string extendSelection(KeyContext& k, bool right);
std::string clipsUnderPlayhead(KeyContext& k);
std::string clipsBeforeOrFrom(KeyContext& k);
std::string moveDestination(KeyContext& k, bool up);

// Auto Cadrell items (cadrell_keys.cpp): each answers nothing when the
// chord goes on down the table.
std::optional<std::string> cadrellCutKey(KeyContext& k);
std::optional<std::string> cadrellForceCutKey(KeyContext& k);
std::optional<std::string> cadrellClipKey(KeyContext& k);

}  // namespace quor
