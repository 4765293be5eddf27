// The reveal of an owner's effects: an FX badge's click points the inspector
// at the owner, then scrolls it over the next frames until the owner's
// VIDEO EFFECTS or AUDIO EFFECTS title stands at the top of its room.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/inspector/timeline_settings.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

// Frames a reveal waits for its title before it gives up.
constexpr int kRevealFrames = 11;

bool switchedOn(const ds::Json& entry) {
    const ds::Json* on = entry.find("enabled");
    return !on || on->kind != ds::Json::Bool || on->boolean;
}

}  // namespace

bool hasVideoEffects(const ds::Json& pluginStack, const std::vector<ds::NativeEffect>& native) {
    if (std::any_of(native.begin(), native.end(), [](const ds::NativeEffect& e) { return e.enabled; })) return true;
    const ds::Json* stack = &pluginStack;
    if (stack->kind == ds::Json::Object) {
        const ds::Json* off = stack->find("off");
        if (off && off->kind == ds::Json::Bool && off->boolean) return false;
        stack = stack->find("stack");
    }
    if (!stack || stack->kind != ds::Json::Array) return false;
    return std::any_of(stack->elements.begin(), stack->elements.end(), [](const ds::Json& e) {
        const ds::Json* plugin = e.kind == ds::Json::Object ? e.find("plugin") : nullptr;
        return plugin && !plugin->string().empty() && switchedOn(e);
    });
}

bool hasAudioEffects(const ds::Json& audioEffects) {
    if (audioEffects.kind != ds::Json::Array) return false;
    return std::any_of(audioEffects.elements.begin(), audioEffects.elements.end(),
                       [](const ds::Json& e) { return e.kind == ds::Json::Object && switchedOn(e); });
}

void QuorApp::revealFx(const FxOwner& owner, const std::string& where) {
    const std::string label = "the " + where + " FX badge";
    const ds::Sequence& seq = document.live;
    bool video = false, audio = false, both = false, audioSection = false;
    std::string title;
    if (owner.kind == FxOwner::track) {
        const ds::Track* track = seq.findTrack(owner.id);
        if (!track) return;
        title = seq.trackLabel(*track);
        video = hasVideoEffects(track->effects, track->nativeEffects);
        audio = hasAudioEffects(track->audioEffects);
        audioSection = !video && audio;
        both = video && audio;
        setInspectorViews("track", "", label);
    } else if (owner.kind == FxOwner::clip) {
        const ds::Item* item = seq.findItem(owner.id);
        if (!item) return;
        const std::string file = std::filesystem::path(item->clip.source.path).filename().string();
        title = !item->name.empty()                                   ? item->id + " " + item->name
                : item->kind == ds::ItemKind::clip && !file.empty() ? item->id + " " + file
                                                                      : item->id;
        video = hasVideoEffects(item->clip.effects, item->clip.nativeEffects);
        audio = hasAudioEffects(item->clip.audioEffects);
        const bool picture = item->kind == ds::ItemKind::clip ? item->clip.picture : item->pictureKind();
        audioSection = audio && !(video && picture);
        if (item->kind == ds::ItemKind::clip) setInspectorViews("", audioSection ? "sound" : "video", label);
    } else {
        return;
    }
    if (showInspectorIfHidden(*this))
        dravkit::logMessage("inspector", "shown (%s, as View > Inspector shows it)", label.c_str());
    fxReveal = FxReveal();
    fxReveal.pending = true;
    fxReveal.audio = audioSection;
    fxReveal.both = both;
    fxReveal.ownerKind = owner.kind;
    fxReveal.ownerId = owner.id;
    fxReveal.ownerTitle = title;
    fxReveal.where = where;
    inspector.revealFrames = std::max(inspector.revealFrames, 2);
}

void QuorApp::setInspectorRoom(const Rect& room) {
    if (!fxReveal.pending) return;
    fxReveal.room = room;
    fxReveal.found = false;
}

void QuorApp::reportFxTitle(int audio, const FxOwner& owner, float y) {
    FxReveal& r = fxReveal;
    if (!r.pending || r.found || (audio != 0) != r.audio || owner.kind != r.ownerKind || owner.id != r.ownerId) return;
    r.titleY = y;
    r.found = true;
}

void QuorApp::stepReveal() {
    FxReveal& r = fxReveal;
    if (!r.pending) return;
    inspector.revealFrames = std::max(inspector.revealFrames, 2);
    r.frames += 1;
    const std::string name = r.both ? "VIDEO EFFECTS and AUDIO EFFECTS" : r.audio ? "AUDIO EFFECTS" : "VIDEO EFFECTS";
    if (r.found) {
        const float most = std::max(inspector.contentHeight - r.room.h + 24, 0.f);
        const float d = r.titleY - (r.room.y + 4);
        const float target = std::clamp(inspector.scroll + d, 0.f, most);
        if (r.startScroll < 0) r.startScroll = inspector.scroll;
        const bool arrived = std::fabs(target - inspector.scroll) < 0.5f;
        if (arrived || r.frames > kRevealFrames) {
            const char* state = !arrived             ? "still moving"
                                : std::fabs(d) < 0.5f ? "at its top"
                                                      : "as far as the inspector scrolls: its page ends under it";
            dravkit::logMessage("inspector",
                                "revealed %s for %s (from the %s FX badge): %s's title at y %.0f, the inspector's room "
                                "y %.0f-%.0f (%s); its scroll %.0f -> %.0f pt (at most %.0f), %d frame%s",
                                name.c_str(), r.ownerTitle.c_str(), r.where.c_str(), name.c_str(), r.titleY, r.room.y,
                                r.room.y + r.room.h, state, r.startScroll, inspector.scroll, most, r.frames,
                                r.frames == 1 ? "" : "s");
            r = FxReveal();
        } else {
            inspector.scroll = target;
        }
        return;
    }
    if (r.frames > kRevealFrames) {
        dravkit::logMessage("inspector", "%s of %s not revealed (from the %s FX badge): not drawn in %d frames of the "
                                         "inspector",
                            name.c_str(), r.ownerTitle.c_str(), r.where.c_str(), r.frames);
        r = FxReveal();
    }
}

}  // namespace quor
