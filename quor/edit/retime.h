#pragma once
// Time edits of clips: a new speed (with reverse and keep pitch), a held
// frame put in at the playhead, and the ripple after a clip's length changed.
// Each works on the sequence it is given and returns a refusal text, empty
// when done, decided before the first change.

#include "quor/edit/common.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor::edit {

struct RetimedClip {
    std::string id;
    std::int64_t oldStart = 0;
    std::int64_t oldDuration = 0;
    std::int64_t newDuration = 0;
    double oldSpeed = 1.0;
    double newSpeed = 1.0;
    bool oldReverse = false;
    bool newReverse = false;
    std::int64_t firstMediaFrame = 0;  // the media frames used before the change
    std::int64_t endMediaFrame = 0;
};

struct RetimeReport {
    std::vector<RetimedClip> clips;
    std::vector<std::string> notes;  // in the order written
};

// The id itself, then every other clip sharing its link, on any track.
std::vector<std::string> linkedClips(const Sequence& sequence, const std::string& id);
// (track id, item id) of the transitions on unlocked tracks lying strictly across the frame.
std::vector<std::pair<std::string, std::string>> transitionsOverCut(const Sequence& sequence, std::int64_t frame,
                                                                   const IdSet& trackIds);
// Moves what starts at or after the frame by delta on the touched tracks and
// the unlocked Follow tracks; a move earlier stops at what stays. Returns the shift.
std::int64_t rippleAfter(Sequence& sequence, std::int64_t frame, std::int64_t delta, const IdSet& touched,
                         const IdSet& skip, std::vector<std::string>& notes, const std::string& namingId);
std::string retimeClips(Sequence& sequence, const std::vector<std::string>& ids, double speed,
                        std::optional<bool> reverse, std::optional<bool> keepPitch, RetimeReport& report);
std::string insertHold(Sequence& sequence, const std::string& clipId, std::int64_t frame, std::int64_t length,
                       std::string* holdId = nullptr, std::vector<std::string>* notes = nullptr);

}  // namespace quor::edit
