// Undo steps of the document, and the timelines that play the open one.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "dravkit/log.h"
#include "dravkit/sequence/project_file.h"
#include "dravkit/sequence/paths.h"
#include "quor/document/document.h"
#include "quor/edit/common.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

double fpsOf(const ds::Rate& r) {
    return r.den > 0 ? static_cast<double>(r.num) / static_cast<double>(r.den) : 25.0;
}

std::int64_t spanEnd(const ds::Item& item) {
    std::int64_t first = 0, end = 0;
    item.sourceSpan(first, end);
    return end;
}

}  // namespace

void Document::commitStep(const std::string& label, const Edit& edit) {
    commitWith(label, [&] { editOpenTimeline(edit); });
}

void Document::noteChange(const std::string& label, const Edit& edit, const std::string& note) {
    noteChangeWith(label, [&] { editOpenTimeline(edit); }, note);
}

void Document::applyEdit(Sequence& sequence, const Edit& edit) {
    if (beforeEdit) beforeEdit(sequence);
    if (!edit) throw std::invalid_argument("an edit without a function");
    if (afterEdit && wantsFollowers) {
        if (wantsFollowers(sequence)) {
            edit::ItemPlaces places = edit::placesOf(sequence);
            edit(sequence);
            afterEdit(places, sequence);
        } else {
            edit(sequence);
            if (wantsFollowers(sequence)) afterEdit(edit::placesOf(sequence), sequence);
        }
    } else {
        edit(sequence);
    }
}

std::string Document::snapshot() const { return ds::writeProject(projectView(), ""); }

SnapshotText Document::keep() { return keptTexts.keep(projectView()); }

SnapshotText Document::exchange(const SnapshotText& kept) {
    SnapshotText now = keep();
    if (!readBackParts(kept)) readBack(kept.str());
    return now;
}

namespace {

// Where an item of a snapshot comes from: an item of the project as it is,
// with its kept text, or one read from the snapshot.
struct ItemSource {
    ds::Item* item = nullptr;
    KeptItem* kept = nullptr;
    std::size_t read = 0;  // without item: the place among the items read
};

struct TrackPlan {
    ds::StampedList<ds::Item>* items = nullptr;  // the track as it is, when the project has it
    KeptTrack* kept = nullptr;
    // The kept items are the snapshot's, every one as read: nothing to read.
    bool unchanged = false;
    // Every item in its place: as it is, or read into its kept item where
    // reread is set.
    bool inPlace = false;
    bool anyReread = false;
    std::vector<bool> reread;
    SnapshotText::Track texts;  // the snapshot's
    std::vector<ItemSource> sources;  // otherwise
};

// A kept item read from a snapshot's piece. Its text must be the one the item
// writes; a piece that does not read back to itself (a NaN read as 0, say)
// is not that text, and the item is then not known to be what reading its
// own text gives.
void keepRead(KeptItem& kept, const SnapshotText::Piece& piece) {
    std::string text = ds::itemText(kept.item);
    kept.asRead = text == *piece;
    kept.text = kept.asRead ? piece : std::make_shared<const std::string>(std::move(text));
}

// Reading a track sorts its items by start, keeping the order of equal
// starts; whether that moved any.
bool sortByStart(std::vector<ds::Item>& items, std::vector<KeptItem>& kept) {
    auto before = [](const ds::Item& a, const ds::Item& b) { return a.start < b.start; };
    if (std::is_sorted(items.begin(), items.end(), before)) return false;
    std::vector<std::size_t> order = edit::startOrder(items);
    edit::applyOrder(kept, order);
    edit::applyOrder(items, std::move(order));
    return true;
}

}  // namespace

