#include "dravkit/sequence/cadrell_project.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "dravkit/sequence/paths.h"
#include "dravkit/sequence/project_file.h"
#include "dravkit/sequence/rounding.h"

namespace dravkit::sequence {

namespace {

using Kind = Json::Kind;

// Frames made from seconds round halves to even.
int64_t framesOf(double seconds, double fps) {
    const double v = std::nearbyint(seconds * fps);
    if (!std::isfinite(v) || v < -9.2e18 || v > 9.2e18) return 0;
    return static_cast<int64_t>(v);
}

double numberOr(const Json* object, const char* key, double fallback) {
    if (!object || object->kind != Kind::Object) return fallback;
    const Json* v = object->find(key);
    return v && v->kind == Kind::Number ? v->number : fallback;
}

std::string stringOr(const Json* object, const char* key) {
    if (!object || object->kind != Kind::Object) return {};
    const Json* v = object->find(key);
    return v && v->kind == Kind::String ? v->text : std::string();
}

bool isReference(const Json& value) { return value.kind == Kind::Object && value.find("inSequence"); }

double fpsOfRate(const Rate& rate) {
    return rate.den < 1 ? 25.0 : static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

Item fxRegion(const Json& range, double fps, std::vector<std::string>* notes) {
    const double s = numberOr(&range, "start", 0);
    const double e = numberOr(&range, "end", 0);
    const Json* off = range.find("off");
    const bool isOff = off && off->kind == Kind::Bool && off->boolean;
    Item region;
    region.kind = ItemKind::fxregion;
    region.start = framesOf(s, fps);
    region.duration = std::max<int64_t>(1, framesOf(e, fps) - region.start);
    region.enabled = !isOff;
    const Json* stack = range.find("stack");
    region.fx.effects = stack ? *stack : Json::makeArray();
    region.fx.hasSourceSec = true;
    region.fx.sourceSec = {s, e};
    Json others = Json::makeObject();
    for (const auto& [key, value] : range.members)
        if (key != "start" && key != "end" && key != "stack" && key != "off") others.members.emplace_back(key, value);
    if (!others.members.empty()) {
        region.extra = Json::makeObject();
        region.extra.set("laneRange", std::move(others));
    }
    std::string note = formatNote("T1: a lane range %.6f-%.6f s", s, e, 0);
    note += formatNote(" -> frames %.0f-%.0f", static_cast<double>(region.start),
                       static_cast<double>(region.start + region.duration), 0);
    if (isOff) note += " (off)";
    appendNote(notes, std::move(note));
    return region;
}

Json laneRanges(const Sequence& timeline, const Item& c, const Json& reference, double fps) {
    Json ranges = Json::makeArray();
    const Track* lane = timeline.findTrack(stringOr(&reference, "track"));
    if (!lane) return ranges;
    const double lead = c.cadrell.leadInSec;
    for (const Item& q : lane->items) {
        if (q.kind != ItemKind::fxregion || !q.fx.transition.empty()) continue;
        if (!(q.start + q.duration > c.start && q.start < c.start + c.duration)) continue;
        const bool exact = q.fx.hasSourceSec && c.start + framesOf(q.fx.sourceSec[0] - lead, fps) == q.start &&
                           c.start + framesOf(q.fx.sourceSec[1] - lead, fps) == q.start + q.duration;
        Json r = Json::makeObject();
        r.set("start", Json::makeNumber(exact ? q.fx.sourceSec[0]
                                              : static_cast<double>(q.start - c.start) / fps + lead));
        r.set("end", Json::makeNumber(exact ? q.fx.sourceSec[1]
                                            : static_cast<double>(q.start + q.duration - c.start) / fps + lead));
        r.members.emplace_back("stack", q.fx.effects.kind == Kind::Null ? Json::makeArray() : q.fx.effects);
        if (!q.enabled) r.members.emplace_back("off", Json::makeBool(true));
        if (const Json* kept = q.extra.find("laneRange"); kept && kept->kind == Kind::Object)
            for (const auto& m : kept->members) r.members.push_back(m);
        ranges.elements.push_back(std::move(r));
    }
    return ranges;
}

}  // namespace

void appendNote(std::vector<std::string>* notes, std::string text) {
    if (notes) notes->push_back(std::move(text));
}

std::string formatNote(const char* format, double a, double b, double c) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

Json wrapInSequence(Json value) {
    Json o = Json::makeObject();
    o.members.emplace_back("inSequence", std::move(value));
    return o;
}

bool checkCadrellHeader(const Json& project, std::string& error) {
    const std::string format = stringOr(&project, "format");
    if (format != "cadrell-project" && format != "tumbreo-project") {
        error = "not a cadrell project (no \"format\": \"cadrell-project\")";
        return false;
    }
    // Another version, older or newer, may mean something this build would
    // get wrong; the engine could not plan the item from it either.
    const double version = numberOr(&project, "version", 0);
    if (version != kCadrellProjectVersion) {
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "project version %g: this build reads version %d", version,
                      int(kCadrellProjectVersion));
        error = buffer;
        return false;
    }
    return true;
}

bool checkCadrellProject(const std::string& text, Json& project, std::string& error) {
    std::string why;
    if (!Json::parse(text, project, why)) {
        error = "not JSON: " + why;
        return false;
    }
    return checkCadrellHeader(project, error);
}

bool importCadrellProject(const std::string& text, const std::string& projectPath, double songSeconds, Sequence& out,
                          std::string& error, std::vector<std::string>* notes) {
    out = Sequence();
    Json project;
    if (!checkCadrellProject(text, project, error)) return false;
    if (!(songSeconds > 0)) {
        error = "the song's duration is unknown";
        return false;
    }
    std::vector<std::string> lines;
    Sequence s;
    const Json* cut = project.find("cut");
    s.rate = rateFromFps(numberOr(cut, "fps", 25));
    const double fps = fpsOfRate(s.rate);
    if (const Json* output = project.find("output"); output && output->kind == Kind::Object) {
        s.width = static_cast<int32_t>(roundHalfAway(numberOr(output, "width", 1920)));
        s.height = static_cast<int32_t>(roundHalfAway(numberOr(output, "height", 1080)));
    }
    s.name = std::filesystem::path(projectPath).stem().string();

    const int64_t n = std::max<int64_t>(1, framesOf(songSeconds, fps));
    lines.push_back(formatNote("song: %.6f s = %.0f frames at %.3f fps", songSeconds, static_cast<double>(n), fps));

    Track effectsLane, cadrellTrack, songTrack;
    cadrellTrack.id = "t1";
    songTrack.id = "t2";
    effectsLane.id = "t3";

    const Json* audio = project.find("audio");
    Item song;
    song.id = "i2";
    song.kind = ItemKind::clip;
    song.duration = n;
    song.clip.source = MediaRef{stringOr(audio, "path"), stringOr(audio, "relative")};
    song.clip.picture = false;
    song.name = std::filesystem::path(song.clip.source.path).filename().string();
    lines.push_back("T3: the song " + song.clip.source.path);

    if (const Json* ranges = project.find("effectRanges"); ranges && ranges->kind == Kind::Array) {
        int64_t number = 3;
        for (const Json& range : ranges->elements) {
            if (range.kind != Kind::Object) continue;
            Item region = fxRegion(range, fps, &lines);
            region.id = "i" + std::to_string(number++);
            effectsLane.items.push_back(std::move(region));
        }
    }

    Item item;
    item.id = "i1";
    item.kind = ItemKind::cadrell;
    item.duration = n;
    item.name = s.name;
    item.cadrell.audioRef = "i2";
    item.cadrell.settings = Json::makeObject();
    std::size_t kept = 0;
    // Only a key's first member moves into the timeline (as find() reads it);
    // a repeated one stays a plain setting, else each write would give every
    // repeat the whole list again and the list would grow with each save.
    bool audioTaken = false, rangesTaken = false, bookmarksTaken = false;
    auto first = [](bool& taken) { return !std::exchange(taken, true); };
    for (const auto& [key, value] : project.members) {
        if (key == "audio" && first(audioTaken)) {
            Json where = Json::makeObject();
            where.set("track", Json::makeString("t2"));
            where.set("item", Json::makeString("i2"));
            item.cadrell.settings.members.emplace_back(key, wrapInSequence(std::move(where)));
        } else if (key == "effectRanges" && first(rangesTaken)) {
            Json where = Json::makeObject();
            where.set("track", Json::makeString("t3"));
            item.cadrell.settings.members.emplace_back(key, wrapInSequence(std::move(where)));
        } else if (key == "bookmarks" && first(bookmarksTaken)) {
            if (value.kind == Kind::Array)
                for (const Json& b : value.elements)
                    if (b.kind == Kind::Object) s.bookmarks.push_back({stringOr(&b, "path"), stringOr(&b, "data")});
            item.cadrell.settings.members.emplace_back(key, wrapInSequence(Json::makeString("bookmarks")));
        } else {
            item.cadrell.settings.members.emplace_back(key, value);
            ++kept;
        }
    }
    lines.push_back("T2: one Cadrell item over the song, the project's other " + std::to_string(kept) +
                    " members kept in it");

    cadrellTrack.items.push_back(std::move(item));
    songTrack.items.push_back(std::move(song));
    s.tracks.push_back(std::move(effectsLane));
    s.tracks.push_back(std::move(cadrellTrack));
    s.tracks.push_back(std::move(songTrack));

    if (const Json* state = project.find("state"); state && state->kind == Kind::Object) {
        if (const Json* playhead = state->find("playheadSec")) {
            const double seconds = playhead->kind == Kind::Number ? playhead->number : 0;
            s.state = Json::makeObject();
            s.state.set("playhead", Json::makeInt(framesOf(seconds, fps)));
        }
    }
    out = std::move(s);
    if (notes)
        for (auto& line : lines) notes->push_back(std::move(line));
    return true;
}

const Item* findCadrellSong(const Sequence& timeline, const Item& cadrellItem, const Json& reference) {
    const std::string refItem = stringOr(&reference, "item");
    const std::string refTrack = stringOr(&reference, "track");
    for (const std::string& id : {refItem, cadrellItem.cadrell.audioRef}) {
        if (id.empty()) continue;
        const Item* item = timeline.findItem(id);
        if (item && item->kind == ItemKind::clip) return item;
    }
    for (const std::string& id : {cadrellItem.cadrell.audioRef, refTrack}) {
        if (id.empty()) continue;
        const Track* track = timeline.findTrack(id);
        if (!track) continue;
        const Item* first = nullptr;
        for (const Item& clip : track->items) {
            if (clip.kind != ItemKind::clip) continue;
            if (!first) first = &clip;
            if (clip.start <= cadrellItem.start && cadrellItem.start < clip.start + clip.duration) return &clip;
        }
        if (first) return first;
    }
    return nullptr;
}

bool writeCadrellItem(const Sequence& timeline, const std::string& itemId, const std::string& projectPath, Json& out,
                      std::string& error) {
    const Item* c = timeline.findItem(itemId);
    if (!c || c->kind != ItemKind::cadrell) {
        error = "no Cadrell item " + itemId;
        return false;
    }
    const std::string base = folderOf(projectPath);
    const double fps = fpsOfRate(timeline.rate);
    Json project = Json::makeObject();
    if (c->cadrell.settings.kind == Kind::Object) {
        for (const auto& [key, value] : c->cadrell.settings.members) {
            const Json* reference = isReference(value) ? value.find("inSequence") : nullptr;
            if (reference && key == "audio") {
                const Item* song = findCadrellSong(timeline, *c, *reference);
                const std::string path = song ? song->clip.source.path : std::string();
                Json audio = Json::makeObject();
                audio.members.emplace_back("path", Json::makeString(path));
                audio.members.emplace_back("relative", Json::makeString(relativePathTo(path, base)));
                project.members.emplace_back(key, std::move(audio));
            } else if (reference && key == "effectRanges") {
                project.members.emplace_back(key, laneRanges(timeline, *c, *reference, fps));
            } else if (reference && key == "bookmarks") {
                Json list = Json::makeArray();
                for (const Bookmark& b : timeline.bookmarks) {
                    Json o = Json::makeObject();
                    o.members.emplace_back("path", Json::makeString(b.path));
                    o.members.emplace_back("data", Json::makeString(b.data));
                    list.elements.push_back(std::move(o));
                }
                project.members.emplace_back(key, std::move(list));
            } else {
                project.members.emplace_back(key, value);
            }
        }
    }
    if (!base.empty()) refreshRelativePaths(project, base);
    out = std::move(project);
    return true;
}

Json mergeCadrellState(const Json& newState, const Json& settings, const std::vector<std::string>& keepKeys) {
    Json merged = Json::makeObject();
    for (const auto& [key, value] : newState.members) {
        const Json* own = settings.kind == Kind::Object ? settings.find(key) : nullptr;
        const bool keep = own && (isReference(*own) || std::find(keepKeys.begin(), keepKeys.end(), key) != keepKeys.end());
        merged.members.emplace_back(key, keep ? *own : value);
    }
    return merged;
}

}  // namespace dravkit::sequence
