// Which clips Copy Settings and Paste Settings act on, a clip's settings in
// five groups, and laying chosen groups onto clips.
#include "quor/inspector/paste_settings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "cadrell/relative_path.h"
#include "dravkit/log.h"
#include "dravkit/sequence/paths.h"
#include "quor/anim/keys.h"
#include "quor/anim/values.h"

namespace quor {

namespace ds = dravkit::sequence;
using ds::Item;
using ds::Json;
using ds::Sequence;

namespace {

constexpr int kOpacity = static_cast<int>(ds::AnimParam::opacity);

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A value of the inspector's range; one that is not a number takes the default.
double inRange(double value, double low, double high, double fallback) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

double inSpec(double value, ds::AnimParam param, double fallback) {
    const ValueSpec& range = animParamSpec(param);
    return inRange(value, range.min, range.max, fallback);
}

// Seconds of a clip as whole frames, 0 when not positive, never past the clip.
std::int64_t framesWithin(double seconds, double fps, std::int64_t duration) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
    return std::llrint(std::min(seconds * fps, static_cast<double>(std::max<std::int64_t>(duration, 0))));
}

bool sameKeys(const ds::KeyChannel& a, const ds::KeyChannel& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const ds::Keyframe& x, const ds::Keyframe& y) {
               return x.frame == y.frame && x.value == y.value;
           });
}

bool pasteTransform(Item& item, const ClipSettings& s, double fps) {
    ds::ClipPart& clip = item.clip;
    bool changed = false;
    ds::Transform t;
    t.scale = inSpec(s.scale, ds::AnimParam::scale, 1);
    t.x = inSpec(s.x, ds::AnimParam::x, 0);
    t.y = inSpec(s.y, ds::AnimParam::y, 0);
    t.rotationDeg = inSpec(s.rotationDeg, ds::AnimParam::rotationDeg, 0);
    t.flipH = s.flipH;
    t.flipV = s.flipV;
    const double desqueeze = inRange(s.desqueeze, 0.25, 4, 1);
    const ds::Transform& c = clip.transform;
    if (!(clip.fit == s.fit && c.scale == t.scale && c.x == t.x && c.y == t.y && c.rotationDeg == t.rotationDeg &&
          c.flipH == t.flipH && c.flipV == t.flipV && clip.desqueeze == desqueeze)) {
        clip.fit = s.fit;
        clip.transform = t;
        clip.desqueeze = desqueeze;
        changed = true;
    }
    if (!s.hasOpacity) return changed;
    // Keys go through the channel's setter on a scratch part: clamped,
    // rounded, one per frame.
    ds::ClipPart scratch;
    for (const auto& [seconds, value] : s.opacityKeys) {
        if (!std::isfinite(seconds)) continue;
        const double offset = std::clamp(seconds * fps, 0.0, static_cast<double>(std::max<std::int64_t>(item.duration, 0)));
        const double media = item.sourceTimeAt(static_cast<double>(item.start) + offset);
        if (!(std::fabs(media) < 9.0e18)) continue;
        setParamKey(scratch, ds::AnimParam::opacity, std::llrint(media), value);
    }
    const double opacity = inRange(s.opacity, 0, 1, 1);
    if (clip.opacity == opacity && sameKeys(clip.keyframes[kOpacity], scratch.keyframes[kOpacity])) return changed;
    clip.opacity = opacity;
    clip.keyframes[kOpacity] = std::move(scratch.keyframes[kOpacity]);
    return true;
}

bool pasteColor(Item& item, const ClipSettings& s) {
    ds::ClipPart& clip = item.clip;
    const bool sameInput = !s.hasInput || (clip.inputSpace == s.inputSpace && clip.inputLut == s.inputLut);
    if (clip.color.equals(s.color) && sameInput) return false;
    clip.color = s.color;
    if (s.hasInput) {
        clip.inputSpace = s.inputSpace;
        clip.inputLut = s.inputLut;
    }
    return true;
}

bool pasteSound(Item& item, const ClipSettings& s, double fps) {
    ds::ClipPart& clip = item.clip;
    const double gain = inRange(s.gainDb, -60, 24, 0);
    const double pan = inRange(s.pan, -1, 1, 0);
    const std::int64_t fadeIn = framesWithin(s.fadeInSec, fps, item.duration);
    const std::int64_t fadeOut = framesWithin(s.fadeOutSec, fps, item.duration);
    const bool on = !s.muted;
    if (clip.gainDb == gain && clip.pan == pan && clip.fadeIn == fadeIn && clip.fadeOut == fadeOut && clip.sound == on)
        return false;
    clip.gainDb = gain;
    clip.pan = pan;
    clip.fadeIn = fadeIn;
    clip.fadeOut = fadeOut;
    clip.sound = on;
    return true;
}

