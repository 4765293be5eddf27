#include "quor/edit/transitions.h"

#include "quor/document/timecode.h"
#include "quor/effects/cut_transition.h"
#include "quor/effects/transition_params.h"
#include "quor/viewer/cut_points.h"

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace quor {

namespace ds = dravkit::sequence;

std::vector<std::int64_t> cutPointsOf(const ds::Sequence& sequence, const ds::Track& track,
                                      const PlannedCutsFn& plannedCuts) {
    std::vector<std::int64_t> points;
    points.reserve(track.items.size() * 2);
    const double fps = sequence.rate.num > 0 && sequence.rate.den > 0 ? edit::fpsOf(sequence) : 25.0;
    for (const auto& item : track.items) {
        points.push_back(item.start);
        points.push_back(item.start + item.duration);
        if (item.kind == ds::ItemKind::cadrell && plannedCuts)
            for (double t : plannedCuts(item)) points.push_back(std::llround(t * fps));
    }
    std::sort(points.begin(), points.end());
    return points;
}

namespace {

TransitionKind transitionKindOf(const std::string& word) {
    static const std::pair<const char*, TransitionKind> kinds[] = {
        {"dip", TransitionKind::dipTo},         {"fade", TransitionKind::dipFrom}, {"zoom-through", TransitionKind::zoomThrough},
        {"portal", TransitionKind::portal},     {"shatter", TransitionKind::shatter}};
    for (const auto& [name, kind] : kinds)
        if (word == name) return kind;
    return TransitionKind::dissolve;
}

TransitionCurve transitionCurveOf(const std::string& word) {
    if (word == "smooth") return TransitionCurve::smooth;
    if (word == "in") return TransitionCurve::easeIn;
    if (word == "out") return TransitionCurve::easeOut;
    return TransitionCurve::linear;
}

// The cut closest to the region's middle, the earlier on a tie; else a cut
// inside the clip under the middle frame; false over a gap.
bool cutFor(const ds::Track& track, const std::vector<CutPoint>& points, const ds::Item& region, CutPoint& out) {
    const std::int64_t end = region.start + region.duration;
    const double middle = double(region.start) + double(region.duration) / 2;
    bool any = false;
    // Points ascend by frame: only those within the region are looked at.
    auto from = std::lower_bound(points.begin(), points.end(), region.start,
                                 [](const CutPoint& p, std::int64_t f) { return p.frame < f; });
    for (auto p = from; p != points.end() && p->frame <= end; ++p) {
        if (!any || std::fabs(double(p->frame) - middle) < std::fabs(double(out.frame) - middle)) out = *p;
        any = true;
    }
    if (any) return true;
    const std::int64_t at = region.start + region.duration / 2;
    for (const ds::Item& item : track.items) {
        if (!item.enabled || item.kind == ds::ItemKind::fxregion) continue;
        if (item.start <= at && at < item.start + item.duration) {
            out = CutPoint{at, true, true};
            return true;
        }
    }
    return false;
}

}  // namespace

std::map<std::string, std::vector<CutTransition>> cutTransitionsOf(const ds::Sequence& sequence,
                                                                   const CadrellItems& items, std::int64_t from,
                                                                   std::int64_t to) {
    std::map<std::string, std::vector<CutTransition>> out;
    auto isRegion = [&](const ds::Item& region) {
        return region.kind == ds::ItemKind::fxregion && region.enabled && !region.fx.transition.empty() &&
               region.duration > 0 && region.start + region.duration >= from && region.start <= to;
    };
    // The frames the bound regions reach: only cuts there are looked for.
    const bool everywhere = from == std::numeric_limits<std::int64_t>::min() &&
                            to == std::numeric_limits<std::int64_t>::max();
    std::int64_t low = std::numeric_limits<std::int64_t>::max(), high = std::numeric_limits<std::int64_t>::min();
    std::vector<std::pair<std::size_t, const ds::Item*>> regions;  // with the index of their track
    const std::size_t count = sequence.tracks.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!sequence.tracks[i].enabled) continue;
        for (const ds::Item& region : sequence.tracks[i].items)
            if (isRegion(region)) {
                regions.emplace_back(i, &region);
                low = std::min(low, region.start);
                high = std::max(high, region.start + region.duration);
            }
    }
    std::map<std::string, std::vector<CutPoint>> pointsOf;
    auto cutPointsNear = [&](const ds::Track& track) {
        if (everywhere) return cutPointsOf(sequence, track, items);
        ds::Track near;
        for (const ds::Item& item : track.items)
            if (item.start <= high && item.start + item.duration >= low) near.items.push_back(item);
        return cutPointsOf(sequence, near, items);
    };
    for (const auto& [i, at] : regions) {
        const ds::Item& region = *at;
        const TransitionSettings settings = readTransitionParams(region.fx.transitionParams);
        for (std::size_t e = 0; e < count; ++e) {
            const ds::Track& track = sequence.tracks[e];
            const bool acts = settings.tracks.empty()
                                  ? e > i
                                  : std::find(settings.tracks.begin(), settings.tracks.end(), track.id) !=
                                        settings.tracks.end();
            if (!acts) continue;
            auto found = pointsOf.find(track.id);
            if (found == pointsOf.end()) found = pointsOf.emplace(track.id, cutPointsNear(track)).first;
            CutPoint cut;
            if (!cutFor(track, found->second, region, cut)) continue;
            CutTransition t;
            t.id = region.id;
            t.track = track.id;
            t.cut = cut.frame;
            t.start = region.start;
            t.end = region.start + region.duration;
            t.kind = transitionKindOf(region.fx.transition);
            t.curve = transitionCurveOf(settings.curve);
            t.white = settings.color == "white";
            t.outgoing = cut.endsHere;
            t.incoming = cut.startsHere;
            t.picture = settings.scope != "sound" && track.enabled;
            t.sound = settings.scope != "picture";
            if (t.kind == TransitionKind::zoomThrough) {
                t.zoomThrough.veil = settings.color != "none";
                t.zoomThrough.level = 80;
                const ds::Json* level = region.fx.transitionParams.find("level");
                if (level && level->kind == ds::Json::Number && std::isfinite(level->number))
                    t.zoomThrough.level = std::clamp(std::round(level->number * 10) / 10, 0.0, 100.0);
            }
            out[track.id].push_back(std::move(t));
        }
    }
    return out;
}

