// New clips that have no media file of their own: text, AI prompt and
// Motion Graphics clips, over the selected clips or from the playhead.

#include <cmath>
#include <filesystem>
#include <memory>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/edit/primitives.h"
#include "quor/ai/generate_request.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"

namespace quor {

using dravkit::sequence::Item;
using dravkit::sequence::ItemKind;
using dravkit::sequence::Json;
using dravkit::sequence::Sequence;
using dravkit::sequence::Track;

namespace {

// A sound-only clip of a sound file: music, which gives no span of its own.
bool isPlainSound(const Item& item, const EditServices& services, const std::string& path) {
    if (item.kind != ItemKind::clip || item.clip.picture || !item.clip.timeline.empty()) return false;
    return services.mediaKind && services.mediaKind(path) == MediaKind::audio;
}

// A Lottie composition of that size, rate and length with no layers.
std::string emptyComposition(int width, int height, double fps, std::int64_t frames, const std::string& name) {
    Json c = Json::makeObject();
    c.set("v", Json::makeString("5.7.0"));
    c.set("fr", Json::makeNumber(fps));
    c.set("ip", Json::makeInt(0));
    c.set("op", Json::makeInt(frames));
    c.set("w", Json::makeInt(width));
    c.set("h", Json::makeInt(height));
    c.set("nm", Json::makeString(name));
    c.set("ddd", Json::makeInt(0));
    c.set("assets", Json::makeArray());
    c.set("layers", Json::makeArray());
    return c.compact();
}

}  // namespace

std::string QuorApp::addClipOf(ItemKind kind, const std::string& path, const std::string& via, bool newComposition) {
    const bool fresh = kind == ItemKind::lottie && newComposition;
    const std::string kindName = kind == ItemKind::title      ? "Text Clip"
                                 : kind == ItemKind::generate ? "AI Prompt Clip"
                                                              : "Motion Graphics Clip";
    const std::string verb = fresh ? "New" : "Add";
    const std::string label = verb + " " + kindName;
    auto refuse = [&](const std::string& reason) {
        dravkit::logMessage("edit", "%s %s (%s): none made: %s", verb.c_str(), kindName.c_str(), via.c_str(),
                            reason.c_str());
        showMessage(label + ": " + reason, 1);
        return label + ": " + reason;
    };

    std::string composition, describing, absolute;
    if (kind == ItemKind::lottie && !fresh) {
        if (path.empty()) return refuse("no animation file");
        absolute = std::filesystem::absolute(path).lexically_normal().string();
        if (!editServices.readAnimationFile) return refuse("cannot read " + absolute);
        const AnimationRead read = editServices.readAnimationFile(absolute);
        if (!read.ok) return refuse(read.description);
        composition = read.text;
        describing = read.description;
    }

    const Sequence& seq = document.live;
    std::vector<std::string> spanned, music;
    std::int64_t start = 0, end = 0;
    for (const std::string& id : timeline.selection) {
        const Item* item = seq.findItem(id);
        if (!item || (item->kind != ItemKind::clip && item->kind != ItemKind::cadrell &&
                      item->kind != ItemKind::generate))
            continue;
        if (isPlainSound(*item, editServices, clipMediaPath(*item))) {
            music.push_back(id);
            continue;
        }
        const std::int64_t e = item->start + item->duration;
        start = spanned.empty() ? item->start : std::min(start, item->start);
        end = spanned.empty() ? e : std::max(end, e);
        spanned.push_back(id);
    }
    const double fps = edit::fpsOf(seq);
    if (spanned.empty()) {
        start = frame.playhead < 1 ? 0 : frame.playhead;
        end = start + std::max<std::int64_t>(1, std::llround(fps * 5.0));
    }
    const std::int64_t length = end - start;

    const std::string destination = editServices.destinationTrack ? editServices.destinationTrack() : std::string();
    const NewClipPlace place = trackForNewClip(seq, destination, start, end);

    Item item;
    item.kind = kind;
    item.start = start;
    item.duration = length;
    if (kind == ItemKind::title) {
        item.title.templateName = "text";
        item.title.params = Json::makeObject();
        item.title.params.set("text", Json::makeString("Title"));
    } else if (kind == ItemKind::generate) {
        applyGenerateRequest(item.generate, GenerateRequest{});
    } else if (fresh) {
        std::string name;
        for (int n = 1; name.empty(); ++n) {
            const std::string candidate = dravkit::formatString("Composition %d", n);
            bool taken = false;
            for (const Track& track : seq.tracks)
                for (const Item& x : track.items) taken = taken || (x.kind == ItemKind::lottie && x.name == candidate);
            if (!taken) name = candidate;
        }
        item.name = name;
        composition = editServices.newCompositionText
                          ? editServices.newCompositionText(seq.width, seq.height, fps, length, name)
                          : emptyComposition(seq.width, seq.height, fps, length, name);
        describing = dravkit::formatString("%s, new: %dx%d at %.3g fps, %lld frames (%.2f s), no layers",
                                           name.c_str(), seq.width, seq.height, fps, (long long)length,
                                           double(length) / fps);
    }
    if (kind == ItemKind::lottie) {
        item.lottie.animation = std::make_shared<const std::string>(composition);
        item.lottie.file.path = absolute;
    }

    std::string refusal, newId, trackId = place.trackId;
    document.commitStep(label, [&](Sequence& s) {
        if (trackId.empty()) {
            Track track;
            track.id = s.newTrackId();
            trackId = track.id;
            const std::size_t at = std::min(place.index, s.tracks.size());
            s.tracks.insert(s.tracks.begin() + std::ptrdiff_t(at), std::move(track));
        }
        Item copy = item;
        refusal = edit::placeItem(s, trackId, std::move(copy), &newId);
    });
    if (!refusal.empty() || newId.empty()) {
        undo("a " + label + " that could not be made");
        return refuse(refusal.empty() ? "not placed" : refusal);
    }

    const Sequence& after = document.live;
    const Track* track = after.findTrack(trackId);
    const std::string trackText = track ? after.trackLabel(*track) : trackId;
    timeline.keySelection.clear();
    timeline.selectCadrellClips({}, -1, {});
    timeline.setSelection({newId}, newId);
    if (services.revealFrame) services.revealFrame(start);

    std::string what;
    if (kind == ItemKind::title) what = "its text \"Title\" (template text)";
    else if (kind == ItemKind::generate)
        what = "its prompt empty (" + GenerateRequest{}.provider + ", " + GenerateRequest{}.model + ": text to video)";
    else what = "the animation " + describing;
    std::string where = "from the playhead";
    if (!spanned.empty()) where = "over the selected " + joinList(spanned);
    else if (!music.empty()) where = "from the playhead (the selected " + joinList(music) + ": music, no span of its own)";
    const auto tc = [&](std::int64_t f) { return formatTimecode(after.startTimecode + f, after.rate); };
    const std::string report = dravkit::formatString(
        "%s %s on %s%s, %s-%s (frames %lld-%lld, %.2f s), %s; %s", kindName.c_str(), newId.c_str(), trackText.c_str(),
        place.note.c_str(), tc(start).c_str(), tc(end).c_str(), (long long)start, (long long)end,
        double(length) / fps, where.c_str(), what.c_str());
    dravkit::logMessage("edit", "%s %s (%s): %s", verb.c_str(), kindName.c_str(), via.c_str(), report.c_str());

    std::string notDrawn;
    if (kind == ItemKind::lottie && !fresh && editServices.featuresNotDrawn) {
        if (const Item* made = after.findItem(newId)) {
            const std::vector<std::string> features = editServices.featuresNotDrawn(*made);
            for (std::size_t i = 0; i < features.size() && i < 3; ++i) notDrawn += (i ? ", " : "") + features[i];
            if (features.size() > 3) notDrawn += dravkit::formatString(" and %zu more", features.size() - 3);
        }
        if (!notDrawn.empty())
            dravkit::logMessage("edit", "%s %s: not drawn here: %s (said on the status line)", verb.c_str(),
                                newId.c_str(), notDrawn.c_str());
    }
    showMessage(kindName + " " + newId + " on " + trackText + (notDrawn.empty() ? "" : "; not drawn here: " + notDrawn),
                notDrawn.empty() ? 0 : 1);
    if (fresh && editServices.openMotionEditor) editServices.openMotionEditor(newId, via);
    return report;
}

std::string QuorApp::addClipBySpec(const std::string& text, const std::string& via) {
    const std::size_t colon = text.find(':');
    const std::string head = text.substr(0, colon);
    const std::string argument = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (head == "text") return addClipOf(ItemKind::title, {}, via, false);
    if (head == "composition") return addClipOf(ItemKind::lottie, {}, via, true);
    if (head == "prompt") return addClipOf(ItemKind::generate, {}, via, false);
    if (head == "fx")
        return editServices.addEffectRegion ? editServices.addEffectRegion({}, {}, via)
                                            : "Add FX Clip: no effects in this build";
    if (head == "template")
        return editServices.addTemplateSpec ? editServices.addTemplateSpec(text, via)
                                            : "a template clip: no templates in this build";
    return addClipOf(ItemKind::lottie, argument, via, false);
}

}  // namespace quor
