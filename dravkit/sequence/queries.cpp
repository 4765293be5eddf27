// Look-ups, ids, track labels, nesting, source ranges and the time mapping
// of clips.

#include "dravkit/sequence/paths.h"
#include "dravkit/sequence/records.h"
#include "dravkit/sequence/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace dravkit::sequence {

namespace {

constexpr int64_t kNoLimit = 2305843009213693951LL;  // 2^61 - 1
constexpr double kSlack = 0.000001;

// The track and place of the first item with that id, looked up without
// stamping any track.
bool placeOfItem(const Sequence& seq, const std::string& id, size_t& track, size_t& at) {
    for (track = 0; track < seq.tracks.size(); ++track) {
        const auto& items = seq.tracks[track].items;
        for (at = 0; at < items.size(); ++at)
            if (items[at].id == id) return true;
    }
    return false;
}

template <typename Seq>
auto findTrackIn(Seq& seq, const std::string& id) -> decltype(&seq.tracks[0]) {
    for (auto& track : seq.tracks)
        if (track.id == id) return &track;
    return nullptr;
}

// Index of the first track with the same id; -1 when there is none.
int64_t trackIndex(const Sequence& seq, const Track& track) {
    for (size_t i = 0; i < seq.tracks.size(); ++i)
        if (seq.tracks[i].id == track.id) return static_cast<int64_t>(i);
    return -1;
}

int64_t mediaFramesInUse(const Item& item) {
    double n = std::ceil(static_cast<double>(item.duration) * item.clip.speed - kSlack);
    return std::max<int64_t>(1, static_cast<int64_t>(n));
}

bool playsForward(const ClipPart& clip) { return clip.speed > 0; }

}  // namespace

bool isIdentity(const Transform& t) {
    return t.scale == 1.0 && t.x == 0 && t.y == 0 && t.rotationDeg == 0 && !t.flipH && !t.flipV;
}

bool isNeutralAudio(const MasterOutput& m) {
    auto noKeys = [&m](const char* key) {
        auto it = m.keyframes.find(key);
        return it == m.keyframes.end() || it->second.empty();
    };
    return m.volumeDb == 0 && m.pan == 0 && !m.mute && m.audioEffects.kind == Json::Kind::Null && noKeys("volumeDb") &&
           noKeys("pan");
}

bool TextStyle::operator==(const TextStyle& o) const {
    return font == o.font && weight == o.weight && size == o.size && color == o.color && outline == o.outline &&
           outlineColor == o.outlineColor && box == o.box && boxColor == o.boxColor && boxOpacity == o.boxOpacity &&
           align == o.align && position == o.position && margin == o.margin && extra.equals(o.extra);
}

// Only the track of the item found is stamped as changed.
Item* Sequence::findItem(const std::string& id) {
    size_t track = 0, at = 0;
    return placeOfItem(*this, id, track, at) ? &tracks[track].items[at] : nullptr;
}
const Item* Sequence::findItem(const std::string& id) const {
    size_t track = 0, at = 0;
    return placeOfItem(*this, id, track, at) ? &tracks[track].items[at] : nullptr;
}
Track* Sequence::findTrack(const std::string& id) { return findTrackIn(*this, id); }
const Track* Sequence::findTrack(const std::string& id) const { return findTrackIn(*this, id); }

Track* Sequence::trackOfItem(const std::string& id) {
    return const_cast<Track*>(static_cast<const Sequence*>(this)->trackOfItem(id));
}
const Track* Sequence::trackOfItem(const std::string& id) const {
    for (const auto& track : tracks)
        for (const auto& item : track.items)
            if (item.id == id) return &track;
    return nullptr;
}

SourceGroup* Sequence::findGroup(const std::string& id) {
    return const_cast<SourceGroup*>(static_cast<const Sequence*>(this)->findGroup(id));
}
const SourceGroup* Sequence::findGroup(const std::string& id) const {
    if (id.empty()) return nullptr;
    for (const auto& group : sourceGroups)
        if (group.id == id) return &group;
    return nullptr;
}

Project::Timeline* Project::find(const std::string& id) {
    for (auto& t : timelines)
        if (t.id == id) return &t;
    return nullptr;
}

const Project::Timeline* Project::find(const std::string& id) const {
    for (auto& t : timelines)
        if (t.id == id) return &t;
    return nullptr;
}

int64_t Sequence::endFrame() const {
    int64_t end = 0;
    bool any = false;
    for (auto& track : tracks)
        for (auto& item : track.items) {
            int64_t e = item.start + item.duration;
            if (!any || e > end) end = e;
            any = true;
        }
    return end;
}