bool Document::readBackParts(const SnapshotText& kept) {
    if (!kept.frame()) return false;
    const ds::ProjectFrame& frame = *kept.frame();
    ds::Project p;
    std::string why;
    if (!ds::readProject(frame.text, p, why)) return false;
    std::size_t trackCount = 0;
    for (const auto& t : p.timelines) trackCount += t.sequence.tracks.size();
    if (trackCount != frame.runs.size() || kept.tracks().size() != trackCount) return false;
    for (std::size_t r = 0; r < trackCount; ++r)
        if (kept.tracks()[r]->items.size() != frame.runs[r].count) return false;

    // What each track's items come from; nothing changes until all are read.
    std::vector<TrackPlan> plans;
    plans.reserve(trackCount);
    std::vector<ds::Item> read;
    std::vector<SnapshotText::Piece> readTexts;
    std::size_t run = 0;
    for (const auto& t : p.timelines) {
        Sequence* now = sequenceById(t.id);
        KeptTimeline* keptNow = nullptr;
        for (auto& k : keptTexts.timelines)
            if (!keptNow && k.id == t.id) keptNow = &k;
        if (!now || !keptNow || keptNow->tracks.size() != now->tracks.size()) now = nullptr;
        std::vector<bool> trackTaken(now ? now->tracks.size() : 0);
        for (const auto& track : t.sequence.tracks) {
            const SnapshotText::Track& texts = kept.tracks()[run];
            const ds::ProjectFrame::Run& r = frame.runs[run++];
            const SnapshotText::Piece* pieces = texts->items.data();
            TrackPlan plan;
            plan.texts = texts;
            for (std::size_t k = 0; now && !plan.items && k < now->tracks.size(); ++k)
                if (!trackTaken[k] && now->tracks[k].id == track.id) {
                    trackTaken[k] = true;
                    plan.items = &now->tracks[k].items;
                    plan.kept = &keptNow->tracks[k];
                }
            std::vector<KeptItem>* keptItems = plan.kept ? &plan.kept->items : nullptr;
            auto same = [&](std::size_t k, std::size_t i) {
                const KeptItem& e = (*keptItems)[k];
                return e.asRead && e.text == pieces[i];
            };
            if (keptItems && keptItems->size() == r.count && plan.kept->texts == texts && plan.kept->allAsRead) {
                plan.inPlace = plan.unchanged = true;
            } else if (keptItems && keptItems->size() == r.count) {
                // Kept items read again in place still pair a text with what
                // reading it gives, so a failure below leaves them fit for use.
                plan.inPlace = true;
                plan.reread.assign(r.count, false);
                for (std::size_t i = 0; i < r.count; ++i) {
                    if (same(i, i)) continue;
                    // The kept items no longer follow the track until the
                    // read succeeds and the track takes them.
                    plan.kept->stamp = 0;
                    KeptItem& k = (*keptItems)[i];
                    k.item = ds::Item();
                    k.asRead = false;
                    if (!ds::readItemText(*pieces[i], k.item, why)) {
                        k.item = ds::Item();
                        k.text = std::make_shared<const std::string>(ds::itemText(k.item));
                        return false;
                    }
                    keepRead(k, pieces[i]);
                    plan.reread[i] = plan.anyReread = true;
                }
            }
            if (!plan.inPlace) {
                std::unordered_map<const std::string*, std::size_t> byText;
                bool indexed = false;
                std::vector<bool> taken(keptItems ? keptItems->size() : 0);
                for (std::size_t i = 0; i < r.count; ++i) {
                    std::size_t k = taken.size();
                    if (i < taken.size() && !taken[i] && same(i, i)) {
                        k = i;
                    } else if (keptItems) {
                        if (!indexed)
                            for (std::size_t j = 0; j < keptItems->size(); ++j)
                                if ((*keptItems)[j].asRead) byText.emplace((*keptItems)[j].text.get(), j);
                        indexed = true;
                        auto it = byText.find(pieces[i].get());
                        if (it != byText.end() && !taken[it->second]) k = it->second;
                    }
                    if (k < taken.size()) {
                        taken[k] = true;
                        plan.sources.push_back({&(*plan.items)[k], &(*keptItems)[k], 0});
                        continue;
                    }
                    ds::Item item;
                    if (!ds::readItemText(*pieces[i], item, why)) return false;
                    read.push_back(std::move(item));
                    readTexts.push_back(pieces[i]);
                    plan.sources.push_back({nullptr, nullptr, read.size() - 1});
                }
            }
            plans.push_back(std::move(plan));
        }
    }

    // A timeline inside itself makes the whole text unreadable; the text
    // read whole says where.
    {
        ds::Project nesting;
        std::size_t at = 0;
        for (const auto& t : p.timelines) {
            std::vector<std::string> ids;
            auto note = [&](const ds::Item& item) {
                if (item.kind == ds::ItemKind::clip && !item.clip.timeline.empty() &&
                    std::find(ids.begin(), ids.end(), item.clip.timeline) == ids.end())
                    ids.push_back(item.clip.timeline);
            };
            for (std::size_t k = 0; k < t.sequence.tracks.size(); ++k) {
                const TrackPlan& plan = plans[at++];
                if (plan.unchanged)
                    for (const std::string& id : plan.kept->plays) {
                        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
                    }
                else if (plan.inPlace)
                    for (const KeptItem& k : plan.kept->items) note(k.item);
                else
                    for (const ItemSource& s : plan.sources) note(s.item ? *s.item : read[s.read]);
            }
            ds::Project::Timeline plays{t.id, {}};
            plays.sequence.tracks.emplace_back();
            for (const std::string& id : ids) {
                ds::Item item;
                item.clip.timeline = id;
                plays.sequence.tracks.back().items.push_back(std::move(item));
            }
            nesting.timelines.push_back(std::move(plays));
        }
        if (!ds::nestingCycle(nesting).empty()) return false;
    }

    std::vector<KeptTimeline> keptNext;
    keptNext.reserve(p.timelines.size());
    std::size_t at = 0;
    for (auto& t : p.timelines) {
        KeptTimeline keptTimeline{t.id, {}};
        keptTimeline.tracks.reserve(t.sequence.tracks.size());
        for (auto& track : t.sequence.tracks) {
            TrackPlan& plan = plans[at++];
            KeptTrack keptTrack;
            keptTrack.id = track.id;
            if (plan.inPlace) {
                for (std::size_t i = 0; i < plan.reread.size(); ++i)
                    if (plan.reread[i]) (*plan.items)[i] = plan.kept->items[i].item;
                track.items = std::move(*plan.items);
                keptTrack.items = std::move(plan.kept->items);
                // The snapshot's texts are the kept items' own unless one was
                // read again (it may have been written anew).
                if (plan.unchanged) {
                    keptTrack.texts = plan.texts;
                    keptTrack.allAsRead = true;
                    keptTrack.sorted = plan.kept->sorted;
                    keptTrack.plays = std::move(plan.kept->plays);
                } else if (!plan.anyReread) {
                    keptTrack.texts = plan.texts;
                    noteFacts(keptTrack);
                }
            } else {
                // Rebuilt in the storage of the track as it is, which an edit
                // that added items has grown: the next such edit needs it again.
                std::vector<ds::Item> noItems;
                std::vector<KeptItem> noKept;
                std::vector<KeptItem>& keptItems = plan.kept ? plan.kept->items : noKept;
                std::vector<ds::Item>& items = plan.items ? plan.items->edit() : noItems;
                refill(keptItems, keptTexts.spareKept, plan.sources.size(), [&](std::vector<KeptItem>& out) {
                    for (const ItemSource& s : plan.sources) {
                        if (s.item) {
                            out.push_back(std::move(*s.kept));
                        } else {
                            out.push_back(KeptItem{nullptr, read[s.read], false});
                            keepRead(out.back(), readTexts[s.read]);
                        }
                    }
                });
                refill(items, keptTexts.spareItems, plan.sources.size(), [&](std::vector<ds::Item>& out) {
                    for (const ItemSource& s : plan.sources)
                        out.push_back(s.item ? std::move(*s.item) : std::move(read[s.read]));
                });
                track.items = std::move(items);
                keptTrack.items = std::move(keptItems);
            }
            if (!(keptTrack.texts && keptTrack.sorted) && sortByStart(track.items, keptTrack.items))
                keptTrack.texts = nullptr;
            // The kept items are now the same as the track's.
            keptTrack.stamp = track.items.stamp();
            keptTimeline.tracks.push_back(std::move(keptTrack));
        }
        keptNext.push_back(std::move(keptTimeline));
    }
    std::string keptCloudId = cloudId;
    load(std::move(p));
    cloudId = keptCloudId;
    keptTexts.timelines = std::move(keptNext);
    keptTexts.frame = kept.frame();
    return true;
}

