#include "quor/beats/beat_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dravkit/beats/beat_records.h"
#include "dravkit/log.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/document/timecode.h"
#include "quor/edit/common.h"
#include "quor/library/media_kind.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

// Frames beyond this are not whole numbers a double counts exactly.
constexpr double kMaxFrame = 9007199254740992.0;  // 2^53

std::atomic<bool> autoGridPreference{true};
std::atomic<bool> autoGridFromArgs{false};

int64_t endOf(const ds::Item& item) { return item.start + item.duration; }

// The item number of an id "i<digits>"; any other id ranks last.
uint64_t itemNumber(const std::string& id) {
    constexpr uint64_t kLast = ~uint64_t(0);
    if (id.size() < 2 || id[0] != 'i') return kLast;
    uint64_t n = 0;
    for (size_t i = 1; i < id.size(); ++i) {
        const char c = id[i];
        if (c < '0' || c > '9' || n > 922337203685477570ull) return kLast;
        n = n * 10 + uint64_t(c - '0');
    }
    return n;
}

bool usedAsGrid(const ds::Item& item) {
    return item.kind == ds::ItemKind::clip && item.clip.sound && item.clip.beatSource && item.duration > 0;
}

// The window of source seconds a span's frames f..g cover, and the frames
// clipped to the span; false when nothing is left.
bool spanWindow(const ds::Sequence& sequence, const BeatSpan& span, int64_t from, int64_t to, int64_t& f,
                int64_t& g, double& a, double& b) {
    if (!span.item || !span.grid.hasBeats()) return false;
    f = std::max(from, span.start);
    g = std::min(to, span.continues ? span.end - 1 : span.end);
    if (g < f) return false;
    const double fps = edit::fpsOf(sequence);
    a = span.item->sourceTimeAt(double(f - 1)) / fps;
    b = span.item->sourceTimeAt(double(g + 1)) / fps;
    if (a > b) std::swap(a, b);
    return true;
}

}  // namespace

bool sameFileName(const std::string& a, const std::string& b) {
    return std::filesystem::path(a).filename() == std::filesystem::path(b).filename();
}

std::string beatGridMode(const ds::Sequence& sequence) {
    if (const ds::Json* v = sequence.state.kind == ds::Json::Object ? sequence.state.find("beatGrid") : nullptr;
        v && v->kind == ds::Json::String) {
        if (v->string() == "off") return "off";
        if (v->string() == "downbeats") return "downbeats";
    }
    return "beats";
}

bool autoBeatGrid() { return autoGridPreference.load(); }

void setAutoBeatGridFromArgs(bool on) {
    autoGridFromArgs.store(true);
    autoGridPreference.store(on);
}

void setAutoBeatGrid(bool on) {
    if (!autoGridFromArgs.load()) autoGridPreference.store(on);
}

bool autoGridOn(const ds::Sequence& sequence) {
    if (!autoBeatGrid()) return false;
    if (sequence.state.kind != ds::Json::Object) return true;
    const ds::Json* v = sequence.state.find("beatGridAuto");
    return !(v && v->kind == ds::Json::Bool && !v->boolean);
}

bool isPlainSound(const ds::Item& item) {
    return item.kind == ds::ItemKind::clip && !item.clip.picture && mediaKind(item.clip.source.path) == kAudioMedia;
}

namespace {

// Keeps the earlier-numbered of the best music clip so far and an item; the
// file's kind, the dearest test, is asked only of an item that would win.
void takeMusicClip(const ds::Item& item, const ds::Item*& best, uint64_t& bestNumber) {
    if (item.duration <= 0 || item.kind != ds::ItemKind::clip || item.clip.picture) return;
    const uint64_t n = itemNumber(item.id);
    if (!(!best || n < bestNumber || (n == bestNumber && item.start < best->start)) || !isPlainSound(item)) return;
    best = &item;
    bestNumber = n;
}

}  // namespace

const ds::Item* firstMusicClip(const ds::Sequence& sequence) {
    const ds::Item* best = nullptr;
    uint64_t bestNumber = 0;
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items) takeMusicClip(item, best, bestNumber);
    return best;
}

bool hasUsedGrid(const ds::Sequence& sequence, const CadrellItems* items) {
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items)
            if (usedAsGrid(item) && BeatGrid::gridOf(sequence, item, items).hasBeats()) return true;
    return false;
}

const ds::Item* autoGridItem(const ds::Sequence& sequence, const CadrellItems* items) {
    if (!autoGridOn(sequence) || hasUsedGrid(sequence, items)) return nullptr;
    return firstMusicClip(sequence);
}

