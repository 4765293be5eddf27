#include "quor/document/kept_texts.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "dravkit/sequence/identical.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

KeptItem keptFrom(const ds::Item& item) {
    return KeptItem{std::make_shared<const std::string>(ds::itemText(item)), item, false};
}

// Whether the kept item changed.
bool bringUp(KeptItem& kept, const ds::Item& item) {
    if (ds::identical(kept.item, item)) return false;
    kept.item = item;
    kept.text = std::make_shared<const std::string>(ds::itemText(item));
    kept.asRead = false;
    return true;
}

// The kept items follow the track's items: by place while the ids agree,
// else by id, rebuilt with the spare buffer.
void follow(KeptTrack& track, const ds::StampedList<ds::Item>& items, std::vector<KeptItem>& spare) {
    if (track.stamp != 0 && track.stamp == items.stamp()) return;
    track.stamp = items.stamp();
    std::vector<KeptItem>& kept = track.items;
    bool inPlace = kept.size() == items.size();
    for (std::size_t i = 0; inPlace && i < items.size(); ++i) inPlace = kept[i].item.id == items[i].id;
    if (inPlace) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (bringUp(kept[i], items[i])) track.texts = nullptr;
        return;
    }
    track.texts = nullptr;
    std::unordered_map<std::string_view, std::size_t> byId;
    byId.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) byId.emplace(kept[i].item.id, i);
    constexpr std::size_t kNone = ~std::size_t(0);
    std::vector<std::size_t> from(items.size(), kNone);
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto it = byId.find(items[i].id);
        if (it == byId.end()) continue;
        from[i] = it->second;
        byId.erase(it);  // one kept item serves one item
    }
    refill(kept, spare, items.size(), [&](std::vector<KeptItem>& next) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (from[i] == kNone) {
                next.push_back(keptFrom(items[i]));
            } else {
                next.push_back(std::move(kept[from[i]]));
                bringUp(next.back(), items[i]);
            }
        }
    });
}

template <class T>
T takeById(std::vector<T>& list, std::vector<bool>& taken, std::size_t place, const std::string& id) {
    std::size_t found = list.size();
    if (place < list.size() && !taken[place] && list[place].id == id) found = place;
    for (std::size_t i = 0; found == list.size() && i < list.size(); ++i)
        if (!taken[i] && list[i].id == id) found = i;
    if (found == list.size()) {
        T fresh;
        fresh.id = id;
        return fresh;
    }
    taken[found] = true;
    return std::move(list[found]);
}

bool sameFrame(const ds::ProjectFrame& a, const ds::ProjectFrame& b) {
    if (a.text != b.text || a.runs.size() != b.runs.size()) return false;
    for (std::size_t i = 0; i < a.runs.size(); ++i)
        if (a.runs[i].at != b.runs[i].at || a.runs[i].count != b.runs[i].count) return false;
    return true;
}

}  // namespace

void noteFacts(KeptTrack& track) {
    track.allAsRead = true;
    track.sorted = true;
    track.plays.clear();
    const ds::Item* before = nullptr;
    for (const KeptItem& kept : track.items) {
        const ds::Item& item = kept.item;
        track.allAsRead = track.allAsRead && kept.asRead;
        if (before && item.start < before->start) track.sorted = false;
        before = &item;
        if (item.kind == ds::ItemKind::clip && !item.clip.timeline.empty() &&
            std::find(track.plays.begin(), track.plays.end(), item.clip.timeline) == track.plays.end())
            track.plays.push_back(item.clip.timeline);
    }
}

SnapshotText KeptTexts::keep(const ds::ProjectView& project) {
    std::vector<KeptTimeline> next;
    next.reserve(project.timelines.size());
    std::vector<bool> timelineTaken(timelines.size());
    for (std::size_t t = 0; t < project.timelines.size(); ++t) {
        const ds::Sequence& sequence = *project.timelines[t].sequence;
        KeptTimeline kept = takeById(timelines, timelineTaken, t, *project.timelines[t].id);
        std::vector<KeptTrack> tracks;
        tracks.reserve(sequence.tracks.size());
        std::vector<bool> trackTaken(kept.tracks.size());
        for (std::size_t k = 0; k < sequence.tracks.size(); ++k) {
            tracks.push_back(takeById(kept.tracks, trackTaken, k, sequence.tracks[k].id));
            follow(tracks.back(), sequence.tracks[k].items, spareKept);
        }
        kept.tracks = std::move(tracks);
        next.push_back(std::move(kept));
    }
    timelines = std::move(next);

    auto written = std::make_shared<ds::ProjectFrame>();
    std::vector<const ds::Item*> order;
    ds::writeProjectFrame(project, *written, order);
    if (!frame || !sameFrame(*frame, *written)) frame = std::move(written);

    std::vector<SnapshotText::Track> tracks;
    tracks.reserve(frame->runs.size());
    std::size_t items = 0;
    for (KeptTimeline& t : timelines)
        for (KeptTrack& track : t.tracks) {
            if (!track.texts) {
                auto texts = std::make_shared<SnapshotText::TrackTexts>();
                texts->items.reserve(track.items.size());
                for (const KeptItem& item : track.items) {
                    texts->items.push_back(item.text);
                    texts->bytes += item.text->size();
                }
                track.texts = std::move(texts);
                noteFacts(track);
            }
            items += track.texts->items.size();
            tracks.push_back(track.texts);
        }
    if (tracks.size() != frame->runs.size() || items != order.size())
        throw std::logic_error("kept item texts out of step with the project");
    return SnapshotText(frame, std::move(tracks));
}

}  // namespace quor
