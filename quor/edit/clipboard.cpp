// The copied-clips record and text, the clipboards it is put on, and window ids.
#include "quor/edit/clipboard.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include <unistd.h>

#include "dravkit/log.h"
#include "dravkit/sequence/project_file.h"

namespace quor {

namespace ds = dravkit::sequence;
using ds::Json;

namespace {

constexpr const char* kBundlePrefix = "com.pm.cadrell";
constexpr std::int64_t kClipsVersion = 1;

struct ClipsStore {
    std::mutex mutex;
    std::string text;
    std::uint64_t counter = 0;
};

struct TickSet {
    PasteTicks ticks{true, true, true, true, true};
    bool set = false;
};

struct SettingsStore {
    std::mutex mutex;
    std::string text;
    TickSet ticks[2];
};

ClipsStore& clipsStore() {
    static ClipsStore* store = new ClipsStore;
    return *store;
}

SettingsStore& settingsStore() {
    static SettingsStore* store = new SettingsStore;
    return *store;
}

// The process-wide own copy: used on the UI thread only.
struct OwnCopy {
    bool has = false;
    CopiedClips copy;
    std::uint64_t sequence = 0;
};

OwnCopy& ownCopy() {
    static OwnCopy* own = new OwnCopy;
    return *own;
}

void systemWrite(const std::string& format, const std::string& text) {
    if (systemClipboard().write) systemClipboard().write(format, text);
}

std::string systemRead(const std::string& format) {
    const SystemClipboard& c = systemClipboard();
    if (!c.read || !(c.has && c.has(format))) return {};
    std::string text = c.read(format);
    // The clipboard's block ends at its first NUL.
    if (std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

bool systemHas(const std::string& format) { return systemClipboard().has && systemClipboard().has(format); }

std::uint64_t systemSequence() {
    return systemClipboard().sequenceNumber ? systemClipboard().sequenceNumber() : 0;
}

std::string notOurClips() {
    return "not our clips (" + clipsFormat() + ", version " + std::to_string(kClipsVersion) + ")";
}

std::string stringMember(const Json& object, const char* key) {
    const Json* v = object.find(key);
    return v && v->kind == Json::String ? v->text : std::string();
}

}  // namespace

SystemClipboard& systemClipboard() {
    static SystemClipboard* clipboard = new SystemClipboard;
    return *clipboard;
}

std::string clipboardTarget(const std::string& format) { return "application/x-cadrell-quor-" + format; }

std::string clipsFormat() { return std::string(kBundlePrefix) + ".clips"; }
std::string clipSettingsFormat() { return std::string(kBundlePrefix) + ".clip-settings"; }

std::string clipsJson(const CopiedClips& clips) {
    ds::Project carrier;
    const std::string carrierId = clips.trackRanks.timelineId.empty() ? "tl1" : clips.trackRanks.timelineId;
    ds::Sequence seq;
    seq.name = clips.project;
    seq.rate = clips.rate;
    for (const auto& [trackId, item] : clips.items) {
        ds::Track* track = seq.findTrack(trackId);
        if (!track) {
            seq.tracks.emplace_back();
            seq.tracks.back().id = trackId;
            track = &seq.tracks.back();
        }
        track->items.push_back(item);
    }
    seq.media = clips.media;
    seq.sourceGroups = clips.sourceGroups;
    seq.stabilization = clips.stabilization;
    carrier.timelines.push_back({carrierId, std::move(seq)});
    for (const auto& [id, timeline] : clips.timelines) carrier.timelines.push_back({id, timeline});
    carrier.open = carrierId;

    Json ranks = Json::makeObject();
    for (const auto& [trackId, rank] : clips.trackRanks.ranks) ranks.set(trackId, Json::makeInt(rank));
    Json root = Json::makeObject();
    root.set("format", Json::makeString(clipsFormat()));
    root.set("version", Json::makeInt(kClipsVersion));
    root.set("owner", Json::makeString(clips.owner));
    root.set("project", Json::makeString(clips.project));
    root.set("path", Json::makeString(clips.path));
    root.set("ranks", std::move(ranks));
    root.set("clips", Json::makeString(ds::writeProject(carrier, clips.path)));
    return root.compact();
}

bool parseClipsJson(const std::string& text, CopiedClips& out, std::string& error) {
    Json root;
    std::string parseError;
    if (!Json::parse(text, root, parseError)) {
        error = parseError;
        return false;
    }
    const Json* format = root.find("format");
    const Json* version = root.find("version");
    const Json* clipsText = root.find("clips");
    if (root.kind != Json::Object || !format || format->kind != Json::String || format->text != clipsFormat() ||
        !version || version->integer(0) != kClipsVersion || !clipsText || clipsText->kind != Json::String) {
        error = notOurClips();
        return false;
    }
    CopiedClips copy;
    copy.owner = stringMember(root, "owner");
    copy.project = stringMember(root, "project");
    copy.path = stringMember(root, "path");

    ds::Project carrier;
    if (!ds::readProject(clipsText->text, carrier, error)) return false;
    ds::Project::Timeline& first = carrier.timelines.front();
    copy.trackRanks.timelineId = first.id;
    copy.rate = first.sequence.rate;
    for (auto& track : first.sequence.tracks)
        for (auto& item : track.items) copy.items.emplace_back(track.id, std::move(item));
    copy.media = std::move(first.sequence.media);
    copy.sourceGroups = std::move(first.sequence.sourceGroups);
    copy.stabilization = std::move(first.sequence.stabilization);
    if (const Json* ranks = root.find("ranks"); ranks && ranks->kind == Json::Object)
        for (const auto& [key, value] : ranks->members)
            copy.trackRanks.ranks[key] = static_cast<std::int32_t>(value.integer(0));
    for (std::size_t i = 1; i < carrier.timelines.size(); ++i) {
        ds::Sequence& s = carrier.timelines[i].sequence;
        s.media.clear();
        s.sourceGroups.clear();
        s.stabilization.clear();
        s.ranges.clear();
        s.bookmarks.clear();
        s.fxPresets.clear();
        copy.timelines.emplace_back(carrier.timelines[i].id, std::move(s));
    }
    if (copy.items.empty()) {
        error = "no item in it";
        return false;
    }
    out = std::move(copy);
    return true;
}

std::size_t putClips(CopiedClips&& clips, bool isPrivate) {
    const std::string text = clipsJson(clips);
    OwnCopy& own = ownCopy();
    own.sequence = writeClipsText(text, isPrivate);
    own.copy = std::move(clips);
    own.has = true;
    return text.size();
}

bool readClips(bool isPrivate, CopiedClips& out, std::string& source, std::string* unreadable) {
    if (unreadable) unreadable->clear();
    OwnCopy& own = ownCopy();
    std::uint64_t sequence = 0;
    const std::string text = readClipsText(isPrivate, sequence);
    if (!text.empty()) {
        if (own.has && sequence == own.sequence) {
            out = own.copy;
            source = "this app's copy";
            return true;
        }
        std::string why;
        if (parseClipsJson(text, out, why)) {
            source = isPrivate ? "the automation's pasteboard" : "the pasteboard";
            return true;
        }
        dravkit::logMessage("edit", "the pasteboard's clips cannot be read (%s): this app's own copy instead",
                            why.c_str());
        if (unreadable) *unreadable = why;
    }
    if (!own.has) return false;
    out = own.copy;
    source = "this app's copy";
    return true;
}

bool canPaste(bool isPrivate) { return ownCopy().has || hasClipsText(isPrivate); }

std::string newWindowId() {
    static const std::string processPart = [] {
        const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
        const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100;
        return dravkit::formatString("%d-%llx", static_cast<int>(getpid()), static_cast<unsigned long long>(ticks));
    }();
    static std::atomic<long long> counter{0};
    return processPart + "-w" + std::to_string(++counter);
}

std::string readClipsText(bool isPrivate, std::uint64_t& sequence) {
    if (isPrivate) {
        ClipsStore& store = clipsStore();
        std::lock_guard<std::mutex> lock(store.mutex);
        sequence = store.counter;
        return store.text;
    }
    sequence = systemSequence();
    return systemRead(clipsFormat());
}

std::uint64_t writeClipsText(const std::string& text, bool isPrivate) {
    if (isPrivate) {
        ClipsStore& store = clipsStore();
        std::lock_guard<std::mutex> lock(store.mutex);
        store.text = text;
        return ++store.counter;
    }
    systemWrite(clipsFormat(), text);
    return systemSequence();
}

bool hasClipsText(bool isPrivate) {
    if (isPrivate) {
        ClipsStore& store = clipsStore();
        std::lock_guard<std::mutex> lock(store.mutex);
        return !store.text.empty();
    }
    return systemHas(clipsFormat());
}

std::string readClipSettingsText(bool isPrivate) {
    if (isPrivate) {
        SettingsStore& store = settingsStore();
        std::lock_guard<std::mutex> lock(store.mutex);
        return store.text;
    }
    return systemRead(clipSettingsFormat());
}

void writeClipSettingsText(const std::string& text, bool isPrivate) {
    if (isPrivate) {
        SettingsStore& store = settingsStore();
        std::lock_guard<std::mutex> lock(store.mutex);
        store.text = text;
        return;
    }
    systemWrite(clipSettingsFormat(), text);
}

bool hasClipSettings(bool isPrivate) {
    if (isPrivate) {
        SettingsStore& store = settingsStore();
        std::lock_guard<std::mutex> lock(store.mutex);
        return !store.text.empty();
    }
    return systemHas(clipSettingsFormat());
}

void setPasteSettingsTicks(const PasteTicks& ticks, bool isPrivate) {
    SettingsStore& store = settingsStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    TickSet& set = store.ticks[isPrivate ? 1 : 0];
    set.ticks = ticks;
    set.set = true;
}

PasteTicks pasteSettingsTicks(bool isPrivate) {
    SettingsStore& store = settingsStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    const TickSet& set = store.ticks[isPrivate ? 1 : 0];
    return set.set ? set.ticks : PasteTicks{true, true, true, true, true};
}

}  // namespace quor