bool sameSource(const ds::StabilizationEntry& entry, const std::string& folder, const std::string& path) {
    return normalisedPath(ds::resolveMediaRef(entry.source, folder)) == path;
}

bool pasteStabilization(Sequence& sequence, const std::string& folder, const std::string& path, const Json& settings) {
    auto& entries = sequence.stabilization;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const ds::StabilizationEntry& e) { return sameSource(e, folder, path); });
    if (settings.kind == Json::Null) {
        if (found == entries.end()) return false;
        std::erase_if(entries, [&](const ds::StabilizationEntry& e) { return sameSource(e, folder, path); });
        return true;
    }
    if (found == entries.end()) {
        ds::StabilizationEntry entry;
        entry.source.path = path;
        entry.source.relative = cadrell::relativePath(path, folder);
        entry.settings = settings;
        entries.push_back(std::move(entry));
        return true;
    }
    if (found->settings.equals(settings)) return false;
    found->settings = settings;
    return true;
}

}  // namespace

std::vector<const Item*> selectedClips(const Sequence& sequence, const std::set<std::string>& selection) {
    std::vector<const Item*> clips;
    for (const std::string& id : selection) {
        const Item* item = sequence.findItem(id);
        if (item && item->kind == ds::ItemKind::clip && sequence.trackOfItem(id)) clips.push_back(item);
    }
    return clips;
}

bool carriesSound(const Item& item, const ClipMedia& media) {
    if (item.kind != ds::ItemKind::clip) return false;
    if (!item.clip.picture || item.clip.sound) return true;
    if (item.clip.soundApart || !media.path || !media.isVideo) return false;
    return media.isVideo(media.path(item));
}

const Item* linkedPartner(const Sequence& sequence, const Item& item, bool picture) {
    if (item.link.empty()) return nullptr;
    for (const ds::Track& track : sequence.tracks)
        for (const Item& other : track.items)
            if (other.kind == ds::ItemKind::clip && other.id != item.id && other.link == item.link &&
                other.clip.picture == picture)
                return &other;
    return nullptr;
}

std::string normalisedPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

std::string joinOrNone(const std::vector<std::string>& texts) {
    if (texts.empty()) return "none";
    std::string out;
    for (const std::string& text : texts) out += (out.empty() ? "" : ", ") + text;
    return out;
}

Json sourceStabilization(const Sequence& sequence, const std::string& projectFolder, const std::string& path) {
    for (const ds::StabilizationEntry& entry : sequence.stabilization) {
        if (!sameSource(entry, projectFolder, path)) continue;
        const Json* on = entry.settings.find("on");
        if (on && on->kind == Json::Bool && !on->boolean) return Json();
        return entry.settings;
    }
    return Json();
}

PasteTargets pasteTargets(const Sequence& sequence, const std::set<std::string>& selection, bool keepPairs,
                          const ClipMedia& media, bool withSources) {
    PasteTargets t;
    for (const Item* item : selectedClips(sequence, selection)) {
        const ds::Track* track = sequence.trackOfItem(item->id);
        if (track->locked) {
            ++t.locked;
            continue;
        }
        if (item->clip.picture) t.pictures.push_back(item->id);
        if (carriesSound(*item, media)) t.sounds.push_back(item->id);
    }
    if (keepPairs) {
        std::vector<std::string> collected;
        for (const std::string& id : t.pictures) {
            const Item* picture = sequence.findItem(id);
            if (!picture || picture->link.empty()) continue;
            for (const ds::Track& track : sequence.tracks) {
                if (track.locked) continue;
                for (const Item& other : track.items)
                    if (other.kind == ds::ItemKind::clip && !other.clip.picture && other.link == picture->link &&
                        !contains(t.sounds, other.id) && !contains(collected, other.id))
                        collected.push_back(other.id);
            }
        }
        t.paired = collected.size();
        t.sounds.insert(t.sounds.end(), collected.begin(), collected.end());
    }
    if (withSources && media.path && media.isVideo)
        for (const std::string& id : t.pictures) {
            const Item* item = sequence.findItem(id);
            const std::string path = item ? media.path(*item) : std::string();
            if (path.empty() || !media.isVideo(path)) continue;
            const std::string normal = normalisedPath(path);
            if (contains(t.sources, normal)) continue;
            t.sources.push_back(normal);
            t.sourceNames.push_back(fileName(normal));
        }
    return t;
}