bool isGridSound(const ds::Sequence& sequence, const ds::Item& item, const CadrellItems* items) {
    if (item.kind == ds::ItemKind::clip && item.clip.beatSource) return true;
    if (!isPlainSound(item) || !autoGridOn(sequence) || hasUsedGrid(sequence, items)) return false;
    const ds::Item* first = firstMusicClip(sequence);
    return first && first->clip.source.path == item.clip.source.path;
}

namespace {

// An item's grid: its own beats, else those an Auto Cadrell item tracked of
// its song; `eachCadrell` offers the sequence's Auto Cadrell items in order
// until one answers true.
template <class EachCadrell>
BeatGrid gridFrom(const ds::Item& item, const CadrellItems* items, EachCadrell&& eachCadrell) {
    BeatGrid grid;
    if (item.kind != ds::ItemKind::clip) return grid;
    grid.division = item.clip.beatDivision;
    const ds::BeatInfo& own = item.clip.beats;
    if (!beatsEmpty(own)) {
        grid.beats = &own.times;
        grid.bpm = own.bpm;
        grid.downbeatPhase = own.downbeatPhase;
        grid.beatsPerBar = own.beatsPerBar;
        return grid;
    }
    if (!items) return grid;
    eachCadrell([&](const ds::Item& other) {
        if (other.kind != ds::ItemKind::cadrell || other.cadrell.audioRef != item.id) return false;
        const CadrellResult* result = items->resultOf(other.id);
        if (!result || !result->beatTrack || result->beatTrack->beats.empty()) return false;
        if (!sameFileName(item.clip.source.path, result->songPath)) return false;
        const dravkit::TrackBeatResult& t = *result->beatTrack;
        grid.beats = &t.beats;
        grid.bpm = t.bpm;
        grid.downbeatPhase = t.downbeatPhase;
        grid.beatsPerBar = t.beatsPerBar > 0 ? t.beatsPerBar : 4;
        grid.name = other.id;
        return true;
    });
    return grid;
}

}  // namespace

BeatGrid BeatGrid::gridOf(const ds::Sequence& sequence, const ds::Item& item, const CadrellItems* items) {
    return gridFrom(item, items, [&](const auto& take) {
        for (const ds::Track& track : sequence.tracks)
            for (const ds::Item& other : track.items)
                if (take(other)) return;
    });
}

void GridSources::add(const ds::Track& track, const ds::Item& item) {
    takeMusicClip(item, music, musicNumber);
    if (usedAsGrid(item)) used.push_back({&item, &track});
    if (item.kind == ds::ItemKind::cadrell) cadrell.push_back(&item);
    if (item.kind == ds::ItemKind::clip && item.clip.sound && item.duration > 0 && !item.clip.picture)
        takes.push_back({&item, &track});
}

void GridSources::finish() {
    if (!music || mediaKind(music->clip.source.path) != kAudioMedia) takes.clear();
    else std::erase_if(takes, [&](const Source& s) { return s.item->clip.source.path != music->clip.source.path; });
    // A clip without beats of its own has a grid only from an Auto Cadrell
    // item that refers to it: the others never give one.
    std::vector<const std::string*> referred;
    for (const ds::Item* item : cadrell) referred.push_back(&item->cadrell.audioRef);
    std::sort(referred.begin(), referred.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    const auto mayHaveBeats = [&](const Source& s) {
        return !beatsEmpty(s.item->clip.beats) ||
               std::binary_search(referred.begin(), referred.end(), &s.item->id,
                                  [](const std::string* a, const std::string* b) { return *a < *b; });
    };
    std::erase_if(used, [&](const Source& s) { return !mayHaveBeats(s); });
    std::erase_if(takes, [&](const Source& s) { return !mayHaveBeats(s); });
}

GridSources gridSourcesOf(const ds::Sequence& sequence) {
    GridSources sources;
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items) sources.add(track, item);
    sources.finish();
    return sources;
}

std::vector<BeatSpan> BeatGrid::beatSpansOf(const ds::Sequence& sequence, const CadrellItems* items,
                                            const std::set<std::string>* excluded, bool allLayers) {
    return beatSpansOf(sequence, gridSourcesOf(sequence), items, excluded, allLayers);
}

