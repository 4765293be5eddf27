// The render map in words: the strip, clips and bar texts logged under
// "render" when they change, the hover text and the summary.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/document/timecode.h"
#include "quor/timeline/render_map.h"

namespace quor {

namespace ds = dravkit::sequence;
using Entry = RenderMap::Entry;

namespace {

constexpr std::uint64_t kFingerprintSeed = 0x14650FB0739D0383ull;
constexpr std::uint64_t kFingerprintPrime = 1099511628211ull;
const char* const kDot = " \xC2\xB7 ";

// 0..1; an unknown (negative) or damaged (NaN) progress reads as nothing made.
double madeShare(double progress) { return progress > 0 ? std::min(progress, 1.0) : 0.0; }
// The made share in whole steps of `percent`.
int percentStep(double progress, int steps) { return int(std::floor(madeShare(progress) * steps)) * (100 / steps); }

std::string timecodeOf(const ds::Sequence& sequence, std::int64_t frame) {
    return formatTimecode(frame + sequence.startTimecode, sequence.rate);
}

struct RunSource {
    FrameRange range;
    const Entry* entry = nullptr;
};

// Neighbouring spans of one text and state form a run, rendering ones never;
// `each(index, start, end, first entry)` is called per run. Answers the count.
template <typename Each>
std::size_t forEachRun(const std::vector<RunSource>& list, Each&& each) {
    std::size_t runs = 0;
    for (std::size_t i = 0; i < list.size();) {
        const Entry& first = *list[i].entry;
        std::int64_t runEnd = list[i].range.end;
        std::size_t next = i + 1;
        if (first.state != Entry::kRendering)
            for (; next < list.size() && list[next].range.start <= runEnd && list[next].entry->state == first.state &&
                   list[next].entry->text == first.text;
                 ++next)
                runEnd = std::max(runEnd, list[next].range.end);
        each(runs++, list[i].range.start, runEnd, first);
        i = next;
    }
    return runs;
}

// Replaces `kept` and logs the line when the text changed.
void keepLogged(std::string& kept, std::string text, const char* format) {
    if (text == kept) return;
    kept = std::move(text);
    dravkit::logMessage("render", format, kept.c_str());
}

}  // namespace

void RenderMap::keepTexts(const ds::Sequence& sequence) {
    std::vector<RunSource> pending;
    for (const Entry& e : entries)
        if (e.state != Entry::kDone) pending.push_back({{e.start, e.end}, &e});
    std::string strip;
    const std::size_t runs = forEachRun(pending, [&](std::size_t index, std::int64_t start, std::int64_t end, const Entry& e) {
        if (index >= kListedRuns) return;
        const std::string state = e.state == Entry::kFailed      ? std::string("failed")
                                  : e.state == Entry::kRendering ? dravkit::formatString("rendering %d %%", percentStep(e.progress, 4))
                                                                 : std::string("pending");
        strip += dravkit::formatString("%s%s-%s %s %s", index == 0 ? "" : "; ", timecodeOf(sequence, start).c_str(),
                                       timecodeOf(sequence, end).c_str(), e.text.c_str(), state.c_str());
    });
    if (runs > kListedRuns) strip += dravkit::formatString("; and %zu more", runs - kListedRuns);
    keepLogged(stripText, runs == 0 ? std::string("nothing to render") : strip, "strip: %s");

    // Most items wait for nothing: only those owning an entry (where the
    // rebuild found them) or under a span of their track or the master are
    // asked their waiting frames.
    std::vector<std::vector<bool>> owning(sequence.tracks.size());
    for (const Entry& e : entries)
        if (e.ownerTrack >= 0 && std::size_t(e.ownerTrack) < owning.size()) {
            std::vector<bool>& flags = owning[std::size_t(e.ownerTrack)];
            if (flags.size() <= std::size_t(e.ownerIndex)) flags.resize(std::size_t(e.ownerIndex) + 1);
            flags[std::size_t(e.ownerIndex)] = true;
        }
    const auto spansOf = [this](const std::string& track) {
        const auto found = byTrack_.find(track);
        return found == byTrack_.end() ? nullptr : &found->second;
    };
    const TrackSpans* master = spansOf("master");
    const auto underSpan = [this](const TrackSpans* spans, const ds::Item& item) {
        if (!spans) return false;
        const auto first = std::partition_point(spans->maxEnd.begin(), spans->maxEnd.end(),
                                                [&](std::int64_t end) { return end <= item.start; });
        return first != spans->maxEnd.end() &&
               entries[spans->entries[std::size_t(first - spans->maxEnd.begin())]].start < item.start + item.duration;
    };
    std::string clips;
    std::size_t counted = 0;
    for (std::size_t t = 0; t < sequence.tracks.size(); ++t) {
        const ds::Track& track = sequence.tracks[t];
        if (!track.enabled) continue;
        const TrackSpans* own = spansOf(track.id);
        for (std::size_t i = 0; i < track.items.size(); ++i) {
            const ds::Item& item = track.items[i];
            if (!item.enabled || item.duration < 1) continue;
            const bool owns = i < owning[t].size() && owning[t][i];
            if (!owns && !underSpan(own, item) && !underSpan(master, item)) continue;
            waitingFramesOf(item, track, waitingScratch);
            if (waitingScratch.empty()) continue;
            if (counted++ < kListedRuns)
                clips += dravkit::formatString("%s%s (%s)", counted == 1 ? "" : ", ", item.id.c_str(),
                                               waitingListOf(item, track.id).c_str());
        }
    }
    if (counted > kListedRuns) clips += dravkit::formatString(", and %zu more", counted - kListedRuns);
    keepLogged(clipsText,
               counted == 0 ? std::string("none (every render made)")
                            : dravkit::formatString("%zu clip(s) to render: %s", counted, clips.c_str()),
               "clips: %s");
}

void RenderMap::keepBarText(const ds::Sequence& sequence, const std::vector<StripRecord>& records) {
    std::uint64_t h = kFingerprintSeed;
    const auto fold = [&h](std::uint64_t value) { h = (h ^ value) * kFingerprintPrime; };
    fold(entries.empty() ? 1 : 2);
    for (const StripRecord& r : records) {
        fold(std::uint64_t(r.span.start));
        fold(std::uint64_t(r.span.end));
        const Entry& e = *r.entry;
        const int step = e.progress >= 0 ? int(std::floor(madeShare(e.progress) * 10)) + 1 : 0;
        fold(std::uint64_t(e.state * 16 + step));
        for (const unsigned char c : e.text) fold(c);
    }
    if (h == barFingerprint && !barText.empty()) return;
    barFingerprint = h;

    std::vector<RunSource> list;
    list.reserve(records.size());
    for (const StripRecord& r : records) list.push_back({r.span, r.entry});
    std::string bar;
    const std::size_t runs = forEachRun(list, [&](std::size_t index, std::int64_t start, std::int64_t end, const Entry& e) {
        if (index >= kListedRuns) return;
        const std::string state = e.state == Entry::kFailed ? std::string("failed")
                                  : e.state == Entry::kRendering && e.progress >= 0
                                      ? dravkit::formatString("rendering %d%%", percentStep(e.progress, 10))
                                      : std::string("pending");
        bar += dravkit::formatString("%s%s-%s %s (%s)", index == 0 ? "" : ", ", timecodeOf(sequence, start).c_str(),
                                     timecodeOf(sequence, end).c_str(), e.text.c_str(), state.c_str());
    });
    if (runs > kListedRuns) bar += dravkit::formatString(", and %zu more", runs - kListedRuns);
    std::string text = runs > 0            ? dravkit::formatString("%zu span(s) to render: %s", runs, bar.c_str())
                       : entries.empty() ? std::string("none (no render needed)")
                                         : std::string("none (every render made)");
    keepLogged(barText, std::move(text), "bar: %s");
}

std::string RenderMap::hoverText(const ds::Sequence& sequence, double frame) const {
    const auto inside = [frame](const FrameRange& r) { return double(r.start) <= frame && frame < double(r.end); };
    FrameRange r;
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const Entry& e) { return unfinishedSpanOf(e, sequence, r) && inside(r); }))
        return std::string();
    std::vector<std::string> phrases;
    for (const Entry& e : entries) {
        if (!spanOf(e, sequence, r) || !inside(r)) continue;
        std::string phrase;
        switch (e.state) {
            case Entry::kFailed:
                phrase = e.text + " failed" + (e.message.empty() ? std::string() : ": " + e.message);
                break;
            case Entry::kRendering:
                phrase = dravkit::formatString("%s rendering %.0f %%", e.text.c_str(), madeShare(e.progress) * 100);
                break;
            case Entry::kDone:
                phrase = e.text + " rendered";
                break;
            default:
                phrase = e.text + " pending";
        }
        if (std::find(phrases.begin(), phrases.end(), phrase) == phrases.end()) phrases.push_back(std::move(phrase));
    }
    std::string text;
    for (const std::string& phrase : phrases) text += (text.empty() ? "" : kDot) + phrase;
    return text;
}

std::string RenderMap::summary() const {
    if (entries.empty()) return std::string();
    std::size_t counts[4] = {0, 0, 0, 0};  // by state
    std::string detail;
    for (const Entry& e : entries) {
        ++counts[std::clamp(e.state, 0, 3)];
        if (e.state == Entry::kRendering)
            detail += dravkit::formatString("%s%s %d %%", detail.empty() ? "" : ", ", e.text.c_str(),
                                            percentStep(e.progress, 10));
        else if (e.state == Entry::kFailed)
            detail += dravkit::formatString("%s%s failed%s", detail.empty() ? "" : ", ", e.text.c_str(),
                                            e.message.empty() ? "" : (": " + e.message).c_str());
    }
    return dravkit::formatString("%zu render(s): %zu done, %zu rendering, %zu pending, %zu failed%s", entries.size(),
                                 counts[Entry::kDone], counts[Entry::kRendering], counts[Entry::kPending],
                                 counts[Entry::kFailed], detail.empty() ? "" : (" (" + detail + ")").c_str());
}

}  // namespace quor
