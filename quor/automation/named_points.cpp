// The forms of a scripted point's name, tried in a fixed order: the first
// form whose test matches decides, even when it refuses.
#include "quor/automation/named_points.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/edit/common.h"
#include "quor/anim/channels.h"
#include "quor/anim/values.h"
#include "quor/timeline/automation_lanes.h"
#include "quor/timeline/timeline.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

// Frames beyond this are no longer whole in a double.
constexpr double kFrameLimit = 9007199254740992.0;  // 2^53

bool startsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

// A decimal number that is the whole text.
bool wholeNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// A number where a malformed one reads as 0.
double numberOr0(const std::string& text) {
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0;
}

bool digitsOnly(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool refuse(std::string& reason, std::string text) {
    reason = std::move(text);
    return false;
}

// TARGET and PARAM of an Automation lane's name, or why they name none.
bool laneOf(const ds::Sequence& sequence, const std::string& target, const std::string& param, FxOwner& owner,
            AnimChannel& channel, std::string& reason) {
    if (!parseOwner(sequence, target, owner))
        return refuse(reason, "no clip, track or master " + target + " (i5, T2, master)");
    if (owner.kind == FxOwner::group)
        return refuse(reason, "a group's keyframes have no lane (the inspector's rows: inspector:group.opacity.key, "
                              "group.volume.field)");
    if (!parseChannel(owner, param, channel))
        return refuse(reason, "no animated parameter " + param +
                                  (owner.kind == FxOwner::clip ? " (volume, scale, x, y, rotation; a native effect's fxN.CHANNEL)"
                                                               : " (opacity, volume, pan; a native effect's fxN.CHANNEL)"));
    return true;
}

// An item on a track of the sequence, with its track's label.
const ds::Item* placedItem(const PointSources& s, const std::string& id, std::string& label) {
    const ds::Item* item = s.sequence->findItem(id);
    const ds::Track* track = item ? s.sequence->trackOfItem(id) : nullptr;
    if (!track) return nullptr;
    label = s.sequence->trackLabel(*track);
    return item;
}

bool trackPoint(const PointSources& s, const std::string& label, double frame, double fraction, float& x, float& y) {
    return s.timeline && s.timeline->trackPointAt(*s.sequence, label, frame, fraction, x, y);
}

// "cadrellclip:ITEM[:N]": the middle of clip N of the item's cut.
bool cadrellClipPoint(const PointSources& s, const std::string& rest, float& x, float& y, std::string& reason) {
    const std::size_t colon = rest.find(':');
    const std::string id = rest.substr(0, colon);
    const std::string nText = colon == std::string::npos ? "1" : rest.substr(colon + 1);
    const long long n = std::atoll(nText.c_str());
    const std::string missing = "no clip " + nText + " of a Cadrell item " + id;
    std::string label;
    const ds::Item* item = placedItem(s, id, label);
    const CadrellResult* result = item && item->kind == ds::ItemKind::cadrell && s.cadrell ? s.cadrell->resultOf(id) : nullptr;
    if (!result || result->state != CadrellResult::kReady || n < 1 || std::size_t(n) > result->clipSongStarts.size())
        return refuse(reason, missing);
    const std::vector<double>& starts = result->clipSongStarts;
    const double from = starts[std::size_t(n - 1)] - result->songStart;
    const double to = (std::size_t(n) < starts.size() ? starts[std::size_t(n)] : result->songLength) - result->songStart;
    const double fps = edit::fpsOf(*s.sequence);
    const double first = double(item->start), last = double(item->start + item->duration);
    const double a = std::clamp(first + from * fps, first, last), b = std::clamp(first + to * fps, first, last);
    if (trackPoint(s, label, (a + b) / 2, 0.75, x, y)) return true;
    return refuse(reason, "clip " + nText + " of " + id + " not shown");
}

// "edit:ITEM[+N|-N]": the item's end, N points along.
bool editPoint(const PointSources& s, const std::string& rest, float& x, float& y, std::string& reason) {
    const std::size_t sign = rest.find_first_of("+-");
    const std::string id = rest.substr(0, sign);
    const double offset = sign == std::string::npos ? 0 : numberOr0(rest.substr(sign));
    std::string label;
    const ds::Item* item = placedItem(s, id, label);
    if (!item || !trackPoint(s, label, double(item->start + item->duration), 0.5, x, y))
        return refuse(reason, "no item " + id + " whose end is shown");
    x += float(offset);
    return true;
}

// "cadrellcut:ITEM:start|end" 2 points inside the item; "cadrellcut:ITEM[:N]"
// the cut after clip N, which the Auto Cadrell lane draws.
bool cadrellCutPoint(const PointSources& s, const std::string& rest, float& x, float& y, std::string& reason) {
    const std::size_t colon = rest.find(':');
    const std::string id = rest.substr(0, colon);
    const std::string which = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (which == "start" || which == "end") {
        std::string label;
        const ds::Item* item = placedItem(s, id, label);
        if (item && item->kind == ds::ItemKind::cadrell && s.timeline) {
            const double inside = 2 * s.timeline->framesPerPoint;
            const double frame = which == "start" ? double(item->start) + inside
                                                  : double(item->start + item->duration) - inside;
            if (trackPoint(s, label, frame, 0.75, x, y)) return true;
        }
        return refuse(reason, "no " + which + " of a Cadrell item " + id + " shown");
    }
    const long long n = std::atoll(which.c_str());
    return refuse(reason, "no cut " + std::to_string(n) + "|" + std::to_string(n + 1) + " of " + id + " shown");
}

// The centre of a rectangle drawn with a width.
bool centreOf(const dravkit::ui::Rect& r, float& x, float& y) {
    if (!(r.w > 0)) return false;
    x = r.x + r.w / 2;
    y = r.y + r.h / 2;
    return true;
}

bool viewerPoint(const PointSources& s, const std::string& name, float& x, float& y, std::string& reason) {
    const dravkit::ui::Rect& r = s.clipViewShown ? s.clipViewPicture : s.viewerPicture;
    if (!(r.w > 0)) return refuse(reason, "no viewer drawn");
    double fx = 0.5, fy = 0.5;
    if (name.size() > 7) {
        const std::string rest = name.substr(7);
        const std::size_t colon = rest.find(':');
        fx = numberOr0(rest.substr(0, colon));
        if (colon != std::string::npos) fy = numberOr0(rest.substr(colon + 1));
    }
    x = r.x + float(std::clamp(fx, 0.0, 1.0)) * r.w;
    y = r.y + float(std::clamp(fy, 0.0, 1.0)) * r.h;
    return true;
}

// The library's and browser's forms: until those panels record their
// tiles and buttons, each refuses with its own reason.
bool libraryOrBrowser(const std::string& name, std::string& reason, bool& matched) {
    matched = true;
    const auto after = [&](const char* head) { return name.substr(std::char_traits<char>::length(head)); };
    if (startsWith(name, "library-strip:")) {
        const std::string rest = after("library-strip:");
        return refuse(reason, "no tile " + rest.substr(0, rest.rfind('@')) + " in the library");
    }
    if (name == "library-view" || name == "library-sort" || name == "library-filter")
        return refuse(reason, "no " + name.substr(8) + " popup in the library's header");
    if (name == "library-tall") return refuse(reason, "no full-height button in the library's header");
    if (startsWith(name, "library-timeline:"))
        return refuse(reason, "no timeline tile " + after("library-timeline:") + " in the library shown");
    if (startsWith(name, "library:")) {
        std::string tile = after("library:");
        if (const std::size_t semi = tile.find(';'); semi != std::string::npos) {
            // The first named tile is the one pointed at.
            std::size_t from = 0;
            while (from < tile.size() && tile[from] == ';') ++from;
            tile = tile.substr(from, tile.find(';', from) - from);
        } else if (const std::size_t at = tile.rfind('@'); at != std::string::npos) {
            double f = 0;
            if (wholeNumber(tile.substr(at + 1), f) && f >= 0 && f <= 1) tile.resize(at);
        }
        return refuse(reason, "no tile " + tile + " in the library's bin shown");
    }
    if (startsWith(name, "browser:")) return refuse(reason, "no item " + after("browser:") + " in the browser shown");
    if (name == "browser-fx:video" || name == "browser-fx:audio") return refuse(reason, "no Effects browser shown");
    if (startsWith(name, "browser-length:"))
        return refuse(reason, "no length " + after("browser-length:") + " shown (0.5, 1, 2)");
    if (startsWith(name, "browser-chip:"))
        return refuse(reason, "no chip " + after("browser-chip:") + " in the Titles browser shown");
    if (name == "browser-search") return refuse(reason, "no search field shown");
    matched = false;
    return false;
}

bool slot(const PointSources::Finder& finder, const std::string& name, float& x, float& y, std::string& reason,
          const std::string& missing) {
    if (finder) return finder(name, x, y, reason);
    return refuse(reason, missing);
}

}  // namespace