std::vector<BeatSpan> BeatGrid::beatSpansOf(const ds::Sequence& sequence, const GridSources& sources,
                                            const CadrellItems* items, const std::set<std::string>* excluded,
                                            bool allLayers) {
    struct Candidate {
        const ds::Item* item;
        const ds::Track* track;
        BeatGrid grid;
    };
    auto isExcluded = [&](const ds::Item& item) { return excluded && excluded->count(item.id) > 0; };
    const auto gridOfSource = [&](const ds::Item& item) {
        return gridFrom(item, items, [&](const auto& take) {
            for (const ds::Item* other : sources.cadrell)
                if (take(*other)) return;
        });
    };
    std::vector<Candidate> candidates;
    bool found = false;
    for (const GridSources::Source& s : sources.used) {
        BeatGrid grid = gridOfSource(*s.item);
        if (!grid.hasBeats()) continue;
        found = true;
        if (!isExcluded(*s.item)) candidates.push_back({s.item, s.track, grid});
    }
    // Without a grid in use, the clips of the first music clip's file give theirs.
    if (!found && sources.music && autoGridOn(sequence))
        for (const GridSources::Source& s : sources.takes) {
            if (isExcluded(*s.item)) continue;
            BeatGrid grid = gridOfSource(*s.item);
            if (grid.hasBeats()) candidates.push_back({s.item, s.track, grid});
        }
    if (candidates.empty()) return {};

    std::vector<int64_t> edges;
    for (const Candidate& c : candidates) {
        edges.push_back(c.item->start);
        edges.push_back(endOf(*c.item));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<std::vector<BeatSpan>> layers;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const int64_t a = edges[e], b = edges[e + 1];
        int32_t layer = 0;
        for (const Candidate& c : candidates) {
            if (c.item->start > a || endOf(*c.item) < b) continue;
            if (layers.size() <= size_t(layer)) layers.resize(layer + 1);
            std::vector<BeatSpan>& list = layers[layer];
            if (!list.empty() && list.back().item == c.item && list.back().end == a) {
                list.back().end = b;
            } else {
                BeatSpan span;
                span.start = a;
                span.end = b;
                span.item = c.item;
                span.track = c.track;
                span.grid = c.grid;
                span.layer = layer;
                list.push_back(span);
            }
            if (!allLayers) break;
            ++layer;
        }
    }
    std::vector<BeatSpan> spans;
    for (std::vector<BeatSpan>& list : layers) {
        for (size_t i = 0; i + 1 < list.size(); ++i) list[i].continues = list[i + 1].start == list[i].end;
        spans.insert(spans.end(), list.begin(), list.end());
    }
    if (layers.size() > 1)
        std::stable_sort(spans.begin(), spans.end(), [](const BeatSpan& x, const BeatSpan& y) {
            return x.start != y.start ? x.start < y.start : x.layer < y.layer;
        });
    return spans;
}

const ds::Item* beatSoundAt(const ds::Sequence& sequence, int64_t frame, const CadrellItems* items) {
    const std::vector<BeatSpan> spans = BeatGrid::beatSpansOf(sequence, items, nullptr, false);
    auto it = std::upper_bound(spans.begin(), spans.end(), frame,
                               [](int64_t f, const BeatSpan& s) { return f < s.start; });
    if (it == spans.begin()) return nullptr;
    --it;
    return frame < it->end ? it->item : nullptr;
}

bool spansCover(const std::vector<BeatSpan>& spans, const ds::Item& item, int64_t frame) {
    for (const BeatSpan& s : spans)
        if (s.item && s.item->id == item.id && s.start <= frame && (s.end > frame || (s.end == frame && !s.continues)))
            return true;
    return false;
}

double averageBeatInterval(const BeatGrid& grid) {
    if (!grid.beats || grid.beats->size() < 2) return 0;
    return (grid.beats->back() - grid.beats->front()) / double(grid.beats->size() - 1);
}

int gridEvery(const BeatGrid& grid) {
    return grid.division >= 1 ? std::max(1L, std::lround(grid.division)) : 1;
}

int gridSubdivisions(const BeatGrid& grid) {
    return grid.division > 0 && grid.division < 1 ? std::max(1L, std::lround(1.0 / grid.division)) : 1;
}

void gridLines(const BeatGrid& grid, double a, double b, const std::function<void(const GridLine&)>& fn) {
    if (!grid.hasBeats() || a > b) return;
    const std::vector<double>& beats = *grid.beats;
    const int n = gridSubdivisions(grid);
    const int e = gridEvery(grid);
    const int64_t phase = std::max<int64_t>(grid.downbeatPhase, 0);
    size_t i = size_t(std::lower_bound(beats.begin(), beats.end(), a) - beats.begin());
    if (i > 0) --i;
    for (; i < beats.size() && beats[i] <= b; ++i) {
        const double t = beats[i];
        if (t >= a) {
            const bool stands = !(grid.division >= 1 && e > 1) || ((int64_t(i) - phase) % e + e) % e == 0;
            if (stands) {
                GridLine line;
                line.index = i;
                line.seconds = t;
                line.downbeat = grid.beatsPerBar > 0 && int64_t(i) % grid.beatsPerBar == grid.downbeatPhase;
                fn(line);
            }
        }
        if (n > 1 && i + 1 < beats.size()) {
            for (int k = 1; k < n; ++k) {
                const double s = t + (beats[i + 1] - t) * k / n;
                if (s < a || s > b) continue;
                GridLine line;
                line.index = i;
                line.sub = k;
                line.seconds = s;
                fn(line);
            }
        }
    }
}

