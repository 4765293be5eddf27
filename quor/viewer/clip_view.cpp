// Opening a source in the clip view: an explicit open, the library's skim
// and range drag (which give the earlier source back when they end), the
// double click that inserts a source, and the way back to the sequence.

#include "quor/viewer/clip_view.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "dravkit/log.h"
#include "quor/document/timecode.h"
#include "quor/library/media_kind.h"

namespace quor {

namespace ds = dravkit::sequence;
using ll = long long;

namespace {

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The source's fields of the record; the picture and sound switches stay.
void copySource(const ClipViewState& from, ClipViewState& to) {
    to.source = from.source;
    to.name = from.name;
    to.kind = from.kind;
    to.still = from.still;
    to.length = from.length;
    to.hasPicture = from.hasPicture;
    to.hasSound = from.hasSound;
    to.playhead = from.playhead;
    to.markIn = from.markIn;
    to.markOut = from.markOut;
}

}  // namespace

ClipView::ClipView(ClipViewState& state, const ds::Sequence& sequence, ClipViewHooks hooks, ClipViewPlayer player)
    : cv_(state), sequence_(sequence), hooks_(std::move(hooks)), player_(std::move(player)) {}

double ClipView::fps() const {
    const ds::Rate& r = sequence_.rate;
    return r.den > 0 ? double(r.num) / double(r.den) : 25.0;
}

std::string ClipView::timecode(std::int64_t frame) const { return formatTimecode(frame, sequence_.rate); }

bool ClipView::somethingPlays() const {
    return (player_.playing && player_.playing()) || (hooks_.sequencePlays && hooks_.sequencePlays()) || busy();
}

bool ClipView::openInClipView(const std::string& path, const std::string& how, bool quiet) {
    ClipViewProbe probe = hooks_.probe ? hooks_.probe(path) : ClipViewProbe{};
    const std::string name = probe.name.empty() ? fileName(path) : probe.name;
    if (!probe.ok || probe.kind == kNotMedia) {
        if (!quiet && hooks_.showMessage)
            hooks_.showMessage(probe.error.empty() ? name + " cannot be opened in the clip view"
                                                   : name + ": " + probe.error,
                               1);
        dravkit::logMessage("clipview", "%s not opened in the clip view (%s): %s", name.c_str(), how.c_str(),
                            probe.error.empty() ? "not media" : probe.error.c_str());
        return false;
    }
    const double rate = fps();
    const std::int64_t frames = probe.kind == kStillMedia
                                    ? std::llrint(rate * 5)
                                    : std::max<std::int64_t>(1, std::llrint(rate * probe.seconds));

    ClipViewState next = cv_;
    next.source = path;
    next.name = name;
    next.kind = probe.kind;
    next.still = probe.kind == kStillMedia;
    next.length = frames;
    next.hasPicture = probe.kind == kVideoMedia || probe.kind == kStillMedia;
    next.hasSound = probe.hasSound || probe.kind == kAudioMedia;
    if (path != cv_.source) {
        next.playhead = 0;
        next.markIn = next.markOut = -1;
        const std::optional<ClipViewRange> range =
            !next.still && hooks_.rangeOf ? hooks_.rangeOf(path) : std::nullopt;
        if (range) {
            next.markIn = std::clamp<std::int64_t>(range->in, 0, frames - 1);
            next.markOut = std::min(std::max(range->out, next.markIn + 1), frames);
            next.playhead = next.markIn;
        }
    } else {
        // The same source at another length: the position stays on it.
        next.playhead = std::clamp<std::int64_t>(next.playhead, 0, frames - 1);
    }

    if (!quiet) {
        if (busy()) stopClipView("another clip in the clip view");
        else if (hooks_.sequencePlays && hooks_.sequencePlays() && hooks_.stopSequence)
            hooks_.stopSequence("the clip view");
    }
    copySource(next, cv_);
    cv_.shown = true;
    if (!quiet) hold_ = false;
    if (cv_.hasPicture && hooks_.prepareSource) hooks_.prepareSource(path);
    updateSoundsInUse();
    if (cv_.hasSound && hooks_.sound) hooks_.sound(path, false);  // only starts the decoding
    rebuildClipSequence(probe);

    const std::string marks = cv_.markIn >= 0 && cv_.markOut >= 0
                                  ? "; its range " + std::to_string(cv_.markIn) + "-" +
                                        std::to_string(cv_.markOut - 1) + " as its In and Out"
                                  : std::string();
    dravkit::logMessage("clipview", "%s in the clip view (%s): %s, %lld frames%s%s", name.c_str(), how.c_str(),
                        mediaKindName(cv_.kind), ll(frames), cv_.hasPicture && cv_.hasSound ? ", with sound" : "",
                        marks.c_str());
    if (!quiet && hooks_.showMessage) hooks_.showMessage("Clip view: " + name + " (Q: the sequence view)", 0);
    return true;
}

void ClipView::rebuildClipSequence(const ClipViewProbe& probe) {
    ds::Sequence s;
    s.name = cv_.name;
    s.rate = sequence_.rate;
    s.width = probe.width > 0 ? probe.width : sequence_.width;
    s.height = probe.height > 0 ? probe.height : sequence_.height;
    ds::Track track;
    track.id = "t1";
    if (cv_.hasPicture) {
        ds::Item item;
        item.id = "clipview";
        item.kind = ds::ItemKind::clip;
        item.start = 0;
        item.duration = cv_.length;
        item.clip.source.path = cv_.source;
        track.items.push_back(std::move(item));
    }
    s.tracks.push_back(std::move(track));
    clipSequence_ = std::move(s);
}

const ds::Sequence& ClipView::clipSequenceInTimelineColour() {
    clipSequence_.workingSpace = sequence_.workingSpace;
    clipSequence_.outputSpace = sequence_.outputSpace;
    clipSequence_.toneMap = sequence_.toneMap;
    return clipSequence_;
}

void ClipView::backToSequence(const std::string& how) {
    if (!cv_.shown) return;
    stopClipView("the sequence view");
    cv_.shown = false;
    if (hooks_.clearCaches) hooks_.clearCaches();
    const std::string at = hooks_.sequencePlayheadText ? hooks_.sequencePlayheadText() : std::string();
    dravkit::logMessage("clipview", "back to the sequence (%s): the viewer at the playhead %s", how.c_str(),
                        at.c_str());
}

void ClipView::openLibrarySelection(const std::vector<std::string>& selection, const std::string& how) {
    if (selection.empty() || std::find(selection.begin(), selection.end(), cv_.source) != selection.end()) return;
    openInClipView(selection.front(), how, false);
}

void ClipView::updateSoundsInUse() {
    if (!hooks_.soundsInUse) return;
    std::vector<std::string> paths;
    if (!skimmedPath.empty()) paths.push_back(skimmedPath);
    if (cv_.shown && cv_.hasSound && !cv_.source.empty()) paths.push_back(cv_.source);
    hooks_.soundsInUse(paths);
}

void ClipView::followLibrarySkim(const LibrarySkim& skim) {
    if (skim.path.empty() || skim.frame < 0 || somethingPlays()) {
        if (!hold_) return;
        hold_ = false;
        if (!saved_.source.empty()) {
            if (saved_.source != cv_.source) openInClipView(saved_.source, "the skim ended", true);
            copySource(saved_, cv_);
            if (hooks_.rangeOf)
                if (const std::optional<ClipViewRange> range = hooks_.rangeOf(saved_.source)) {
                    cv_.markIn = range->in;
                    cv_.markOut = range->out;
                }
        }
        cv_.shown = savedShown_;
        updateSoundsInUse();
        return;
    }
    if (!hold_) {
        hold_ = true;
        savedShown_ = cv_.shown;
        saved_ = cv_;
    }
    bool opened = true;
    if (skim.path != cv_.source) opened = openInClipView(skim.path, "skimmed in the library", true);
    if (opened) {
        cv_.shown = true;
        cv_.playhead = std::clamp<std::int64_t>(skim.frame, 0, std::max<std::int64_t>(cv_.length - 1, 0));
        if (skim.rangeStart >= 0 && skim.rangeEnd > skim.rangeStart) {
            cv_.markIn = skim.rangeStart;
            cv_.markOut = skim.rangeEnd;
        } else {
            cv_.markIn = cv_.markOut = -1;
        }
    }
    if (skim.rangeDragEnded) {
        hold_ = false;
        dravkit::logMessage(
            "clipview", "%s at %s / %s (a range dragged in the library: the clip view stays there; its In %s, its Out %s)",
            cv_.name.c_str(), timecode(cv_.playhead).c_str(), timecode(cv_.length).c_str(),
            cv_.markIn >= 0 ? timecode(cv_.markIn).c_str() : "none",
            cv_.markOut >= 0 ? timecode(cv_.markOut - 1).c_str() : "none");
    }
}

std::string ClipView::insertSourceAtPlayhead(const std::string& path, const std::string& how) {
    std::int64_t none[2] = {-1, -1};
    std::int64_t& seqIn = hooks_.sequenceMark ? hooks_.sequenceMark(true) : none[0];
    std::int64_t& seqOut = hooks_.sequenceMark ? hooks_.sequenceMark(false) : none[1];
    const std::int64_t savedIn = seqIn, savedOut = seqOut;
    const ClipViewState saved = cv_;
    const bool savedShown = cv_.shown;
    const std::uint64_t counter = hooks_.changeCounter ? hooks_.changeCounter() : 0;
    seqIn = seqOut = -1;

    std::string result;
    if (openInClipView(path, how, true)) {
        result = hooks_.insertSource ? hooks_.insertSource(how) : std::string("no source edits in this window");
    } else {
        const ClipViewProbe probe = hooks_.probe ? hooks_.probe(path) : ClipViewProbe{};
        result = fileName(path) + ": cannot be added (" +
                 (probe.error.empty() ? std::string("no picture nor sound read") : probe.error) + ")";
    }
    seqIn = savedIn;
    seqOut = savedOut;
    if (!saved.source.empty() && saved.source != cv_.source)
        openInClipView(saved.source, "after a double click in the library", true);
    if (!saved.source.empty()) copySource(saved, cv_);
    if (!hooks_.changeCounter || hooks_.changeCounter() == counter) cv_.shown = savedShown;
    dravkit::logMessage("library", "%s double-clicked: %s; the playhead at %s", fileName(path).c_str(),
                        result.c_str(), hooks_.sequencePlayheadText ? hooks_.sequencePlayheadText().c_str() : "");
    return result;
}

}  // namespace quor
