// The timelines of a project: made, opened, renamed, copied, added and taken out.
#include <algorithm>
#include <set>

#include "dravkit/log.h"
#include "dravkit/sequence/project_file.h"
#include "dravkit/sequence/paths.h"
#include "quor/document/document.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

double megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

// prefix followed by n in decimal ("tl3", "i41").
std::string numbered(const char* prefix, long long n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

bool has(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Gives every item a new id "i" + (counter + 1), … and returns old id -> new id.
std::map<std::string, std::string> renumberItems(Sequence& s, std::int64_t& counter) {
    std::map<std::string, std::string> ids;
    for (auto& track : s.tracks)
        for (auto& item : track.items) {
            std::string fresh = numbered("i", ++counter);
            ids[item.id] = fresh;
            item.id = fresh;
        }
    return ids;
}

void remapPastedFrom(ds::Item& item, const std::map<std::string, std::string>& ids) {
    ds::Json* from = item.extra.find("pastedFrom");
    if (from && from->kind == ds::Json::Kind::String)
        *from = ds::Json::makeString(mappedOrSame(ids, from->text));
}

void remapGroupMembers(Sequence& s, const std::map<std::string, std::string>& ids) {
    for (auto& g : s.groups)
        for (auto& m : g.members) m = mappedOrSame(ids, m);
}

// The highest N of the ids prefix + N in a list; 0 when none.
template <class List>
std::int64_t highestNumbered(const List& list, char a, char b) {
    std::int64_t highest = 0;
    for (const auto& e : list) {
        const std::string& id = e.id;
        if (id.size() <= 2 || id[0] != a || id[1] != b) continue;
        std::int64_t n = 0;
        bool digits = true;
        for (std::size_t i = 2; i < id.size() && digits; ++i) {
            if (id[i] < '0' || id[i] > '9' || __builtin_mul_overflow(n, 10, &n) ||
                __builtin_add_overflow(n, id[i] - '0', &n))
                digits = false;
        }
        if (digits) highest = std::max(highest, n);
    }
    return highest;
}

}  // namespace

std::string freeName(const std::string& name, const std::vector<std::string>& taken) {
    if (!has(taken, name)) return name;
    for (long long n = 2;; ++n) {
        std::string candidate = name + " " + std::to_string(n);
        if (!has(taken, candidate)) return candidate;
    }
}

std::string freeTimelineId(std::vector<std::string>& taken) {
    for (long long n = 1;; ++n) {
        std::string id = numbered("tl", n);
        if (has(taken, id)) continue;
        taken.push_back(id);
        return id;
    }
}

std::vector<ds::SourceGroup> matchSourceGroups(const std::vector<ds::SourceGroup>& own,
                                               const std::vector<ds::SourceGroup>& incoming,
                                               std::map<std::string, std::string>& ids) {
    std::vector<ds::SourceGroup> added;
    std::int64_t sg = highestNumbered(own, 's', 'g');
    for (const auto& g : incoming) {
        auto same = std::find_if(own.begin(), own.end(), [&](const ds::SourceGroup& o) { return o.name == g.name; });
        if (same != own.end()) {
            ids[g.id] = same->id;
            continue;
        }
        ds::SourceGroup copy = g;
        copy.id = numbered("sg", ++sg);
        ids[g.id] = copy.id;
        added.push_back(std::move(copy));
    }
    return added;
}

std::string mappedOrSame(const std::map<std::string, std::string>& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? key : it->second;
}

std::string mappedOrEmpty(const std::map<std::string, std::string>& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

ds::MediaRef resolvedMediaRef(const std::string& folder, const ds::MediaRef& ref) {
    ds::MediaRef out;
    out.path = ds::resolveMediaRef(ref, folder);
    return out;
}

std::int64_t Document::highestItemNumberOfProject() const {
    std::int64_t m = live.highestItemNumber();
    for (const auto& e : timelines)
        if (e.id != openId) m = std::max(m, e.sequence.highestItemNumber());
    return m;
}

std::string Document::newTimelineId() const {
    for (long long n = 1;; ++n) {
        std::string id = numbered("tl", n);
        bool taken = false;
        for (const auto& e : timelines) taken = taken || e.id == id;
        if (!taken) return id;
    }
}

std::string Document::newTimeline() {
    std::vector<std::string> names;
    for (const auto& info : timelineList()) names.push_back(info.name);
    std::string name;
    for (long long n = 2;; ++n) {
        name = numbered("Untitled Timeline ", n);
        if (!has(names, name)) break;
    }
    std::string id = newTimelineId();
    Step step = stepOfNow("New Timeline");

    Sequence s = twoTrackSequence(name);
    s.width = live.width;
    s.height = live.height;
    s.rate = live.rate;
    s.startTimecode = live.startTimecode;
    s.workingSpace = live.workingSpace;
    s.outputSpace = live.outputSpace;
    s.toneMap = live.toneMap;
    timelines.push_back({id, std::move(s)});
    openTimeline(id);

    generation = ++changeCounter;
    recordStep(std::move(step));
    dravkit::logMessage("edit", "New Timeline \"%s\" (%s; undo: %zu step(s), %.1f MB)",
                        name.c_str(), id.c_str(), undoSteps.size(), megabytes(snapshotBytes));
    if (onStep) onStep("New Timeline");
    return id;
}

bool Document::openTimeline(const std::string& id) {
    if (id == openId) return true;
    TimelineEntry* target = nullptr;
    TimelineEntry* current = nullptr;
    for (auto& e : timelines) {
        if (!target && e.id == id) target = &e;
        if (!current && e.id == openId) current = &e;
    }
    if (!target || !current) return false;
    Sequence taken = std::move(target->sequence);
    target->sequence = Sequence();
    moveProjectLists(live, taken);
    current->sequence = std::move(live);
    live = std::move(taken);
    openId = id;
    noteItemFloor();
    ++revision;
    return true;
}

bool Document::renameTimeline(const std::string& id, const std::string& name) {
    if (name.empty()) return false;
    Sequence* s = sequenceById(id);
    if (!s || s->name == name) return false;
    Step step = stepOfNow("Rename Timeline");
    s->name = name;
    generation = ++changeCounter;
    recordStep(std::move(step));
    ++revision;
    dravkit::logMessage("edit", "Rename Timeline \"%s\" (%s; undo: %zu step(s))", name.c_str(),
                        id.c_str(), undoSteps.size());
    if (onStep) onStep("Rename Timeline");
    return true;
}

std::string Document::duplicateTimeline(const std::string& sourceId, const std::string& wantedName,
                                        std::string& nameGiven) {
    const Sequence* source = sequenceById(sourceId);
    if (!source || wantedName.empty()) return {};
    Sequence copy = *source;
    Sequence scratch;
    moveProjectLists(copy, scratch);

    std::vector<std::string> names;
    for (const auto& info : timelineList()) names.push_back(info.name);
    std::int64_t counter = highestItemNumberOfProject();
    nameGiven = freeName(wantedName, names);
    copy.name = nameGiven;

    auto ids = renumberItems(copy, counter);
    for (auto& track : copy.tracks)
        for (auto& item : track.items) {
            if (item.kind == ds::ItemKind::cadrell)
                item.cadrell.audioRef = mappedOrSame(ids, item.cadrell.audioRef);
            remapPastedFrom(item, ids);
        }
    remapGroupMembers(copy, ids);

    std::string id = newTimelineId();
    Step step = stepOfNow("Duplicate Timeline");
    timelines.push_back({id, std::move(copy)});
    openTimeline(id);
    pushStep(std::move(step), "timeline " + id + " \"" + nameGiven + "\", a copy of " + sourceId +
                                  ", opened");
    return id;
}

void Document::addTimelines(const std::string& label, std::vector<TimelineEntry>&& entries,
                            const Edit& edit) {
    if (!edit) throw std::invalid_argument("an edit without a function");
    Step step = stepOfNow(label);
    std::string idText;
    for (auto& e : entries) {
        Sequence scratch;
        moveProjectLists(e.sequence, scratch);
        idText += (idText.empty() ? "" : ", ") + e.id;
        timelines.push_back(std::move(e));
    }
    noteItemFloor();
    editOpenTimeline(edit);
    pushStep(std::move(step),
             (entries.size() == 1 ? "timeline " : "timelines ") + idText + " added");
}

void Document::addTimeline(const std::string& label, const std::string& id, Sequence&& sequence,
                           const Edit& edit) {
    std::vector<TimelineEntry> one;
    one.push_back({id, std::move(sequence)});
    addTimelines(label, std::move(one), edit);
}

bool Document::removeUnplayedTimeline(const std::string& label, const Edit& edit,
                                      const std::string& id) {
    if (!edit) throw std::invalid_argument("an edit without a function");
    Step step = stepOfNow(label);
    editOpenTimeline(edit);
    bool listed = false;
    for (const auto& e : timelines) listed = listed || e.id == id;
    bool takenOut = !id.empty() && id != openId && !timelinePlayed(id) && listed;
    if (takenOut) {
        std::erase_if(timelines, [&](const TimelineEntry& e) { return e.id == id; });
        timelineCache.erase(id);
        noteItemFloor();
    }
    std::string detail = id.empty()  ? std::string("no timeline taken out")
                         : takenOut ? "timeline " + id + " taken out: nothing plays it any more"
                                    : "timeline " + id + " kept: something plays it";
    pushStep(std::move(step), detail);
    return takenOut;
}

std::vector<std::pair<std::string, std::string>> Document::addTimelinesFrom(
    ds::Project&& other, const std::string& otherPath, std::string& note, const std::string& label) {
    std::vector<std::pair<std::string, std::string>> result;
    if (other.timelines.empty()) {
        note = "no timeline in it";
        return result;
    }
    const std::string otherFolder = ds::folderOf(otherPath);
    const std::string ownFolder = ds::folderOf(filePath.empty() ? sourcePath : filePath);

    std::vector<std::string> ids, names;
    for (const auto& e : timelines) ids.push_back(e.id);
    for (const auto& info : timelineList()) names.push_back(info.name);
    std::int64_t counter = highestItemNumberOfProject();

    std::map<std::string, std::string> timelineIds;
    for (const auto& e : other.timelines) timelineIds[e.id] = freeTimelineId(ids);

    Sequence& first = other.timelines.front().sequence;

    std::map<std::string, std::string> groupIds;
    std::vector<ds::SourceGroup> groupsAdded = matchSourceGroups(live.sourceGroups, first.sourceGroups, groupIds);

    // Entries of a list whose file this project does not have yet.
    auto newEntries = [&](const auto& own, const auto& incoming, bool dropEmptyPath) {
        std::set<std::string> paths;
        for (const auto& e : own) paths.insert(ds::resolveMediaRef(e.source, ownFolder));
        std::vector<std::decay_t<decltype(incoming.front())>> added;
        for (const auto& e : incoming) {
            auto copy = e;
            copy.source = resolvedMediaRef(otherFolder, e.source);
            if (copy.source.path.empty() ? dropEmptyPath : !paths.insert(copy.source.path).second)
                continue;
            added.push_back(std::move(copy));
        }
        return added;
    };
    auto mediaAdded = newEntries(live.media, first.media, true);
    auto stabilizationAdded = newEntries(live.stabilization, first.stabilization, false);
    auto rangesAdded = newEntries(live.ranges, first.ranges, false);

    std::vector<ds::FxPreset> presetsAdded;
    std::int64_t pr = highestNumbered(live.fxPresets, 'p', 'r');
    for (const auto& preset : first.fxPresets) {
        bool same = std::any_of(live.fxPresets.begin(), live.fxPresets.end(), [&](const ds::FxPreset& own) {
            return own.name == preset.name && own.effect == preset.effect &&
                   own.values == preset.values && own.keyframes == preset.keyframes;
        });
        if (same) continue;
        ds::FxPreset copy = preset;
        copy.id = numbered("pr", ++pr);
        presetsAdded.push_back(std::move(copy));
    }

    std::size_t incomingMedia = first.media.size(), incomingGroups = first.sourceGroups.size();
    std::int64_t itemsRenumbered = 0;
    std::vector<TimelineEntry> entries;
    for (auto& e : other.timelines) {
        Sequence& s = e.sequence;
        s.name = freeName(s.name, names);
        names.push_back(s.name);
        std::int64_t before = counter;
        auto itemIds = renumberItems(s, counter);
        itemsRenumbered += counter - before;
        for (auto& track : s.tracks)
            for (auto& item : track.items) {
                item.group = mappedOrEmpty(groupIds, item.group);
                if (item.kind == ds::ItemKind::cadrell) {
                    item.cadrell.sourceGroup = mappedOrEmpty(groupIds, item.cadrell.sourceGroup);
                    item.cadrell.audioRef = mappedOrSame(itemIds, item.cadrell.audioRef);
                    resolveRelativePaths(item.cadrell.settings, otherFolder);
                } else if (item.kind == ds::ItemKind::lottie) {
                    item.lottie.file = resolvedMediaRef(otherFolder, item.lottie.file);
                } else if (item.kind == ds::ItemKind::clip) {
                    if (!item.clip.timeline.empty()) {
                        auto it = timelineIds.find(item.clip.timeline);
                        item.clip.timeline = it != timelineIds.end() ? it->second
                                                                     : "missing-" + item.clip.timeline;
                    } else {
                        item.clip.source = resolvedMediaRef(otherFolder, item.clip.source);
                    }
                }
                remapPastedFrom(item, itemIds);
            }
        remapGroupMembers(s, itemIds);
        Sequence scratch;
        moveProjectLists(s, scratch);
        const std::string& fresh = timelineIds[e.id];
        result.emplace_back(fresh, s.name);
        entries.push_back({fresh, std::move(s)});
    }

    Step step = stepOfNow(label);
    const std::size_t added = entries.size();
    for (auto& e : entries) timelines.push_back(std::move(e));
    const std::size_t groupsCount = groupsAdded.size(), mediaCount = mediaAdded.size();
    const std::size_t stabCount = stabilizationAdded.size(), rangeCount = rangesAdded.size();
    for (auto& g : groupsAdded) live.sourceGroups.push_back(std::move(g));
    for (auto& m : mediaAdded) live.media.push_back(std::move(m));
    for (auto& m : stabilizationAdded) live.stabilization.push_back(std::move(m));
    for (auto& m : rangesAdded) live.ranges.push_back(std::move(m));
    for (auto& p : presetsAdded) live.fxPresets.push_back(std::move(p));
    noteItemFloor();

    countChange();
    recordStep(std::move(step));
    note = dravkit::formatString(
        "%zu timeline(s), %d item(s); the library: %zu file(s) added (%zu of its kept as this "
        "project has them), %zu group(s) added (%zu of its the same as this project's), %zu "
        "stabilized source(s), %zu range(s)",
        added, static_cast<int>(itemsRenumbered), mediaCount, incomingMedia - mediaCount,
        groupsCount, incomingGroups - groupsCount, stabCount, rangeCount);
    dravkit::logMessage("edit", "%s (undo: %zu step(s), %.1f MB)", label.c_str(), undoSteps.size(),
                        megabytes(snapshotBytes));
    if (onStep) onStep(label);
    return result;
}

}  // namespace quor