namespace {

// 0 on the first frame, 1 on the last; 1 for a span of one frame or less.
double frameProgressAt(const CutTransition& t, std::int64_t frame) {
    if (t.end - t.start <= 1) return 1;
    return std::clamp(double(frame - t.start) / double(t.end - t.start - 1), 0.0, 1.0);
}

bool inside(const CutTransition& t, std::int64_t frame) { return frame >= t.start && frame < t.end; }

}  // namespace

double incomingOpacityAt(const CutTransition& t, std::int64_t frame) {
    if (!inside(t, frame)) return 1;
    const bool both = t.outgoing && t.incoming;
    switch (t.kind) {
        case TransitionKind::dissolve: return both ? t.progressAt(frame) : 1;
        case TransitionKind::dipTo:
        case TransitionKind::dipFrom: return both && t.progressAt(frame) < 0.5 ? 0 : 1;
        case TransitionKind::zoomThrough: return both && frame < t.cut ? 0 : 1;
        case TransitionKind::portal: return frameProgressAt(t, frame) <= 0 ? 0 : 1;
        case TransitionKind::shatter: {
            if (frameProgressAt(t, frame) <= 0) return 0;
            return 1;  // the revealed picture shows whole behind the shards
        }
    }
    return 1;
}

double outgoingOpacityAt(const CutTransition& t, std::int64_t frame) {
    if (!inside(t, frame)) return 1;
    const bool both = t.outgoing && t.incoming;
    switch (t.kind) {
        case TransitionKind::dissolve: return 1;
        case TransitionKind::dipTo:
        case TransitionKind::dipFrom: return both && t.progressAt(frame) >= 0.5 ? 0 : 1;
        case TransitionKind::zoomThrough: return both && frame >= t.cut ? 0 : 1;
        case TransitionKind::portal:
        case TransitionKind::shatter: return frameProgressAt(t, frame) >= 1 ? 0 : 1;
    }
    return 1;
}