std::optional<int64_t> beatFrame(const ds::Item& clip, double fps, double seconds) {
    const double frame = std::nearbyint(clip.timelineFrameOf(seconds * fps));
    if (!(std::fabs(frame) <= kMaxFrame)) return std::nullopt;
    return int64_t(frame);
}

void forEachGridLine(const ds::Sequence& sequence, const BeatSpan& span, int64_t from, int64_t to,
                     const std::function<void(const GridLine&, int64_t frame)>& fn) {
    int64_t f = 0, g = 0;
    double a = 0, b = 0;
    if (!spanWindow(sequence, span, from, to, f, g, a, b)) return;
    const double fps = edit::fpsOf(sequence);
    gridLines(span.grid, a, b, [&](const GridLine& line) {
        const std::optional<int64_t> frame = beatFrame(*span.item, fps, line.seconds);
        if (frame && *frame >= f && *frame <= g) fn(line, *frame);
    });
}

void forEachSpanBeat(const ds::Sequence& sequence, const BeatSpan& span, int64_t from, int64_t to,
                     const std::function<void(uint64_t index, int64_t frame)>& fn) {
    int64_t f = 0, g = 0;
    double a = 0, b = 0;
    if (!spanWindow(sequence, span, from, to, f, g, a, b)) return;
    const double fps = edit::fpsOf(sequence);
    const std::vector<double>& beats = *span.grid.beats;
    const bool forward = !span.item->clip.reverse;
    size_t i = forward ? size_t(std::lower_bound(beats.begin(), beats.end(), a) - beats.begin()) : 0;
    for (; i < beats.size(); ++i) {
        const std::optional<int64_t> frame = beatFrame(*span.item, fps, beats[i]);
        if (!frame) continue;
        if (forward && *frame > g) break;
        if (*frame >= f && *frame <= g) fn(i, *frame);
    }
}

bool beatsEmpty(const ds::BeatInfo& beats) { return beats.times.empty() && !(beats.bpm > 0); }

std::string beatGridSummary(const ds::BeatInfo& beats) {
    return dravkit::formatString("%.3f BPM, %zu beats, downbeat phase %d", beats.bpm, beats.times.size(),
                                 beats.downbeatPhase);
}

bool parseBeatDivision(const std::string& text, double& division) {
    static constexpr double kDivisions[] = {0.25, 0.5, 1, 2, 4, 8, 16, 32, 48};
    double value = 0;
    if (const size_t slash = text.find('/'); slash != std::string::npos) {
        const double divisor = std::atof(text.c_str() + slash + 1);
        if (!(divisor > 0)) return false;
        value = std::atof(text.substr(0, slash).c_str()) / divisor;
    } else {
        if (text.empty()) return false;
        char* end = nullptr;
        value = std::strtod(text.c_str(), &end);
        if (*end) return false;
    }
    for (double d : kDivisions)
        if (std::fabs(value - d) <= 1e-6) {
            division = d;
            return true;
        }
    return false;
}

std::string beatDivisionText(double division) {
    char text[64];
    if (division > 0 && division < 1)
        std::snprintf(text, sizeof text, "%ld lines a beat", std::lround(1.0 / division));
    else if (std::lround(division) <= 1)
        return "a line every beat";
    else
        std::snprintf(text, sizeof text, "a line every %ld beats", std::lround(division));
    return text;
}

std::string timelineTimecode(const ds::Sequence& sequence, int64_t frame) {
    return formatTimecode(frame + sequence.startTimecode, sequence.rate);
}

std::string timelineRange(const ds::Sequence& sequence, int64_t start, int64_t end) {
    return timelineTimecode(sequence, start) + "-" + timelineTimecode(sequence, end);
}

std::string joinedIds(const std::vector<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) text += (text.empty() ? "" : ", ") + id;
    return text;
}

AnalysedBeats beatsFromTrack(const dravkit::TrackBeatResult& track, double rangeStart, double rangeEnd,
                             double offset) {
    AnalysedBeats beats;
    beats.range = {rangeStart, rangeEnd};
    beats.bpm = track.bpm;
    beats.downbeatPhase = track.downbeatPhase;
    beats.beatsPerBar = track.beatsPerBar > 0 ? track.beatsPerBar : 4;
    beats.times = track.beats;
    if (offset != 0)
        for (double& t : beats.times) t += offset;
    return beats;
}

}  // namespace quor
