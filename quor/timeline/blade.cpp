// The Blade: the cut a click would make under the pointer (the Blade tool, or
// Option over a clip with the Select tool) and the cut itself, one undo step
// that also cuts the linked items spanning the frame when pairs are kept.

#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/key_event.h"
#include "dravkit/ui/ui.h"
#include "quor/app/cursor_kind.h"
#include "quor/document/document.h"
#include "quor/document/timecode.h"
#include "quor/edit/primitives.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr std::int32_t kSelectTool = 0, kBladeTool = 5;

// The tracks to split at `at` and the items chosen, in track and item order.
void chooseCuts(const ds::Sequence& sequence, const ds::Item& item, std::int64_t at, bool keepPairs,
                std::vector<std::string>& trackIds, std::vector<std::string>& itemIds) {
    for (const ds::Track& track : sequence.tracks) {
        if (track.locked) continue;
        for (const ds::Item& other : track.items) {
            const bool chosen = other.id == item.id || (keepPairs && !item.link.empty() && other.link == item.link);
            if (!chosen || !(other.start < at && at < other.start + other.duration)) continue;
            if (trackIds.empty() || trackIds.back() != track.id) trackIds.push_back(track.id);
            itemIds.push_back(other.id);
        }
    }
}

}  // namespace

std::uint64_t Timeline::bladeCut(TimelineFrame& frame, const std::string& itemId, std::int64_t at, bool keepPairs) {
    if (!frame.document) return 0;
    Document& document = *frame.document;
    const std::string when = formatTimecode(at + document.live.startTimecode, document.live.rate);
    std::vector<std::string> trackIds, itemIds;
    if (const ds::Item* item = document.live.findItem(itemId))
        chooseCuts(document.live, *item, at, keepPairs, trackIds, itemIds);
    // Nothing to cut makes no undo step: Undo would otherwise take back nothing.
    if (!itemIds.empty())
        document.commitStep("Cut at " + when, [&](ds::Sequence& sequence) { edit::splitItems(sequence, trackIds, at); });
    dravkit::logMessage("edit", "cut at %s (frame %lld): %zu item(s) cut", when.c_str(), static_cast<long long>(at),
                        itemIds.size());
    return itemIds.size();
}

void Timeline::hoverBlade(TimelineFrame& frame, const Sequence& live, bool overTracks, bool free, std::int32_t tool) {
    bladeItemId.clear();
    bladeFrame = -1;
    optionBlade = false;
    if (!frame.tools || !frame.ui || !frame.ui->input) return;
    const dravkit::ui::Input& in = *frame.ui->input;
    const bool option = in.modifiers & dravkit::ui::kModOption;
    const bool optionOverClip = tool == kSelectTool && !frame.zoomHeld && option;
    if (tool != kBladeTool && !optionOverClip) return;
    if (dragMode != 0 || gesture || !overTracks || !free) return;

    const Item* item = nullptr;
    if (tool == kBladeTool) {
        item = itemAt(live, in.pointerX, in.pointerY);
    } else {
        const GestureTarget target = gestureTargetAt(frame, live, in.pointerX, in.pointerY, in.modifiers);
        if (target.kind == kGestureMove) item = live.findItem(target.itemId);
        // Only a plain clip takes the Option blade; other items keep the copy.
        if (item && item->kind != ds::ItemKind::clip) item = nullptr;
    }
    const Track* track = item ? live.trackOfItem(item->id) : nullptr;
    if (!item || !track || track->locked) return;

    std::int64_t f = std::int64_t(std::nearbyint(frameAtX(in.pointerX)));
    std::int64_t delta = 0;
    if (snapFrames(frame, {f}, {}, true, delta, f, false, 0)) f += delta;
    if (!(item->start < f && f < item->start + item->duration)) return;
    bladeItemId = item->id;
    bladeFrame = f;
    if (tool != kBladeTool) {
        optionBlade = true;
        setGestureOutcome(frame, kCursorBlade, "cut, " + item->id + " (Option)");
        hint = "Option-click: the Blade's cut here; Option-drag: a copy";
        if (in.leftPressed) pendingBlade = PendingBlade{item->id, f};
    }
}

}  // namespace quor