void Document::readBack(const std::string& text) {
    ds::Project p;
    std::string why;
    if (!ds::readProject(text, p, why)) {
        dravkit::logError("undo: the project kept cannot be read back: %s", why.c_str());
        return;
    }
    std::string keptCloudId = cloudId;
    load(std::move(p));
    cloudId = keptCloudId;
}

void Document::forEachTimeline(const std::function<void(const Sequence&, bool)>& fn) const {
    if (!fn) throw std::invalid_argument("a visit without a function");
    fn(live, true);
    for (const auto& e : timelines)
        if (e.id != openId) fn(e.sequence, false);
}

void Document::changeEveryTimeline(const std::string& label,
                                   const std::function<void(Sequence&, bool)>& fn) {
    if (!fn) throw std::invalid_argument("a change without a function");
    auto visitOthers = [&] {
        for (auto& e : timelines)
            if (e.id != openId) fn(e.sequence, false);
    };
    if (!label.empty()) {
        commitStep(label, [&](Sequence& open) {
            fn(open, true);
            visitOthers();
        });
        return;
    }
    fn(live, true);
    visitOthers();
    ++revision;
}

bool Document::timelinePlayed(const std::string& id) const {
    bool played = false;
    forEachTimeline([&](const Sequence& s, bool) {
        for (const auto& t : s.tracks)
            for (const auto& item : t.items)
                if (item.kind == ds::ItemKind::clip && item.clip.timeline == id) played = true;
    });
    return played;
}

