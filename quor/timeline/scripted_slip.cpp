// A slip asked for by a scripted run: a clip through the Slip tool's own
// gesture, driven by keys, or one clip of an Auto Cadrell item through its
// "slip" control key. Either is one undo step; a refusal changes nothing.

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "dravkit/log.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using ll = long long;

namespace {

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// A whole decimal number with an optional sign, nothing else.
bool parseWhole(const std::string& text, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size() && (std::isdigit(static_cast<unsigned char>(text.back())));
}

}  // namespace

std::string Timeline::scriptedSlip(TimelineFrame& frame, const std::string& value) {
    // The command line checked the form; a value that gets here otherwise
    // is answered, never guessed at.
    const std::size_t colon = value.find(':');
    long long frames = 0;
    if (colon == std::string::npos || colon == 0 || !parseWhole(value.substr(colon + 1), frames) || frames == 0)
        return "--slip expects ID:FRAMES (i53:+12) or ID#K:FRAMES (an Auto Cadrell's clip K)";
    if (!frame.document) return "no document";
    Document& document = *frame.document;
    const std::string target = value.substr(0, colon);
    const std::size_t hash = target.find('#');
    const std::string id = target.substr(0, hash);
    const ds::Item* item = document.live.findItem(id);
    if (!item) return "no item " + id;

    if (hash == std::string::npos) {
        if (item->kind != ds::ItemKind::clip)
            return id + " is not a clip: the Slip tool slips clips and an Auto Cadrell's clips";
        const std::uint64_t counter = document.changeCounter;
        if (!beginKeyGesture(frame, kGestureSlip, id, false, "")) return "cannot slip " + id + " now";
        dragByKeys(frame, frames);
        finishKeyGesture(frame);
        if (document.changeCounter == counter) return "no slip of " + id + " (said above)";
        return dravkit::formatString("Slip Clip %s %+lld frame(s)", id.c_str(), frames);
    }

    if (item->kind != ds::ItemKind::cadrell) return id + " is not an Auto Cadrell";
    long long k = 0;
    const bool numbered = parseWhole(target.substr(hash + 1), k);
    const CadrellResult* result = frame.cadrellItems ? frame.cadrellItems->resultOf(id) : nullptr;
    const bool ready = result && result->state == CadrellResult::kReady &&
                       result->sourcesState == CadrellResult::kSourcesAssigned && result->unitsPerSecond > 0;
    if (!numbered || !ready || k < 1 || k > ll(result->assignments.size()) || !frame.cadrellSet)
        return dravkit::formatString("no clip %lld of %s with its source yet", k, id.c_str());
    const double fps = document.live.rate.den > 0 ? double(document.live.rate.num) / document.live.rate.den : 25;
    const ll in = ll(std::llround(double(result->assignments[std::size_t(k - 1)].in) / result->unitsPerSecond * fps));
    const std::string answer =
        frame.cadrellSet(id, "slip", dravkit::formatString("%lld:%lld", k, frames + in), "--slip", false);
    if (!startsWith(answer, id + " slip")) return answer;
    dravkit::logMessage("edit", "Slip Clip (slip, %s clip %lld): %+lld frame(s) (its in-point frame %lld of its file, %lld asked)",
                        id.c_str(), k, frames, in, frames + in);
    return "Slip Clip " + answer;
}

}  // namespace quor