void transitionHandles(const std::vector<CutTransition>* transitions, std::int64_t start, std::int64_t end,
                       std::int64_t& lead, std::int64_t& tail) {
    lead = tail = 0;
    if (!transitions) return;
    for (const CutTransition& t : *transitions) {
        if (t.incoming && t.cut == start) lead = std::max(lead, t.cut - t.start);
        if (t.outgoing && t.cut == end) tail = std::max(tail, t.end - t.cut);
    }
}

}  // namespace quor

namespace quor::edit {

namespace ds = dravkit::sequence;

namespace {

using ll = long long;

bool isTransitionItem(const Item& item) {
    return item.kind == ds::ItemKind::fxregion && !item.fx.transition.empty();
}

std::size_t trackIndexOf(const Sequence& sequence, const std::string& id) {
    for (std::size_t i = 0; i < sequence.tracks.size(); ++i)
        if (sequence.tracks[i].id == id) return i;
    return sequence.tracks.size();
}

std::string trackLabelOf(const Sequence& sequence, const std::string& id) {
    const Track* track = sequence.findTrack(id);
    return track ? sequence.trackLabel(*track) : id;
}

bool trackFreeFor(const Track& track, const Item& item) {
    if (track.locked || track.compound) return false;
    for (const auto& other : track.items)
        if (other.start < endOf(item) && item.start < endOf(other)) return false;
    return true;
}

enum class Edge { start, end };

// An item this edit made that starts or ends at the frame.
const Item* newItemAtEdge(const Sequence& sequence, const ItemPlaces& places, std::size_t trackIndex,
                          std::int64_t frame, Edge edge, const Item* like) {
    if (trackIndex >= sequence.tracks.size()) return nullptr;
    for (const auto& item : sequence.tracks[trackIndex].items) {
        if (!item.enabled || item.kind == ds::ItemKind::fxregion || places.count(item.id)) continue;
        if ((edge == Edge::start ? item.start : endOf(item)) != frame) continue;
        if (like) {
            if (item.kind != like->kind || item.name != like->name) continue;
            if (item.kind == ds::ItemKind::clip && item.clip.source.path != like->clip.source.path) continue;
        }
        return &item;
    }
    return nullptr;
}

}  // namespace

bool hasTransition(const Sequence& sequence) {
    for (const auto& track : sequence.tracks)
        for (const auto& item : track.items)
            if (isTransitionItem(item)) return true;
    return false;
}

std::vector<TransitionCut> transitionCutsOf(const Sequence& sequence, const PlannedCutsFn& plannedCuts) {
    std::vector<TransitionCut> cuts;
    std::map<std::string, std::vector<std::int64_t>> pointsOf;
    for (std::size_t t = 0; t < sequence.tracks.size(); ++t) {
        const Track& own = sequence.tracks[t];
        for (const auto& x : own.items) {
            if (!isTransitionItem(x) || x.duration <= 0) continue;
            std::vector<const Track*> covered;
            const TransitionSettings settings = readTransitionParams(x.fx.transitionParams);
            if (settings.tracks.empty()) {
                for (std::size_t u = t + 1; u < sequence.tracks.size(); ++u) covered.push_back(&sequence.tracks[u]);
            } else {
                for (const auto& id : settings.tracks)
                    if (const Track* named = sequence.findTrack(id)) covered.push_back(named);
            }
            const double middle = static_cast<double>(x.start) + static_cast<double>(x.duration) / 2;
            for (const Track* lower : covered) {
                auto found = pointsOf.find(lower->id);
                if (found == pointsOf.end())
                    found = pointsOf.emplace(lower->id, cutPointsOf(sequence, *lower, plannedCuts)).first;
                bool any = false;
                std::int64_t best = 0;
                for (std::int64_t c : found->second) {
                    if (c < x.start || c > endOf(x)) continue;
                    if (!any || std::fabs(static_cast<double>(c) - middle) <
                                    std::fabs(static_cast<double>(best) - middle))
                        best = c;
                    any = true;
                }
                if (!any) continue;
                TransitionCut cut{x.id, own.id, x.start, x.duration, lower->id, "", "", "", best};
                for (const auto& item : lower->items) {
                    if (!item.enabled || item.kind == ds::ItemKind::fxregion) continue;
                    if (endOf(item) == best) cut.outgoing = item.id;
                    if (item.start == best) cut.incoming = item.id;
                    if (item.start < best && best < endOf(item)) cut.across = item.id;
                }
                cuts.push_back(std::move(cut));
                break;
            }
        }
    }
    return cuts;
}

std::vector<std::string> followTransitionCuts(Sequence& sequence, const std::vector<TransitionCut>& cuts,
                                              const ItemPlaces& places) {
    std::vector<std::string> texts;
    if (cuts.empty()) return texts;
    const std::size_t count = sequence.tracks.size();
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> index;
    for (std::size_t t = 0; t < count; ++t)
        for (std::size_t i = 0; i < sequence.tracks[t].items.size(); ++i)
            index[sequence.tracks[t].items[i].id] = {t, i};
    auto find = [&](const std::string& id, std::size_t* track = nullptr) -> const Item* {
        if (id.empty()) return nullptr;
        auto it = index.find(id);
        if (it == index.end()) return nullptr;
        if (track) *track = it->second.first;
        return &sequence.tracks[it->second.first].items[it->second.second];
    };

    std::vector<CutMove> moves;
    for (const auto& k : cuts) {
        std::size_t xt = 0;
        const Item* x = find(k.transition, &xt);
        if (!x) continue;
        const Track& own = sequence.tracks[xt];
        if (own.id != k.track || x->start != k.start || x->duration != k.duration || own.locked || own.compound)
            continue;
        const std::size_t v = trackIndexOf(sequence, k.cutTrack);
        std::int64_t w = k.cut;
        std::size_t cur = v;
        CutMove move;
        static_cast<TransitionCut&>(move) = k;
        auto goneWith = [&move](const std::string& id) {
            move.gone = true;
            move.goneItem = id;
        };
        if (!k.across.empty()) {
            std::size_t at = 0;
            if (const Item* a = find(k.across, &at)) {
                auto place = places.find(k.across);
                if (place == places.end() || a->duration != place->second.duration) continue;
                w = k.cut + a->start - place->second.start;
                cur = at;
            } else {
                goneWith(k.across);
            }
        } else if (!k.incoming.empty()) {
            std::size_t at = 0;
            if (const Item* in = find(k.incoming, &at)) {
                cur = at;
                w = in->start;
            } else if (const Item* n = newItemAtEdge(sequence, places, v, w, Edge::start, nullptr)) {
                cur = v;
                w = n->start;
            } else {
                goneWith(k.incoming);
            }
            if (!move.gone && !k.outgoing.empty() && !find(k.outgoing) &&
                !newItemAtEdge(sequence, places, cur, w, Edge::end, nullptr))
                goneWith(k.outgoing);
        } else {
            if (k.outgoing.empty()) continue;
            std::size_t at = 0;
            const Item* out = find(k.outgoing, &at);
            if (out) {
                cur = at;
                w = endOf(*out);
            } else if ((out = newItemAtEdge(sequence, places, v, w, Edge::end, nullptr))) {
                cur = v;
                w = endOf(*out);
            } else {
                goneWith(k.outgoing);
            }
            // A split of the outgoing clip leaves the cut at the end of its last piece.
            while (out) {
                const Item* piece = newItemAtEdge(sequence, places, cur, w, Edge::start, out);
                if (!piece || piece->duration <= 0) break;
                w = endOf(*piece);
            }
        }
        if (move.gone) {
            moves.push_back(std::move(move));
        } else if (cur < count && (w != k.cut || cur != v)) {
            move.newCut = w;
            move.newStart = std::max<std::int64_t>(0, w + k.start - k.cut);
            move.newTrack = sequence.tracks[cur].id;
            moves.push_back(std::move(move));
        }
    }
    if (moves.empty()) return texts;

    // Every moving or removed transition is out before any goes back.
    std::map<std::string, Item> kept;
    for (const auto& move : moves) {
        Track* own = sequence.findTrack(move.track);
        if (!own) continue;
        auto it = std::find_if(own->items.begin(), own->items.end(),
                               [&move](const Item& i) { return i.id == move.transition; });
        if (it == own->items.end()) continue;
        kept.emplace(move.transition, std::move(*it));
        own->items.erase(it);
    }

    for (const auto& move : moves) {
        auto found = kept.find(move.transition);
        if (found == kept.end()) continue;
        Item x = found->second;
        const std::string cutText = !move.across.empty()
                                        ? move.across + "'s own"
                                        : (move.outgoing.empty() ? "nothing" : move.outgoing) + " | " +
                                              (move.incoming.empty() ? "nothing" : move.incoming);
        if (move.gone) {
            texts.push_back(dravkit::formatString(
                "%s (%s) removed with its cut at %s (%s on %s): %s is gone", x.id.c_str(), x.fx.transition.c_str(),
                formatTimecode(sequence.startTimecode + move.cut, sequence.rate).c_str(), cutText.c_str(),
                trackLabelOf(sequence, move.cutTrack).c_str(), move.goneItem.c_str()));
            continue;
        }
        if (move.newTrack != move.cutTrack) {
            TransitionSettings settings = readTransitionParams(x.fx.transitionParams);
            if (std::find(settings.tracks.begin(), settings.tracks.end(), move.cutTrack) != settings.tracks.end()) {
                std::replace(settings.tracks.begin(), settings.tracks.end(), move.cutTrack, move.newTrack);
                x.fx.transitionParams = writeTransitionParams(settings);
            }
        }
        x.start = move.newStart;
        const std::size_t n = sequence.tracks.size();
        const std::size_t b = trackIndexOf(sequence, move.track);
        std::size_t chosen = n;
        std::string note;
        if (b < n && trackFreeFor(sequence.tracks[b], x)) {
            chosen = b;
        } else {
            for (std::size_t i = std::min(b, n); i-- > 0;)
                if (trackFreeFor(sequence.tracks[i], x)) {
                    chosen = i;
                    break;
                }
            if (chosen < n) {
                note = " (" + trackLabelOf(sequence, move.track) + " has items there)";
            } else {
                Track made;
                made.id = sequence.newTrackId();
                chosen = std::min(b, n);
                sequence.tracks.insert(sequence.tracks.begin() + static_cast<std::ptrdiff_t>(chosen),
                                       std::move(made));
                note = " (made for it: " + trackLabelOf(sequence, move.track) + " has items there)";
            }
        }
        Track& target = sequence.tracks[chosen];
        const std::string id = x.id, name = x.fx.transition;
        const std::int64_t newEnd = x.start + x.duration;
        appendSorted(target, std::move(x));
        texts.push_back(dravkit::formatString(
            "%s (%s) with its cut (%s on %s): %s -> %s on %s, frames %lld-%lld -> %lld-%lld on %s%s", id.c_str(),
            name.c_str(), cutText.c_str(), trackLabelOf(sequence, move.cutTrack).c_str(),
            formatTimecode(sequence.startTimecode + move.cut, sequence.rate).c_str(),
            formatTimecode(sequence.startTimecode + move.newCut, sequence.rate).c_str(),
            trackLabelOf(sequence, move.newTrack).c_str(), static_cast<ll>(move.start),
            static_cast<ll>(move.start + move.duration), static_cast<ll>(move.newStart), static_cast<ll>(newEnd),
            sequence.trackLabel(target).c_str(), note.c_str()));
    }
    return texts;
}

}  // namespace quor::edit
