// Close This Gap at a frame of a track, tried on a copy first so that a
// refusal leaves no step; and Explode of an Auto Cadrell item, which needs
// the runtime's finished cut with its clips' sources: each cut with a source
// becomes a clip of its own on the item's track.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/document/document.h"
#include "quor/edit/primitives.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

std::string Timeline::closeGapAt(TimelineFrame& frame, const std::string& trackId, std::int64_t at, const char* why) {
    Document& doc = *frame.document;
    const ds::Track* track = doc.live.findTrack(trackId);
    if (!track) return "no track";
    const std::string L = doc.live.trackLabel(*track);
    ds::Sequence trial = doc.live;
    std::int64_t closed = 0;
    const std::string refusal = edit::closeGap(trial, trackId, at, closed);
    if (!refusal.empty()) {
        dravkit::logMessage("edit", "Close This Gap (%s, %s at frame %lld): %s", why, L.c_str(), (long long)at,
                            refusal.c_str());
        if (frame.showMessage) frame.showMessage("Close This Gap: " + refusal, true);
        return "Close This Gap: " + refusal;
    }
    doc.commitStep("Close This Gap " + L, [&](ds::Sequence& s) { edit::closeGap(s, trackId, at, closed); });
    dravkit::logMessage("edit", "Close This Gap (%s, %s at frame %lld): %lld frame(s), the items after it on %s moved left",
                        why, L.c_str(), (long long)at, (long long)closed, L.c_str());
    return dravkit::formatString("Close This Gap: %lld frame(s) on %s, the items after it moved left", (long long)closed,
                                 L.c_str());
}

namespace {

const CadrellResult* explodableResult(const TimelineFrame& frame, const ds::Item* item) {
    if (!frame.cadrellItems || !item || item->kind != ds::ItemKind::cadrell) return nullptr;
    const CadrellResult* r = frame.cadrellItems->resultOf(item->id);
    return r && r->state == CadrellResult::kReady && r->sourcesState == CadrellResult::kSourcesAssigned ? r : nullptr;
}

std::int64_t roundEven(double v) { return std::int64_t(std::nearbyint(v)); }

const char* fitText(int framing, bool itemFits) {
    switch (framing) {
        case 0: return itemFits ? "fit" : "cover";
        case 1: return "width";
        case 2: return "height";
        case 3: return "none";
        default: return "movie";
    }
}

}  // namespace

bool Timeline::canExplode(const TimelineFrame& frame, const std::string& itemId) {
    return frame.document && explodableResult(frame, frame.document->live.findItem(itemId));
}

bool Timeline::explode(TimelineFrame& frame, const std::string& itemId) {
    Document& doc = *frame.document;
    const ds::Item* item = doc.live.findItem(itemId);
    const CadrellResult* r = explodableResult(frame, item);
    if (!r) {
        if (frame.showMessage) frame.showMessage("Explode: the Cadrell item's clips have no sources yet", true);
        return false;
    }
    const double fps = doc.live.rate.den > 0 ? double(doc.live.rate.num) / double(doc.live.rate.den) : 0;
    const std::int64_t S0 = item->start, E0 = item->start + item->duration;
    std::vector<ds::Item> clips;
    int blanks = 0;
    const std::size_t plan = std::min(r->clipSongStarts.size(), r->assignments.size());
    for (std::size_t i = 0; i < plan; ++i) {
        const CadrellResult::Assignment& a = r->assignments[i];
        if (a.empty || a.source < 0 || std::size_t(a.source) >= r->pool.size()) {
            ++blanks;
            continue;
        }
        const std::int64_t M = roundEven((r->clipSongStarts[i] - r->songStart) * fps);
        const std::int64_t cutEnd =
            i + 1 < r->clipSongStarts.size() ? S0 + roundEven((r->clipSongStarts[i + 1] - r->songStart) * fps) : E0;
        const std::int64_t start = std::max(S0 + M, S0), end = std::min(cutEnd, E0);
        if (end - start <= 0) continue;
        const CadrellResult::Source& source = r->pool[std::size_t(a.source)];
        ds::Item clip;
        clip.kind = ds::ItemKind::clip;
        clip.start = start;
        clip.duration = end - start;
        clip.name = source.name;
        clip.clip.source.path = source.path;
        if (source.video && r->unitsPerSecond > 0)
            clip.clip.in = roundEven(double(a.in) / r->unitsPerSecond * fps) + (start - (S0 + M));
        const auto look = r->looks.find(int(i));
        const CadrellResult::Look shape = look == r->looks.end() ? CadrellResult::Look{} : look->second;
        clip.clip.fit = fitText(shape.framing, r->framingFit);
        clip.clip.transform = {shape.scale, shape.x, shape.y, shape.rotationDeg, shape.flipH, shape.flipV};
        clip.clip.desqueeze = shape.desqueeze;
        clips.push_back(std::move(clip));
    }
    doc.commitStep("Explode Cadrell " + (item->name.empty() ? item->id : item->name), [&](ds::Sequence& s) {
        for (ds::Track& track : s.tracks) {
            auto it = std::find_if(track.items.begin(), track.items.end(),
                                   [&](const ds::Item& x) { return x.id == itemId; });
            if (it == track.items.end()) continue;
            track.items.erase(it);
            for (ds::Item clip : clips) {
                clip.id = s.newItemId();
                track.items.push_back(std::move(clip));
            }
            std::stable_sort(track.items.begin(), track.items.end(),
                             [](const ds::Item& a, const ds::Item& b) { return a.start < b.start; });
            return;
        }
    });
    selection.clear();
    anchorItem.clear();
    dravkit::logMessage("cadrell", "item %s exploded: %zu clips of their own (%d blank left as gaps)", itemId.c_str(),
                        clips.size(), blanks);
    if (frame.showMessage) frame.showMessage(dravkit::formatString("Cadrell exploded: %zu clips", clips.size()), false);
    return true;
}

}  // namespace quor