bool pointFrame(const std::string& text, const ds::Sequence& sequence, bool timecode, double& frame,
                std::string& reason) {
    const std::string forms = timecode ? "a time is 31.5s, 775f or 00:00:31:00: " : "a time in an Automation lane is 12.5s or 300f: ";
    double value = 0;
    const char last = text.empty() ? '\0' : text.back();
    const std::string number = text.substr(0, text.empty() ? 0 : text.size() - 1);
    if (last == 's' && wholeNumber(number, value)) {
        value *= edit::fpsOf(sequence);
    } else if (last == 'f' && wholeNumber(number, value)) {
    } else if (timecode && std::count(text.begin(), text.end(), ':') == 3) {
        std::string parts[4];
        std::size_t from = 0;
        for (int i = 0; i < 4; ++i) {
            const std::size_t colon = text.find(':', from);
            parts[i] = text.substr(from, colon - from);
            from = colon + 1;
        }
        long double fields[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (!digitsOnly(parts[i])) return refuse(reason, forms + text);
            fields[i] = std::strtold(parts[i].c_str(), nullptr);
        }
        const long double fps = std::round(edit::fpsOf(sequence));
        const long double frames =
            (fields[0] * 3600 + fields[1] * 60 + fields[2]) * fps + fields[3] - (long double)sequence.startTimecode;
        value = std::isfinite(frames) && std::fabs(frames) <= kFrameLimit ? double(frames) : HUGE_VAL;
    } else {
        return refuse(reason, forms + text);
    }
    if (!std::isfinite(value) || std::fabs(value) > kFrameLimit)
        return refuse(reason, "a time beyond 2^53 frames: " + text);
    frame = value + 0.25;
    return true;
}

