#include "quor/document/document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "dravkit/log.h"
#include "dravkit/sequence/cadrell_project.h"
#include "dravkit/sequence/project_file.h"
#include "dravkit/sequence/paths.h"
#include "quor/document/timecode.h"

namespace quor {

namespace ds = dravkit::sequence;

OpenServices& openServices() {
    // Engine projects are read by the sequence model itself; the other
    // readers belong to subsystems that install them.
    static OpenServices services = [] {
        OpenServices s;
        s.importCadrellProject = &ds::importCadrellProject;
        return s;
    }();
    return services;
}

void moveProjectLists(Sequence& from, Sequence& to) {
    if (&from == &to) return;
    to.sourceGroups = std::move(from.sourceGroups);
    to.media = std::move(from.media);
    to.stabilization = std::move(from.stabilization);
    to.ranges = std::move(from.ranges);
    to.fxPresets = std::move(from.fxPresets);
    to.bookmarks = std::move(from.bookmarks);
    from.sourceGroups.clear();
    from.media.clear();
    from.stabilization.clear();
    from.ranges.clear();
    from.fxPresets.clear();
    from.bookmarks.clear();
}

namespace {

std::string stemOf(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

}  // namespace

Sequence Document::twoTrackSequence(std::string name) {
    Sequence s;
    s.name = std::move(name);
    for (const char* id : {"t1", "t2"}) {
        ds::Track t;
        t.id = id;
        s.tracks.push_back(std::move(t));
    }
    return s;
}

Document::Document() {
    live = twoTrackSequence("Untitled Timeline");
    live.workingSpace = "dwg";
    live.outputSpace = "rec709";
    timelines.push_back({"tl1", Sequence()});
    openId = "tl1";
}

const Sequence* Document::timeline(const std::string& id) {
    if (id == openId) return &live;
    const TimelineEntry* entry = nullptr;
    for (const auto& e : timelines)
        if (e.id == id) {
            entry = &e;
            break;
        }
    if (!entry) return nullptr;
    CachedTimeline& cached = timelineCache[id];
    if (cached.stamp == revision) return &cached.sequence;
    cached.sequence = entry->sequence;
    cached.sequence.sourceGroups = live.sourceGroups;
    cached.sequence.media = live.media;
    cached.sequence.stabilization = live.stabilization;
    cached.sequence.ranges = live.ranges;
    cached.sequence.bookmarks = live.bookmarks;
    cached.sequence.fxPresets = live.fxPresets;
    cached.stamp = revision;
    cached.contentKey = 0;
    return &cached.sequence;
}

Sequence* Document::sequenceById(const std::string& id) {
    if (id == openId) return &live;
    for (auto& e : timelines)
        if (e.id == id) return &e.sequence;
    return nullptr;
}

const Sequence* Document::sequenceById(const std::string& id) const {
    return const_cast<Document*>(this)->sequenceById(id);
}

std::string Document::timelineName(const std::string& id) const {
    if (id == openId) return live.name;
    for (const auto& e : timelines)
        if (e.id == id) return e.sequence.name;
    return {};
}

std::vector<Document::TimelineInfo> Document::timelineList() const {
    std::vector<TimelineInfo> list;
    list.reserve(timelines.size());
    for (const auto& e : timelines) {
        bool open = e.id == openId;
        const Sequence& s = open ? live : e.sequence;
        list.push_back({e.id, s.name, s.endFrame(), s.width, s.height, s.rate, open});
    }
    return list;
}

std::string Document::describeTimeline() const {
    std::string where;
    if (timelines.size() >= 2) {
        std::size_t place = 0;
        for (std::size_t i = 0; i < timelines.size(); ++i)
            if (timelines[i].id == openId) place = i + 1;
        where = dravkit::formatString(" (timeline %s, %zu of %zu)", openId.c_str(), place,
                                      timelines.size());
    }
    std::string trackSummary;
    std::size_t items = 0;
    for (const auto& t : live.tracks) {
        if (!trackSummary.empty()) trackSummary += ", ";
        trackSummary += live.trackLabel(t) + " " + std::to_string(t.items.size());
        items += t.items.size();
    }
    double fps = live.rate.den > 0
                     ? static_cast<double>(live.rate.num) / static_cast<double>(live.rate.den)
                     : 25.0;
    std::int64_t length = live.endFrame();
    return dravkit::formatString(
        "\"%s\"%s %dx%d at %lld/%lld (%.3f fps), %zu tracks (%s), %zu items, %lld frames (%s)",
        live.name.c_str(), where.c_str(), live.width, live.height,
        static_cast<long long>(live.rate.num), static_cast<long long>(live.rate.den), fps,
        live.tracks.size(), trackSummary.c_str(), items, static_cast<long long>(length),
        formatTimecode(length, live.rate).c_str());
}

std::string Document::displayName() const {
    if (!filePath.empty()) return stemOf(filePath);
    if (!sourcePath.empty()) return stemOf(sourcePath);
    return "Untitled";
}

std::string Document::sourceDescription() const {
    if (sourcePath.empty()) return {};
    if (importReport) return "an " + importReport->sourceFormat + " timeline";
    return "a cadrell project";
}

std::uint64_t Document::contentKey(const std::string& id) {
    std::vector<std::string> inProgress;
    return contentKeyOf(id, inProgress);
}

std::uint64_t Document::contentKeyOf(const std::string& id, std::vector<std::string>& inProgress) {
    const Sequence* t = timeline(id);
    if (!t) return 0;
    const bool open = id == openId;
    if (!open) {
        auto it = timelineCache.find(id);
        if (it != timelineCache.end() && it->second.contentKey != 0) return it->second.contentKey;
    }
    // A nesting loop cannot be read from a file, but must never recurse forever.
    if (std::find(inProgress.begin(), inProgress.end(), id) != inProgress.end()) return 0;
    inProgress.push_back(id);

    Sequence copy = *t;
    copy.name.clear();
    copy.state = ds::Json();
    copy.sourceGroups.clear();
    copy.media.clear();
    copy.bookmarks.clear();
    copy.fxPresets.clear();
    std::uint64_t h = 0x14650fb0739d0383ULL;
    auto mix = [&h](const std::string& bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 0x100000001b3ULL;
        }
    };
    mix(ds::sequenceDocument(copy, ""));
    for (const std::string& played : copy.nestedTimelineIds()) {
        std::uint64_t nested = played == id ? 0 : contentKeyOf(played, inProgress);
        char buf[24];
        std::snprintf(buf, sizeof buf, "|%016llx", static_cast<unsigned long long>(nested));
        mix(played + buf);
    }
    inProgress.pop_back();
    if (h == 0) h = 1;
    if (!open) timelineCache[id].contentKey = h;
    return h;
}

ds::Project Document::project() const {
    ds::Project p;
    p.timelines.reserve(timelines.size());
    for (const auto& e : timelines) p.timelines.push_back({e.id, e.id == openId ? live : e.sequence});
    p.open = openId;
    p.cloudId = cloudId;
    return p;
}

ds::ProjectView Document::projectView() const {
    ds::ProjectView v;
    v.timelines.reserve(timelines.size());
    for (const auto& e : timelines) v.timelines.push_back({&e.id, e.id == openId ? &live : &e.sequence});
    v.open = openId;
    v.cloudId = cloudId;
    return v;
}

void Document::load(ds::Project&& p) {
    timelines.clear();
    openId = p.open;
    cloudId = p.cloudId;
    // A project made in code may name no timeline as open: take the first.
    bool found = false;
    for (const auto& e : p.timelines) found = found || e.id == openId;
    if (!found && !p.timelines.empty()) openId = p.timelines.front().id;
    for (auto& e : p.timelines) {
        if (e.id != openId) {
            Sequence scratch;
            moveProjectLists(e.sequence, scratch);
            timelines.push_back({e.id, std::move(e.sequence)});
        } else {
            live = std::move(e.sequence);
            timelines.push_back({e.id, Sequence()});
        }
    }
    noteItemFloor();
}

void Document::noteItemFloor() {
    std::int64_t floor = 0;
    for (const auto& e : timelines)
        if (e.id != openId) floor = std::max(floor, e.sequence.highestItemNumber());
    live.itemNumberFloor = floor;
}

bool Document::setMediaBookmark(const std::string& path, const std::string& bookmark,
                                bool countAsChange) {
    bool changed = false;
    for (auto& m : live.media)
        if (m.source.path == path && m.bookmark != bookmark) {
            m.bookmark = bookmark;
            changed = true;
        }
    if (changed && countAsChange) generation = ++changeCounter;
    return changed;
}

bool Document::setMediaFacts(const std::string& path, std::int64_t size, double duration,
                             const std::string& mtime) {
    for (auto& m : live.media) {
        if (m.source.path != path) continue;
        if (m.size == size && std::fabs(m.duration - duration) < 0.000001 && m.mtime == mtime)
            return false;
        m.size = size;
        m.duration = duration;
        m.mtime = mtime;
        return true;
    }
    return false;
}

bool Document::setMediaMusic(const std::string& path, const ds::MusicInfo& r) {
    bool changed = false;
    for (auto& m : live.media) {
        if (m.source.path != path) continue;
        auto& k = m.music;
        if (k.status == r.status && k.source == r.source && k.licenseURL == r.licenseURL &&
            k.reason == r.reason && k.attribution == r.attribution)
            continue;
        k.status = r.status;
        k.source = r.source;
        k.licenseURL = r.licenseURL;
        k.reason = r.reason;
        k.attribution = r.attribution;
        changed = true;
    }
    return changed;
}

}  // namespace quor
