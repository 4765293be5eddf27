// Resize, ripple trim, roll, slip and slide.

#include "quor/edit/primitives.h"

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"

#include <algorithm>
#include <cmath>

namespace quor::edit {

namespace ds = dravkit::sequence;

namespace {

using ll = long long;

// The item and its track, or the refusal.
struct Found {
    Track* track = nullptr;
    Item* item = nullptr;
    std::string refusal;
};

Found findUnlocked(Sequence& sequence, const std::string& id) {
    Found f;
    f.track = sequence.trackOfItem(id);
    if (!f.track) {
        f.refusal = "no item " + id;
        return f;
    }
    if (f.track->locked) {
        f.refusal = lockedText(sequence, *f.track);
        return f;
    }
    f.item = itemOnTrack(*f.track, id);
    return f;
}

std::string mediaEndsText(std::int64_t after) {
    return dravkit::formatString("its media ends %lld frame(s) after it", static_cast<ll>(after));
}

std::string mediaStartsText(std::int64_t before) {
    return dravkit::formatString("its media starts %lld frame(s) before it", static_cast<ll>(before));
}

// Moving one edge by d: the item keeps a frame, and its media reaches.
std::string edgeRefusal(const Item& x, bool atEnd, std::int64_t d, const MediaRoom& m) {
    if ((atEnd ? x.duration + d : x.duration - d) <= 0) return "the item would have no frame";
    if (atEnd && m.after < d) return mediaEndsText(m.after);
    if (!atEnd && m.before < -d) return mediaStartsText(m.before);
    return "";
}

// The item whose edge moves by d, or the refusal.
Found findForEdge(Sequence& sequence, const std::string& id, bool atEnd, std::int64_t d, const MediaRoomFn& room) {
    Found f = findUnlocked(sequence, id);
    if (f.item) f.refusal = edgeRefusal(*f.item, atEnd, d, room(*f.item));
    if (!f.refusal.empty()) f.item = nullptr;
    return f;
}

// Timeline frames of room as frames of the clip's media.
std::int64_t asMediaFrames(std::int64_t frames, double speed) {
    if (frames >= kUnlimited) return kUnlimited;
    return static_cast<std::int64_t>(std::floor(static_cast<double>(frames) * speed + 1e-6));
}

}  // namespace

std::string resizeOverwrite(Sequence& sequence, const std::string& id, bool atEnd, std::int64_t d,
                            const MediaRoomFn& room) {
    Found f = findForEdge(sequence, id, atEnd, d, room);
    if (!f.item) return f.refusal;
    Item& x = *f.item;
    const std::int64_t s = x.start, n = x.duration;
    const IdSet leave{x.id};
    if (atEnd) {
        x.duration = n + d;
        if (d > 0) clearRange(sequence, *f.track, s + n, s + n + d, leave);
    } else {
        if (s + d < 0) return "before the sequence's start";
        x.start = s + d;
        x.duration = n - d;
        advanceMedia(x, d, fpsOf(sequence));
        if (d < 0) clearRange(sequence, *f.track, s + d, s, leave);
    }
    sortItems(*f.track);
    return "";
}

std::string resizeItem(Sequence& sequence, const std::string& id, bool atEnd, std::int64_t d,
                       const MediaRoomFn& room) {
    Found f = findForEdge(sequence, id, atEnd, d, room);
    if (!f.item) return f.refusal;
    Item& x = *f.item;
    const std::int64_t s = x.start, n = x.duration;
    const RippleSet ripple = collectRipple(sequence, *f.track, s + n, IdSet{x.id});
    const std::int64_t c = atEnd ? d : -d;
    if (c < 0 && ripple.room < -c)
        return dravkit::formatString("the items after it would overlap what stays (%lld frame(s) at most)",
                                     static_cast<ll>(ripple.room));
    if (atEnd) {
        x.duration += d;
    } else {
        x.duration -= d;
        advanceMedia(x, d, fpsOf(sequence));
    }
    shiftRipple(ripple, c);
    return "";
}

std::string rollEdit(Sequence& sequence, const std::string& before, const std::string& after, std::int64_t d,
                     const MediaRoomFn& room) {
    Track* track = sequence.trackOfItem(before);
    Item* b = track ? itemOnTrack(*track, after) : nullptr;
    if (!b) return "no edit between " + before + " and " + after;
    if (track->locked) return lockedText(sequence, *track);
    Item* a = itemOnTrack(*track, before);
    if (endOf(*a) != b->start) return before + " and " + after + " do not meet";
    if (d + a->duration <= 0 || b->duration - d <= 0) return "an item would have no frame";
    if (d > 0) {
        const std::int64_t reach = room(*a).after;
        if (reach < d)
            return dravkit::formatString("%s's media ends %lld frame(s) after it", before.c_str(),
                                         static_cast<ll>(reach));
    } else if (d < 0) {
        const std::int64_t reach = room(*b).before;
        if (reach < -d)
            return dravkit::formatString("%s's media starts %lld frame(s) before it", after.c_str(),
                                         static_cast<ll>(reach));
    }
    a->duration += d;
    b->start += d;
    b->duration -= d;
    advanceMedia(*b, d, fpsOf(sequence));
    return "";
}

std::string slipItem(Sequence& sequence, const std::string& id, std::int64_t d, const MediaRoomFn& room) {
    Found f = findUnlocked(sequence, id);
    if (!f.item) return f.refusal;
    Item& x = *f.item;
    const MediaRoom m = room(x);
    std::int64_t before = m.before, after = m.after;
    const bool clip = x.kind == ds::ItemKind::clip;
    if (clip && ds::isRetimed(x.clip)) {
        if (x.clip.speed > 0) {
            std::int64_t g = x.clip.reverse ? m.after : m.before;
            std::int64_t h = x.clip.reverse ? m.before : m.after;
            before = asMediaFrames(g, x.clip.speed);
            after = asMediaFrames(h, x.clip.speed);
        } else {
            before = x.clip.in;  // a hold: the media before the held frame
            after = kUnlimited;
        }
    }
    if (d < 0 && before < -d) return mediaStartsText(before);
    if (d > 0 && after < d) return mediaEndsText(after);
    if (clip)
        x.clip.in += d;
    else
        advanceMedia(x, d, fpsOf(sequence));
    return "";
}

std::string slideItem(Sequence& sequence, const std::string& id, std::int64_t d, const MediaRoomFn& room) {
    Found f = findUnlocked(sequence, id);
    if (!f.item) return f.refusal;
    Track& track = *f.track;
    Item* x = f.item;
    const std::int64_t s = x->start, e = endOf(*x);
    Item* left = nullptr;
    Item* right = nullptr;
    for (auto& item : track.items) {
        if (&item == x) continue;
        if (!left && endOf(item) == s) left = &item;
        if (!right && item.start == e) right = &item;
    }
    if (left) {
        if (d + left->duration < 1) return left->id + " would have no frame";
        if (d > 0 && room(*left).after < d) return left->id + "'s media ends before";
    } else if (d < 0) {
        const std::int64_t l = std::max<std::int64_t>(0, endBefore(track, s, IdSet{x->id}));
        if (s + d < l) return dravkit::formatString("%lld frame(s) of gap before it", static_cast<ll>(s - l));
    }
    if (right) {
        if (right->duration - d < 1) return right->id + " would have no frame";
        if (d < 0 && room(*right).before < -d) return right->id + "'s media starts after";
    } else if (d > 0) {
        std::int64_t next = kUnlimited;
        for (const auto& item : track.items)
            if (&item != x && item.start >= e) next = std::min(next, item.start);
        if (next < e + d) return dravkit::formatString("%lld frame(s) of gap after it", static_cast<ll>(next - e));
    }
    x->start += d;
    if (left) left->duration += d;
    if (right) {
        right->start += d;
        right->duration -= d;
        advanceMedia(*right, d, fpsOf(sequence));
    }
    sortItems(track);
    return "";
}

}  // namespace quor::edit
