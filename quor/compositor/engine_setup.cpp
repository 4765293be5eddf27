// The frame engine's set-up for each viewer frame, its segment readers and the
// pictures kept per track when readers go away, so that the viewer does not
// flash empty at a stop or a late cut.
#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/clock.h"
#include "quor/compositor/compositor.h"
#include "cq/gpu/viewer_pass.h"
#include "quor/compositor/outputs.h"

namespace quor {

namespace {

constexpr std::size_t kEngineLayers = 48;
constexpr double kAheadSeconds = 1.5;
constexpr double kBudgetMb = 256;

}  // namespace

double Compositor::now() const { return services.now ? services.now() : nowSeconds(); }

void Compositor::deleteImage(int image) {
    if (image && pictures.deleteImage) pictures.deleteImage(image);
}

void Compositor::releaseHeld(HeldPicture& held) {
    deleteImage(held.image);
    held = HeldPicture{};
}

void Compositor::holdCurrent(std::map<std::string, HeldPicture>& into, const std::string& clipKey) {
    auto reader = segmentReaders.find(clipKey);
    if (reader == segmentReaders.end() || !reader->second) return;
    for (const auto& [track, key] : trackLastClip) {
        if (key != clipKey) continue;
        HeldPicture taken;
        int flags = 0;
        if (!reader->second->takeImage(taken.image, flags, taken.width, taken.height) || !taken.image) continue;
        auto last = trackLastLayer.find(track);
        if (last != trackLastLayer.end()) taken.layer = last->second;
        taken.heldAt = now();
        HeldPicture& slot = into[track];
        releaseHeld(slot);
        slot = std::move(taken);
    }
}

void Compositor::syncEngine(const dravkit::sequence::Sequence& timeline, const std::string& projectFolder,
                            const CadrellItems& items, double playhead, bool playing, std::int32_t defaultWidth) {
    if (!playing) {
        std::set<std::string> clips;
        for (const auto& [track, key] : trackLastClip) clips.insert(key);
        for (const std::string& key : clips) holdCurrent(heldAfterStop, key);
        segmentReaders.clear();
        proxyReaders.clear();
        readerColourManaged.clear();
        readerStarts.clear();
        for (auto& [track, held] : heldAtCut) releaseHeld(held);
        heldAtCut.clear();
        trackLastClip.clear();
        playbackProxies = false;
        lateFrameTimes.clear();
        return;
    }
    for (auto& [track, held] : heldAfterStop) releaseHeld(held);
    heldAfterStop.clear();

    const std::int32_t side = engineSide(largestDecodeWidth, defaultWidth, previewQuality);
    if (!engine && services.makeEngine) {
        EngineSettings settings;
        settings.maxSide = side;
        settings.aheadSeconds = kAheadSeconds;
        settings.budgetMb = kBudgetMb;
        settings.flag = true;
        settings.onFrame = services.wake;
        engine = services.makeEngine(settings);
        if (engine)
            dravkit::logMessage("video",
                                "frame engine: %.1f s ahead, frames %d px at most, %.0f MB of decoded frames at most",
                                kAheadSeconds, side, kBudgetMb);
    }
    if (!engine) return;
    engine->setMaxSide(side);
    if (side != lastEngineSide) {
        lastEngineSide = side;
        const std::string quality =
            previewQuality < 1 ? dravkit::formatString(" (Preview Quality: %.0f %% of the viewer's)",
                                                       double(previewQuality) * 100.0)
                               : std::string();
        dravkit::logMessage("video", "frame engine: frames %d px at most%s", side, quality.c_str());
    }
    engine->setPlayhead(playhead);

    const double rate =
        timeline.rate.den < 1 ? 25.0 : double(timeline.rate.num) / double(timeline.rate.den);
    const auto first = std::int64_t(std::llround(rate * playhead));
    const auto last = std::int64_t(std::llround(rate * (playhead + 2 * engine->aheadSeconds())));
    topSequence_ = &timeline;
    const std::string keptScope = scope_;
    scope_.clear();
    std::vector<Layer> layers = segments(timeline, projectFolder, items, first, last);
    topSequence_ = nullptr;
    scope_ = keptScope;
    if (layers.size() > kEngineLayers) layers.resize(kEngineLayers);

    std::set<std::string> wanted;
    for (const Layer& layer : layers) {
        // Colour layers, stills and what has no file are drawn without the engine.
        if (layer.still || layer.solid || layer.motion || layer.placeholder || layer.openPath.empty()) continue;
        if (layer.reversed || layer.speed <= 0) {
            if (engineNotes.insert(layer.key).second)
                dravkit::logMessage("video", "%s (%s): %s", layer.label.c_str(), layer.mediaName.c_str(),
                                    layer.speed <= 0
                                        ? "a hold: its one picture"
                                        : "played backward: its exact pictures as they decode (no frame engine)");
            continue;
        }
        wanted.insert(layer.key);
        const bool managed = !plainColour(layer.colour);
        const bool onProxy = playbackProxies && !layer.proxyPath.empty();
        auto reader = segmentReaders.find(layer.key);
        if (reader != segmentReaders.end()) {
            const bool sourceKept = !playbackProxies || proxyReaders[layer.key] || layer.proxyPath.empty();
            if (sourceKept && readerColourManaged[layer.key] == managed) continue;
            segmentReaders.erase(reader);
            readerIds[layer.key] = nextReaderId++;
        }
        auto id = readerIds.find(layer.key);
        if (id == readerIds.end()) id = readerIds.emplace(layer.key, nextReaderId++).first;
        const double wantedTime = layer.mediaStart + layer.speed * std::max(playhead - layer.timelineStart, 0.0);
        const double frame = layer.frameDuration > 0 ? layer.frameDuration : 1.0 / std::max(rate, 1.0);
        const double start = std::max(layer.mediaStart, wantedTime - frame);
        std::unique_ptr<dravkit::ui::ClipFrames> made =
            engine->clip(id->second, onProxy ? layer.proxyPath : layer.openPath, layer.mediaStart, start,
                         layer.mediaDuration, layer.timelineStart, managed, layer.speed, onProxy);
        if (!made) continue;  // tried again next frame
        segmentReaders[layer.key] = std::move(made);
        if (layer.speed != 1 && engineNotes.insert(layer.key + "#speed").second)
            dravkit::logMessage(
                "video", "%s (%s): the frame engine at %.4g %% (its media %.3f s from %.3f s at sequence %.3f s)%s",
                layer.label.c_str(), layer.mediaName.c_str(), layer.speed * 100.0, layer.mediaDuration,
                layer.mediaStart, layer.timelineStart,
                layer.speed > 1.5 ? "; fast: every frame decoded, the engine may fall behind (then its proxy)" : "");
        proxyReaders[layer.key] = onProxy;
        readerColourManaged[layer.key] = managed;
        readerStarts[layer.key] = wantedTime;
        if (onProxy) ++proxySegments;
    }
    for (auto it = segmentReaders.begin(); it != segmentReaders.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        holdCurrent(heldAtCut, it->first);
        it = segmentReaders.erase(it);
    }
}

void Compositor::clearCaches() {
    segmentReaders.clear();
    for (auto& [track, held] : heldAtCut) releaseHeld(held);
    for (auto& [track, held] : heldAfterStop) releaseHeld(held);
    heldAtCut.clear();
    heldAfterStop.clear();
    trackLastClip.clear();
    trackLastLayer.clear();
}

bool Compositor::allReadersReady(const std::vector<Layer>& layers) const {
    for (const Layer& layer : layers) {
        if (layer.still || layer.solid || layer.motion) continue;
        auto it = segmentReaders.find(layer.key);
        if (it == segmentReaders.end() || !it->second) return false;
        if (it->second->state() != 3 && !it->second->available()) return false;
    }
    return true;
}

bool Compositor::decoding() const {
    return (services.probing && services.probing()) || (pictures.busy && pictures.busy());
}

void Compositor::beginFrame() {
    if (largestDecode > 0) largestDecodeWidth = largestDecode;
    largestDecode = 0;
    if (gpu_) gpu_->viewerPass->targetsUsed = 0;
    poolSetsUsed_ = 0;
    if (pictures.collect) pictures.collect();
}

}  // namespace quor
