// Undo steps of the document, and the timelines that play the open one.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dravkit/log.h"
#include "dravkit/sequence/project_file.h"
#include "dravkit/sequence/paths.h"
#include "quor/document/document.h"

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

std::string Document::snapshot() const { return ds::writeProject(project(), ""); }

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