int64_t idNumber(const std::string& id, char letter) {
    if (id.size() < 2 || id[0] != letter) return 0;
    uint64_t n = 0;
    for (size_t i = 1; i < id.size(); ++i) {
        char c = id[i];
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    return static_cast<int64_t>(n);
}

int64_t Sequence::highestItemNumber() const {
    int64_t best = 0;
    for (auto& track : tracks)
        for (auto& item : track.items) best = std::max(best, idNumber(item.id, 'i'));
    return best;
}

namespace {

// Built by appending: GCC 12 warns falsely about "x" + std::to_string(n).
std::string lettered(char letter, int64_t n) {
    std::string s(1, letter);
    s += std::to_string(n);
    return s;
}

}  // namespace

std::string Sequence::newItemId() const {
    return lettered('i', std::max(itemNumberFloor, highestItemNumber()) + 1);
}

std::string Sequence::newTrackId() const {
    int64_t best = 0;
    for (auto& track : tracks) best = std::max(best, idNumber(track.id, 't'));
    return lettered('t', best + 1);
}

void Sequence::addMedia(const std::string& path, const std::string& projectPath) {
    const std::string folder = folderOf(projectPath);
    for (const MediaEntry& entry : media)
        if (entry.source.path == path || resolveMediaRef(entry.source, folder) == path) return;
    MediaEntry entry;
    entry.source.path = path;
    media.push_back(std::move(entry));
}

std::string Sequence::trackLabel(const Track& track) const {
    int64_t index = trackIndex(*this, track);
    if (index < 0) return "T?";
    return lettered('T', static_cast<int64_t>(tracks.size()) - index);
}

std::string Sequence::trackName(const Track& track) const {
    if (!track.name.empty()) return track.name;
    return "Track " + trackLabel(track).substr(1);
}

std::string Sequence::trackTitle(const Track& track) const {
    std::string label = trackLabel(track);
    return track.name.empty() ? label : label + " " + track.name;
}

bool Sequence::setTrackName(const std::string& trackId, const std::string& name) {
    Track* track = findTrack(trackId);
    if (!track) return false;
    const char* blanks = " \t\r\n";
    size_t first = name.find_first_not_of(blanks);
    std::string trimmed;
    if (first != std::string::npos) trimmed = name.substr(first, name.find_last_not_of(blanks) - first + 1);
    // A name equal to the automatic one is stored empty, so the track keeps
    // following its position.
    if (trimmed == "Track " + trackLabel(*track).substr(1)) trimmed.clear();
    if (trimmed == track->name) return false;
    track->name = std::move(trimmed);
    return true;
}

std::vector<std::string> Sequence::nestedTimelineIds() const {
    std::vector<std::string> ids;
    for (auto& track : tracks)
        for (auto& item : track.items) {
            if (item.kind != ItemKind::clip || item.clip.timeline.empty()) continue;
            if (std::find(ids.begin(), ids.end(), item.clip.timeline) == ids.end()) ids.push_back(item.clip.timeline);
        }
    return ids;
}

namespace {

struct CycleWalk {
    const Project& project;
    std::unordered_map<std::string, int> state;
    std::vector<std::string> path;
    std::string text;

    void visit(const std::string& id) {
        if (!text.empty()) return;
        const Project::Timeline* timeline = project.find(id);
        if (!timeline) return;
        state[id] = 1;
        path.push_back(id);
        for (const std::string& nested : timeline->sequence.nestedTimelineIds()) {
            if (!project.find(nested)) continue;
            int s = state[nested];
            if (s == 1) {
                auto from = std::find(path.begin(), path.end(), nested);
                for (auto it = from; it != path.end(); ++it) text += *it + " > ";
                text += nested;
                return;
            }
            if (s == 0) {
                visit(nested);
                if (!text.empty()) return;
            }
        }
        path.pop_back();
        state[id] = 2;
    }
};

}  // namespace

std::string nestingCycle(const Project& project) {
    CycleWalk walk{project, {}, {}, {}};
    for (auto& timeline : project.timelines) {
        if (walk.state[timeline.id] == 0) walk.visit(timeline.id);
        if (!walk.text.empty()) break;
    }
    return walk.text;
}

std::vector<std::string> reachableTimelines(const std::string& rootId,
                                            const std::function<const Sequence*(const std::string&)>& lookup) {
    std::vector<std::string> result;
    std::vector<std::string> stack{rootId};
    while (!stack.empty()) {
        std::string id = std::move(stack.back());
        stack.pop_back();
        const Sequence* seq = lookup(id);
        if (!seq) continue;
        for (std::string& nested : seq->nestedTimelineIds()) {
            if (std::find(result.begin(), result.end(), nested) != result.end()) continue;
            result.push_back(nested);
            stack.push_back(std::move(nested));
        }
    }
    return result;
}

SourceRange* Sequence::findRange(const std::string& path, const std::string& folder) {
    for (auto& range : ranges)
        if (range.source.path == path || resolveMediaRef(range.source, folder) == path) return &range;
    return nullptr;
}

bool Sequence::setRange(const std::string& path, const std::string& folder, int64_t in, int64_t out) {
    SourceRange* found = findRange(path, folder);
    if (in >= out) {
        if (!found) return false;
        ranges.erase(ranges.begin() + (found - ranges.data()));
        return true;
    }
    if (!found) {
        ranges.push_back(SourceRange{MediaRef{path, {}}, in, out});
        return true;
    }
    if (found->in == in && found->out == out) return false;
    found->in = in;
    found->out = out;
    return true;
}

const char* itemKindName(ItemKind kind) {
    switch (kind) {
    case ItemKind::clip: return "clip";
    case ItemKind::cadrell: return "cadrell";
    case ItemKind::title: return "title";
    case ItemKind::lottie: return "lottie";
    case ItemKind::subtitle: return "subtitle";
    case ItemKind::fxregion: return "fxregion";
    case ItemKind::generate: return "generate";
    }
    return "clip";
}

bool parseItemKind(const std::string& word, ItemKind& out) {
    for (int32_t k = 0; k <= 6; ++k) {
        if (word == itemKindName(static_cast<ItemKind>(k))) {
            out = static_cast<ItemKind>(k);
            return true;
        }
    }
    return false;
}

double signedSpeed(const ClipPart& clip) {
    if (!(clip.speed > 0)) return 0;  // a hold, NaN included
    return clip.reverse ? -clip.speed : clip.speed;
}

bool isRetimed(const ClipPart& clip) { return clip.speed != 1.0 || clip.reverse; }

std::string speedLabel(const ClipPart& clip) {
    if (!(clip.speed > 0)) return "hold";
    if (!isRetimed(clip)) return "";
    double percent = static_cast<double>(roundHalfAway(clip.speed * 1000)) / 10;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%g %%", clip.reverse ? "reverse " : "", percent);
    return buf;
}

int64_t ClipPart::mediaFrames(int64_t n) const { return roundHalfAway(static_cast<double>(n) * signedSpeed(*this)); }

double Item::sourceTimeAt(double t) const {
    return static_cast<double>(clip.in) + (t - static_cast<double>(start)) * signedSpeed(clip);
}

int64_t Item::sourceFrameAt(int64_t f) const {
    double d = static_cast<double>(f - start) * signedSpeed(clip) + static_cast<double>(clip.in);
    if (clip.reverse && playsForward(clip)) return static_cast<int64_t>(std::ceil(d - kSlack));
    return static_cast<int64_t>(std::floor(d + kSlack));
}

double Item::sourceSecondsAt(double seconds, const Rate& rate) const {
    double fps = rate.den <= 0 ? 25.0 : static_cast<double>(rate.num) / static_cast<double>(rate.den);
    double m = (fps * seconds - static_cast<double>(start)) * signedSpeed(clip) + static_cast<double>(clip.in);
    if (clip.reverse && playsForward(clip)) return (m + 1) / fps;
    return m / fps;
}

void Item::sourceSpan(int64_t& first, int64_t& end) const {
    if (!playsForward(clip)) {
        first = clip.in;
        end = clip.in + 1;
        return;
    }
    int64_t n = mediaFramesInUse(*this);
    if (clip.reverse) {
        first = clip.in - n + 1;
        end = clip.in + 1;
    } else {
        first = clip.in;
        end = clip.in + n;
    }
}

double Item::timelineFrameOf(double m) const {
    double s = signedSpeed(clip);
    if (s == 0) return static_cast<double>(start);
    return static_cast<double>(start) + (m - static_cast<double>(clip.in)) / s;
}

void Item::extendLimits(int64_t mediaLength, int64_t& left, int64_t& right) const {
    if (!playsForward(clip)) {
        left = right = kNoLimit;
        return;
    }
    int64_t first = 0, after = 0;
    sourceSpan(first, after);
    double speed = clip.speed;
    int64_t head = std::max<int64_t>(0, static_cast<int64_t>(std::floor(static_cast<double>(first) / speed + kSlack)));
    int64_t tail = kNoLimit;
    if (mediaLength > 0)
        tail = std::max<int64_t>(
            0, static_cast<int64_t>(std::floor(static_cast<double>(mediaLength - after) / speed + kSlack)));
    if (clip.reverse) {
        left = tail;
        right = head;
    } else {
        left = head;
        right = tail;
    }
}

Rate rateFromFps(double fps) {
    for (int64_t c : {24000, 30000, 48000, 60000, 120000})
        if (std::fabs(fps - static_cast<double>(c) / 1001.0) < 0.005) return Rate{c, 1001};
    if (fps > 0) {
        int64_t whole = roundHalfAway(fps);
        if (std::fabs(fps - static_cast<double>(whole)) <= kSlack) return Rate{whole, 1};
    }
    return Rate{roundHalfAway(fps * 1000), 1000};
}

bool Item::pictureKind() const {
    switch (kind) {
        case ItemKind::clip: return clip.picture;
        case ItemKind::subtitle:
        case ItemKind::fxregion: return false;
        default: return true;
    }
}

void Sequence::neighboursOf(const Item& item, std::string& before, std::string& after) const {
    before.clear();
    after.clear();
    const Track* track = trackOfItem(item.id);
    if (!track) return;
    const int64_t end = item.start + item.duration;
    for (const Item& other : track->items) {
        if (&other == &item || other.id == item.id) continue;
        if (other.start + other.duration == item.start) before = other.id;
        if (other.start == end) after = other.id;
    }
}

}  // namespace dravkit::sequence