std::string describePasteTargets(const PasteTargets& t) {
    if (t.pictures.empty() && t.sounds.empty())
        return t.locked == 0 ? "no clip selected"
                             : dravkit::formatString("the %d clip%s selected are on locked tracks", t.locked,
                                                     plural(static_cast<std::size_t>(t.locked)).c_str());
    std::string text = "onto ";
    if (!t.pictures.empty())
        text += dravkit::formatString("%zu picture%s", t.pictures.size(), plural(t.pictures.size()).c_str());
    if (const std::size_t own = t.sounds.size() - t.paired; own > 0)
        text += dravkit::formatString("%s%zu sound%s", t.pictures.empty() ? "" : ", ", own, plural(own).c_str());
    if (t.paired != 0)
        text += dravkit::formatString(" and %zu paired sound%s (Keep pairs)", t.paired, plural(t.paired).c_str());
    if (t.locked != 0) text += dravkit::formatString("; %d on locked tracks left as they are", t.locked);
    return text;
}

bool copyClipSettings(const Sequence& sequence, const std::set<std::string>& selection, const ClipMedia& media,
                      const std::string& projectFolder, CopiedFrom& out) {
    const std::vector<const Item*> clips = selectedClips(sequence, selection);
    if (clips.empty()) return false;
    // The earliest clip; on a tie the one with a picture, then the smaller id.
    const Item* source = *std::min_element(clips.begin(), clips.end(), [](const Item* a, const Item* b) {
        if (a->start != b->start) return a->start < b->start;
        if (a->clip.picture != b->clip.picture) return a->clip.picture;
        return a->id < b->id;
    });
    const Item* picture = nullptr;
    const Item* sound = nullptr;
    if (source->clip.picture) {
        picture = source;
        sound = source->clip.sound ? source : linkedPartner(sequence, *source, false);
    } else {
        sound = source;
        picture = linkedPartner(sequence, *source, true);
    }
    if (!sound && carriesSound(*source, media)) sound = source;

    const double rate = sequence.rate.den > 0 ? double(sequence.rate.num) / double(sequence.rate.den) : 25.0;
    const double fps = rate > 0 ? rate : 25.0;
    CopiedFrom c;
    ClipSettings& s = c.settings;
    const Item* named = picture ? picture : sound;
    c.namedId = named->id;
    s.from = !named->name.empty() ? named->name : fileName(media.path ? media.path(*named) : named->clip.source.path);
    if (picture) {
        c.pictureId = picture->id;
        const ds::ClipPart& clip = picture->clip;
        s.groups[kTransform] = s.groups[kColor] = s.groups[kFx] = true;
        s.fit = clip.fit;
        s.scale = clip.transform.scale;
        s.x = clip.transform.x;
        s.y = clip.transform.y;
        s.rotationDeg = clip.transform.rotationDeg;
        s.flipH = clip.transform.flipH;
        s.flipV = clip.transform.flipV;
        s.desqueeze = clip.desqueeze;
        s.hasOpacity = true;
        s.opacity = clip.opacity;
        for (const ds::Keyframe& key : clip.keyframes[kOpacity])
            s.opacityKeys.emplace_back(
                (picture->timelineFrameOf(static_cast<double>(key.frame)) - static_cast<double>(picture->start)) / fps,
                key.value);
        s.color = clip.color;
        s.hasInput = true;
        s.inputSpace = clip.inputSpace;
        s.inputLut = clip.inputLut;
        s.effects = clip.effects;
        const std::string path = media.path ? media.path(*picture) : std::string();
        if (!path.empty() && media.isVideo && media.isVideo(path)) {
            s.groups[kStabilization] = true;
            s.stabilization = sourceStabilization(sequence, projectFolder, normalisedPath(path));
        }
    }
    if (sound) {
        c.soundId = sound->id;
        s.groups[kSound] = true;
        s.gainDb = sound->clip.gainDb;
        s.pan = sound->clip.pan;
        s.fadeInSec = static_cast<double>(sound->clip.fadeIn) / fps;
        s.fadeOutSec = static_cast<double>(sound->clip.fadeOut) / fps;
        s.muted = !sound->clip.sound;
    }
    out = std::move(c);
    return true;
}

bool applyClipSettings(const PasteTargets& targets, bool anyPicture, const std::array<bool, 5>& chosen,
                       const ClipSettings& settings, double fps, const std::string& projectFolder, Sequence& sequence) {
    bool changed = false;
    if (anyPicture)
        for (const std::string& id : targets.pictures) {
            Item* item = sequence.findItem(id);
            if (!item) continue;
            if (chosen[kTransform]) changed = pasteTransform(*item, settings, fps) || changed;
            if (chosen[kColor]) changed = pasteColor(*item, settings) || changed;
            if (chosen[kFx] && !item->clip.effects.equals(settings.effects)) {
                item->clip.effects = settings.effects;
                changed = true;
            }
        }
    if (chosen[kSound])
        for (const std::string& id : targets.sounds)
            if (Item* item = sequence.findItem(id)) changed = pasteSound(*item, settings, fps) || changed;
    if (chosen[kStabilization])
        for (const std::string& path : targets.sources)
            changed = pasteStabilization(sequence, projectFolder, path, settings.stabilization) || changed;
    return changed;
}

}  // namespace quor
