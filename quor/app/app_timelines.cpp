// The timelines of the project in the window: new, switch, rename, and the
// way into a compound clip's timeline and back.
#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

double framesPerSecond(const ds::Rate& rate) {
    return rate.den > 0 ? static_cast<double>(rate.num) / static_cast<double>(rate.den) : 25.0;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The clip of the open timeline that plays another timeline; null otherwise.
const ds::Item* timelineClip(const Sequence& live, const std::string& clipId) {
    const ds::Item* item = live.findItem(clipId);
    if (!item || item->kind != ds::ItemKind::clip || item->clip.timeline.empty()) return nullptr;
    return item;
}

}  // namespace

std::int64_t frameInside(std::int64_t sourceIn, std::int64_t playhead, std::int64_t start, double fpsInner,
                         double fpsOuter) {
    return static_cast<std::int64_t>(
        std::nearbyint(fpsInner * (static_cast<double>(sourceIn + playhead - start) / fpsOuter)));
}

std::int64_t frameOutside(std::int64_t innerPlayhead, double fpsInner, double fpsOuter, std::int64_t start,
                          std::int64_t sourceIn, std::int64_t length) {
    const std::int64_t frame =
        static_cast<std::int64_t>(std::nearbyint(fpsOuter * (static_cast<double>(innerPlayhead) / fpsInner))) +
        start - sourceIn;
    const std::int64_t last = length >= 1 ? start + length - 1 : start;
    return std::clamp(frame, start, last);
}

std::string QuorApp::timelineIdOf(const std::string& key) const {
    const auto list = document.timelineList();
    for (const auto& t : list)
        if (t.id == key) return t.id;
    for (const auto& t : list)
        if (t.name == key) return t.id;
    return {};
}

std::string QuorApp::newTimeline(const std::string& why) {
    storeViewState();
    const std::string id = document.newTimeline();
    restoreViewState(why);
    const std::string name = document.timelineName(id);
    const std::string result = "New Timeline: " + quoted(name) + " (" + id + "), opened";
    dravkit::logMessage("timeline", "%s (%s): %s", result.c_str(), why.c_str(), document.describeTimeline().c_str());
    showMessage(name, 0);
    return result;
}

std::string QuorApp::switchTimeline(const std::string& key, const std::string& why) {
    const std::string id = timelineIdOf(key);
    if (id.empty()) return "no timeline " + key;
    if (id == document.openId) return quoted(document.timelineName(id)) + " is open already";
    if (!docwin.switchingForCompound) docwin.compoundStack.clear();
    storeViewState();
    document.openTimeline(id);
    restoreViewState(why);
    const std::string name = document.timelineName(id);
    const std::string result = "opened " + quoted(name) + " (" + id + ")";
    dravkit::logMessage("timeline", "%s (%s): %s", result.c_str(), why.c_str(), document.describeTimeline().c_str());
    showMessage("Timeline " + name, 0);
    return result;
}

std::string QuorApp::renameTimeline(const std::string& key, const std::string& name, const std::string& why) {
    const std::string id = timelineIdOf(key);
    if (id.empty()) return "no timeline " + key;
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return "a timeline's name is not empty";
    const std::string trimmed = name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (!document.renameTimeline(id, trimmed)) return quoted(trimmed) + " already";
    const std::string result = "timeline " + id + " renamed " + quoted(trimmed);
    dravkit::logMessage("timeline", "%s (%s)", result.c_str(), why.c_str());
    return result;
}

std::string QuorApp::openCompoundTimeline(const std::string& clipId, const std::string& why) {
    const ds::Item* clip = timelineClip(document.live, clipId);
    if (!clip) return "not a timeline's clip";
    const std::string inner = clip->clip.timeline;
    const Sequence* innerSequence = document.sequenceById(inner);
    if (!innerSequence) {
        showMessage("its timeline is not in the project any more", 1);
        return "no timeline " + inner;
    }

    std::optional<std::int64_t> inside;
    const std::int64_t playhead = this->playhead;
    const double fpsOuter = framesPerSecond(document.live.rate);
    if (playhead >= clip->start && playhead < clip->start + clip->duration && fpsOuter > 0)
        inside = frameInside(clip->clip.in, playhead, clip->start, framesPerSecond(innerSequence->rate), fpsOuter);

    const std::string left = document.openId;
    const std::string leftName = document.live.name;
    docwin.switchingForCompound = true;
    const std::string result = switchTimeline(inner, why);
    docwin.switchingForCompound = false;
    if (document.openId != inner) return result;

    docwin.compoundStack.push_back({left, clipId, inner});
    if (inside) setPlayhead(std::min(*inside, document.live.endFrame()));
    dravkit::logMessage("timeline", "%s's clip %s opened (%s): %s; back: the top bar's \xE2\x80\xB9 %s",
                        leftName.c_str(), clipId.c_str(), why.c_str(), result.c_str(), leftName.c_str());
    return result;
}

std::string QuorApp::backFromCompound(const std::string& why) {
    if (docwin.compoundStack.empty() || docwin.compoundStack.back().innerTimeline != document.openId)
        return "no timeline it was opened from";
    const CompoundEntry entry = docwin.compoundStack.back();
    docwin.compoundStack.pop_back();
    const double fpsInner = framesPerSecond(document.live.rate);
    const std::int64_t innerPlayhead = playhead;

    docwin.switchingForCompound = true;
    const std::string result = switchTimeline(entry.fromTimeline, why);
    docwin.switchingForCompound = false;

    const ds::Item* clip = timelineClip(document.live, entry.clipId);
    if (document.openId == entry.fromTimeline && clip && clip->clip.timeline == entry.innerTimeline && fpsInner > 0)
        setPlayhead(frameOutside(innerPlayhead, fpsInner, framesPerSecond(document.live.rate), clip->start,
                                 clip->clip.in, clip->duration));
    dravkit::logMessage("timeline", "back to %s (%s): %s", document.live.name.c_str(), why.c_str(), result.c_str());
    return result;
}

}  // namespace quor
