// The effect badges: a clip's "fx" mark made a button, the header badges'
// clicks taken after the rows, and the titles and owners they name.

#include "quor/timeline/fx_badges.h"

#include <algorithm>
#include <filesystem>

#include "dravkit/log.h"
#include "dravkit/ui/key_event.h"
#include "dravkit/ui/ui.h"
#include "quor/anim/native_fx.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

std::string itemTitle(const ds::Item& item) {
    std::string name = item.name;
    if (name.empty() && item.kind == ds::ItemKind::clip && !item.clip.source.path.empty())
        name = std::filesystem::path(item.clip.source.path).filename().string();
    return name.empty() ? item.id : item.id + " " + name;
}

FxOwner clipFxOwner(const std::string& itemId) { return {FxOwner::clip, itemId}; }

std::string nativeFxNames(const std::vector<ds::NativeEffect>& effects) {
    std::string names;
    for (const ds::NativeEffect& effect : effects) names += (names.empty() ? "" : ", ") + nativeFxName(effect.effect);
    return names;
}

bool Timeline::fxBadgeCentre(const std::string& itemId, float& x, float& y) const {
    const auto it = std::find_if(fxBadges.begin(), fxBadges.end(), [&](const FxBadge& b) { return b.itemId == itemId; });
    if (it == fxBadges.end()) return false;
    x = it->x + it->width / 2;
    y = it->y + it->height / 2;
    return true;
}

void Timeline::clipFxBadge(TimelineFrame& frame, const Item& item, const Rect& mark, const Rect& area) {
    const float x0 = xOfFrame(double(item.start));
    const float x1 = xOfFrame(double(item.start + item.duration));
    // The zone keeps off the clip's ends, where the trim handles are.
    const float edge = std::min((x1 - x0) / 3, 8.0f);
    const float left = std::max({mark.x, area.x, x0 + edge});
    const float right = std::min({mark.right(), area.right(), x1 - edge});
    const float top = std::max(mark.y, area.y);
    const float bottom = std::min(mark.bottom(), area.bottom());
    if (right - left < 4 || bottom - top < 4) return;
    const Rect zone{left, top, right - left, bottom - top};
    fxBadges.push_back({item.id, zone.x, zone.y, zone.w, zone.h});
    if (!frame.ui || !frame.ui->input) return;
    dravkit::ui::Ui& ui = *frame.ui;
    const dravkit::ui::Input& in = *ui.input;
    if (fxBadgeHeld != item.id) {
        // Tools that cut, choose spans, zoom or pan, and any modifier, leave the mark to them.
        const std::int32_t tool = frame.tools ? frame.tools->tool : 0;
        const bool toolTakes = tool <= 3 || tool == 6 || tool == 7;
        const bool modifier = in.modifiers & (dravkit::ui::kShift | dravkit::ui::kAlt | dravkit::ui::kCtrl);
        if (!toolTakes || modifier || frame.zoomHeld || gesture || dragMode != 0) return;
    }
    const auto it = ui.interactRect(dravkit::ui::widgetId(item.id + "fx.badge"), zone, true);
    if (it.active && !in.leftReleased)
        fxBadgeHeld = item.id;
    else if (fxBadgeHeld == item.id)
        fxBadgeHeld.clear();
    if (it.hovered) {
        const std::string names = item.kind == ds::ItemKind::clip ? nativeFxNames(item.clip.nativeEffects) : std::string();
        badgeHint = itemTitle(item) + ": effects on" + (names.empty() ? "" : " (" + names + ")") +
                    ": click opens them in the inspector";
    }
    if (it.clicked) fxClickedItem = item.id;
}

void Timeline::handleBadgeClicks(TimelineFrame& frame) { handleFxBadgeClicks(frame); }

void Timeline::handleFxBadgeClicks(TimelineFrame& frame) {
    if (!frame.ui || !frame.ui->input || !frame.ui->input->leftDown) fxBadgeHeld.clear();
    const std::string itemId = std::move(fxClickedItem);
    const std::string trackId = std::move(fxClickedTrack);
    fxClickedItem.clear();
    fxClickedTrack.clear();
    if (!frame.document) return;
    const ds::Sequence& live = frame.document->live;
    if (const ds::Track* track = trackId.empty() ? nullptr : live.findTrack(trackId)) {
        if (!selection.empty()) clearSelection();
        editPoint.reset();
        currentTrack = trackId;
        dravkit::logMessage("tracks", "%s selected (a click on its header's FX)", live.trackLabel(*track).c_str());
        if (frame.showEffectsOf) frame.showEffectsOf({FxOwner::track, trackId}, "header");
    }
    const ds::Item* item = itemId.empty() ? nullptr : live.findItem(itemId);
    const ds::Track* itemTrack = item ? live.trackOfItem(itemId) : nullptr;
    if (item && itemTrack) {
        clickSelect(live, item, itemTrack, 0);
        if (frame.showEffectsOf) frame.showEffectsOf(clipFxOwner(itemId), "clip");
    }
}

}  // namespace quor