std::vector<Sequence*> Document::mediaUse() {
    std::vector<Sequence*> result;
    std::vector<std::string> visited{openId};
    std::vector<const Sequence*> stack{&live};
    while (!stack.empty() && result.size() < 64) {
        const Sequence* s = stack.back();
        stack.pop_back();
        for (const std::string& id : s->nestedTimelineIds()) {
            if (std::find(visited.begin(), visited.end(), id) != visited.end()) continue;
            visited.push_back(id);
            // The cached copy is the editable one; cache entries are never moved.
            if (timeline(id)) {
                Sequence* copy = &timelineCache[id].sequence;
                result.push_back(copy);
                stack.push_back(copy);
            }
        }
    }
    return result;
}

std::string Document::nestingRefusal(const std::string& what, const std::string& into) const {
    const std::string whatName = timelineName(what);
    const std::string intoName = timelineName(into);
    if (whatName.empty() && what != into) return "no timeline " + what + " in the project";
    if (what == into) return whatName + " cannot contain itself";
    auto lookup = [this](const std::string& id) -> const Sequence* {
        return sequenceById(id);
    };
    auto holds = [](const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    if (!holds(ds::reachableTimelines(what, lookup), into)) return {};

    const Sequence* ws = lookup(what);
    int count = 0;
    std::vector<std::string> labels;
    std::string intermediary;
    bool noted = false;
    if (ws) {
        for (const auto& track : ws->tracks)
            for (const auto& item : track.items) {
                if (item.kind != ds::ItemKind::clip || item.clip.timeline.empty()) continue;
                const std::string& t = item.clip.timeline;
                if (t != into && !holds(ds::reachableTimelines(t, lookup), into)) continue;
                ++count;
                std::string label = ws->trackLabel(track);
                if (!holds(labels, label)) labels.push_back(label);
                if (t != into && !noted) {
                    intermediary = timelineName(t);
                    noted = true;
                }
            }
    }
    auto number = [](const std::string& label) -> long long {
        return label.size() < 2 ? 0 : std::atoll(label.c_str() + 1);
    };
    std::sort(labels.begin(), labels.end(), [&](const std::string& a, const std::string& b) {
        long long na = number(a), nb = number(b);
        return na != nb ? na < nb : a < b;
    });
    std::string text = whatName + " already contains " + intoName;
    if (count >= 1) {
        std::string joined;
        for (const auto& l : labels) joined += (joined.empty() ? "" : ", ") + l;
        text += dravkit::formatString(" (%d clip%s on %s%s)", count, count == 1 ? "" : "s",
                                      joined.c_str(),
                                      noted ? (", through " + intermediary).c_str() : "");
    }
    return text;
}

void Document::editOpenTimeline(const Edit& edit) {
    // Only other timelines play the open one: without them there is nothing
    // to fit, and its length (a pass over every item) is not needed.
    const bool players = std::any_of(timelines.begin(), timelines.end(),
                                     [&](const TimelineEntry& e) { return e.id != openId; });
    if (!players) {
        applyEdit(live, edit);
        return;
    }
    double rate = fpsOf(live.rate);
    if (!(rate > 0)) {
        applyEdit(live, edit);
        fitPlayers(0);
        return;
    }
    double before = static_cast<double>(live.endFrame());
    applyEdit(live, edit);
    fitPlayers(before / rate);
}

void Document::fitPlayers(double oldSeconds) {
    double openRate = fpsOf(live.rate);
    if (!(openRate > 0)) return;
    if (!(static_cast<double>(live.endFrame()) / openRate < oldSeconds)) return;

    std::vector<std::string> stack{openId};
    while (!stack.empty()) {
        const std::string p = stack.back();
        stack.pop_back();
        const Sequence* ps = sequenceById(p);
        if (!ps) continue;
        double pRate = fpsOf(ps->rate);
        if (ps->rate.den >= 1 && !(pRate > 0)) continue;
        const std::int64_t lengthP = ps->endFrame();
        const double pSeconds = static_cast<double>(lengthP) / pRate;
        const std::string pName = ps->name;

        for (auto& entry : timelines) {
            if (entry.id == openId || entry.id == p) continue;
            Sequence& r = entry.sequence;
            const std::int64_t limit = std::llround(pSeconds * fpsOf(r.rate));
            auto toFit = [&](const ds::Item& item) {
                return item.kind == ds::ItemKind::clip && item.clip.timeline == p &&
                       item.clip.speed > 0 && !item.clip.reverse && spanEnd(item) > limit;
            };
            std::vector<std::string> messages;
            bool unlockedToFit = false;
            for (const auto& track : r.tracks)
                for (const auto& item : track.items) {
                    if (!toFit(item)) continue;
                    if (track.locked)
                        messages.push_back(item.id + " on " + r.trackLabel(track) +
                                           " left as it is (locked)");
                    else
                        unlockedToFit = true;
                }
            if (!unlockedToFit && messages.empty()) continue;
            const std::int64_t lengthBefore = r.endFrame();
            if (unlockedToFit) {
                applyEdit(r, [&](Sequence& seq) {
                    for (auto& track : seq.tracks) {
                        if (track.locked) continue;
                        const std::string label = seq.trackLabel(track);
                        auto& items = track.items;
                        for (std::size_t i = 0; i < items.size();) {
                            ds::Item& item = items[i];
                            if (!toFit(item)) {
                                ++i;
                                continue;
                            }
                            double x = static_cast<double>(limit - item.clip.in) / item.clip.speed;
                            std::int64_t n = x > 0 ? static_cast<std::int64_t>(std::floor(x + 0.000001)) : 0;
                            if (x > 0 && n >= 1) {
                                messages.push_back(dravkit::formatString(
                                    "%s on %s %lld -> %lld frames", item.id.c_str(), label.c_str(),
                                    static_cast<long long>(item.duration), static_cast<long long>(n)));
                                item.duration = n;
                                ++i;
                            } else {
                                messages.push_back(dravkit::formatString(
                                    "%s on %s taken out (%lld frames from its in-point %lld: nothing of "
                                    "it left there)",
                                    item.id.c_str(), label.c_str(),
                                    static_cast<long long>(item.duration),
                                    static_cast<long long>(item.clip.in)));
                                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                            }
                        }
                    }
                });
            }
            std::string joined;
            for (const auto& m : messages) joined += (joined.empty() ? "" : ", ") + m;
            dravkit::logMessage(
                "edit",
                "\"%s\" (%s) %lld frames now: the clips playing it in \"%s\" (%s) no longer than it "
                "(%lld frames there): %s",
                pName.c_str(), p.c_str(), static_cast<long long>(lengthP), r.name.c_str(),
                entry.id.c_str(), static_cast<long long>(limit), joined.c_str());
            if (unlockedToFit && r.endFrame() < lengthBefore) stack.push_back(entry.id);
        }
    }
}

}  // namespace quor