bool resolvePointName(const std::string& name, const PointSources& s, float& x, float& y, std::string& reason) {
    static const ds::Sequence kNoSequence{};
    PointSources sources = s;
    if (!sources.sequence) sources.sequence = &kNoSequence;
    const ds::Sequence& sequence = *sources.sequence;
    const auto after = [&](const char* head) { return name.substr(std::char_traits<char>::length(head)); };

    if (startsWith(name, "palette:"))
        return slot(s.palette, after("palette:"), x, y, reason, "no effect palette shown for " + after("palette:"));
    if (startsWith(name, "inspector:"))
        return slot(s.inspector, after("inspector:"), x, y, reason, "no inspector control " + after("inspector:"));
    if (startsWith(name, "keyframe:")) {
        // keyframe:TARGET:PARAM:N; the Automation lanes record no keys yet.
        const std::string rest = after("keyframe:");
        const std::size_t a = rest.find(':'), b = rest.rfind(':');
        const std::string target = rest.substr(0, a);
        const std::string param = a == b ? std::string() : rest.substr(a + 1, b - a - 1);
        const std::string n = a == std::string::npos ? std::string() : rest.substr(b + 1);
        FxOwner owner;
        AnimChannel channel;
        if (!laneOf(sequence, target, param, owner, channel, reason)) return false;
        char* end = nullptr;
        const long index = std::strtol(n.c_str(), &end, 10);
        if (s.timeline && !n.empty() && *end == '\0' && index >= 1 && index <= INT32_MAX &&
            s.timeline->keyPoint(sequence, owner, channel, std::int32_t(index - 1), x, y))
            return true;
        return refuse(reason, "keyframe " + n + " of " + target + "'s " + param + " not shown in its Automation lane");
    }
    if (startsWith(name, "auto:")) {
        std::string rest = after("auto:");
        double value = -1;
        bool hasValue = false;
        if (const std::size_t caret = rest.rfind('^'); caret != std::string::npos) {
            char* end = nullptr;
            value = std::strtod(rest.c_str() + caret + 1, &end);
            hasValue = end != rest.c_str() + caret + 1 && *end == '\0' && std::isfinite(value);
            rest.resize(caret);
        }
        const std::size_t colon = rest.find(':'), at = rest.find('@');
        const std::string target = rest.substr(0, colon);
        const std::string param = colon == std::string::npos ? std::string() : rest.substr(colon + 1, at - colon - 1);
        const std::string time = at == std::string::npos ? std::string() : rest.substr(at + 1);
        double frame = 0;
        FxOwner owner;
        AnimChannel channel;
        if (!laneOf(sequence, target, param, owner, channel, reason)) return false;
        if (!pointFrame(time, sequence, false, frame, reason)) return false;
        // The value's height as the lane draws it.
        const double fraction = hasValue ? animValueDepth(valueSpecOf(sequence, owner, channel), value) : -1;
        if (s.timeline && s.timeline->lanePoint(owner, channel, frame, fraction, x, y)) {
            if (!hasValue) y = s.timeline->laneLineY(sequence, owner, channel, frame);
            return true;
        }
        return refuse(reason, target + "'s " + param + " has no Automation lane shown at " + time);
    }
    if (startsWith(name, "clipnumber:")) {
        const std::string rest = after("clipnumber:");
        const std::size_t colon = rest.find(':');
        const std::string n = colon == std::string::npos ? "0" : rest.substr(colon + 1);
        return refuse(reason, "clip " + n + "'s number of " + rest.substr(0, colon) + " not shown");
    }
    if (startsWith(name, "clipfx:")) {
        const std::string id = after("clipfx:");
        if (s.timeline && s.timeline->fxBadgeCentre(id, x, y)) return true;
        return refuse(reason, "no fx badge of " + id +
                                  " shown (a clip with an effect on, its name bar in view and wide enough)");
    }
    if (startsWith(name, "cadrellclip:")) return cadrellClipPoint(sources, after("cadrellclip:"), x, y, reason);
    if (startsWith(name, "edit:")) return editPoint(sources, after("edit:"), x, y, reason);
    if (startsWith(name, "cadrellcut:")) return cadrellCutPoint(sources, after("cadrellcut:"), x, y, reason);
    if (startsWith(name, "region:")) {
        const std::string rest = after("region:");
        const std::size_t a = rest.find(':');
        const std::string n = a == std::string::npos ? std::string() : rest.substr(a + 1, rest.find(':', a + 1) - a - 1);
        return refuse(reason, "region " + n + " of " + rest.substr(0, a) + " not shown in its pattern lane");
    }
    if (startsWith(name, "clip-scrub@")) {
        if (!s.clipViewShown || !(s.clipScrub.w > 0)) return refuse(reason, "no clip view's scrub bar drawn");
        x = s.clipScrub.x + float(std::clamp(numberOr0(after("clip-scrub@")), 0.0, 1.0)) * s.clipScrub.w;
        y = s.clipScrub.y + s.clipScrub.h / 2;
        return true;
    }
    if (name == "viewer-zoom" || name == "viewer-menu") {
        if (centreOf(name == "viewer-zoom" ? s.viewerZoom : s.viewerMenu, x, y)) return true;
        return refuse(reason, "no " + name + " drawn");
    }
    if (name == "viewer" || startsWith(name, "viewer@")) return viewerPoint(s, name, x, y, reason);
    bool matched = false;
    const bool found = libraryOrBrowser(name, reason, matched);
    if (matched) return found;
    if (startsWith(name, "divider:"))
        return slot(s.divider, after("divider:"), x, y, reason, "no divider " + after("divider:"));
    if (startsWith(name, "scrollbar:")) {
        const std::string rest = after("scrollbar:");
        const std::size_t at = rest.find('@');
        const std::string bar = rest.substr(0, at);
        const double fraction = at == std::string::npos ? -1 : numberOr0(rest.substr(at + 1));
        if (bar == "inspector" && s.inspectorScrollBar && s.inspectorScrollBar(fraction, x, y)) return true;
        return refuse(reason, "no scroll bar " + bar + " shown (the inspector's: its content taller than its room)");
    }
    if (startsWith(name, "topbar:"))
        return slot(s.topBar, after("topbar:"), x, y, reason, "no top bar control " + after("topbar:"));
    if (startsWith(name, "toolbar:"))
        return slot(s.toolbar, after("toolbar:"), x, y, reason, "no toolbar button " + after("toolbar:"));
    if (startsWith(name, "header:")) {
        const std::string track = after("header:");
        if (s.timeline && s.timeline->headerPoint(sequence, track, x, y)) return true;
        return refuse(reason, "no header of track " + track);
    }

    const std::size_t at = name.find('@');
    if (at == std::string::npos) {
        if (name == "feedback-balloon" || name == "feedback-bubble") {
            if (centreOf(s.feedbackBubble, x, y)) return true;
            return refuse(reason, "no feedback bubble (the native app's window shows it, with its chat)");
        }
        if (name == "out") {
            x = s.windowWidth + 40;
            y = (s.timeline ? s.timeline->panelTop : 0) + 40;
            return true;
        }
        if (const std::size_t comma = name.find(','); comma != std::string::npos) {
            x = float(numberOr0(name.substr(0, comma)));
            y = float(numberOr0(name.substr(comma + 1)));
            return true;
        }
        return refuse(reason, "a point is X,Y, V1@31s, ruler@31s, library:NAME, toolbar:COMMAND or out: " + name);
    }

    // TRACK@TIME[^F] and ruler@TIME.
    const std::string track = name.substr(0, at);
    std::string time = name.substr(at + 1);
    double fraction = 0.5;
    if (const std::size_t caret = time.rfind('^'); caret != std::string::npos) {
        fraction = numberOr0(time.substr(caret + 1));
        time.resize(caret);
    }
    double frame = 0;
    if (!pointFrame(time, sequence, true, frame, reason)) return false;
    if (track == "ruler") {
        const std::string first = sequence.tracks.empty() ? std::string() : sequence.trackLabel(sequence.tracks.front());
        if (!trackPoint(sources, first, frame, 0.5, x, y)) return refuse(reason, "the frame is not shown");
        y = s.timeline->panelTop + 13;
        return true;
    }
    if (trackPoint(sources, track, frame, fraction, x, y)) return true;
    return refuse(reason, "no track " + track + " shown at that time");
}

}  // namespace quor
