#pragma once
// A timeline of 1080p 25 fps movies stacked on tracks, played through a
// compositor whose frame engine draws on llvmpipe, as the viewer plays it:
// the pool knows the movies without reading them. The first movie is the
// bottom layer; the ones above it show at the opacity given.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cadrell/media_pool.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/compositor/compositor.h"

// The benchmarks' drawing context on llvmpipe; null when the GPU cannot start.
inline NVGcontext* benchVg() {
    static NVGcontext* context = cq::gpu::ensureRunning() ? cq::gpu::createVgContext() : nullptr;
    return context;
}

struct PlayingTimeline {
    cadrell::MediaPool pool{cadrell::MediaPool::Services{}, cadrell::MediaPool::Config{}, {}};
    std::vector<std::string> movies;
    std::vector<std::int32_t> indices;
    dravkit::sequence::Sequence timeline;
    quor::CadrellItems items;
    std::unique_ptr<quor::Compositor> compositor;

    PlayingTimeline(std::vector<std::string> paths, double seconds, double upperOpacity) : movies(std::move(paths)) {
        quor::sound::MediaInfo info;
        info.width = 1920;
        info.height = 1080;
        info.frameDuration = 1;
        info.frameScale = 25;
        info.durationSeconds = seconds;
        for (const std::string& path : movies) indices.push_back(pool.addRemoved(path, true, info, {}));
        quor::CompositorServices s;
        s.pool = &pool;
        s.probe = s.indexOf = [this](const std::string& p) {
            for (std::size_t k = 0; k < movies.size(); ++k)
                if (movies[k] == p) return indices[k];
            return -1;
        };
        s.makeEngine = quor::frameEngineOn(benchVg());
        compositor = std::make_unique<quor::Compositor>(std::move(s));
        compositor->useGpu(benchVg());
        for (std::size_t k = 0; k < movies.size(); ++k) {
            dravkit::sequence::Item item;
            item.id = "clip" + std::to_string(k);
            item.start = 0;
            item.duration = std::int64_t(seconds * 25);
            item.clip.source.path = movies[k];
            item.clip.opacity = k == 0 ? 1.0 : upperOpacity;
            dravkit::sequence::Track track;
            track.id = "t" + std::to_string(k);
            track.items.push_back(item);
            // The sequence's first track is the top one.
            timeline.tracks.insert(timeline.tracks.begin(), track);
        }
        timeline.width = 1920;
        timeline.height = 1080;
        timeline.rate.num = 25;
        timeline.rate.den = 1;
    }

    // One viewer tick at `playhead` seconds into a picture `width` x `height`:
    // the engine's set-up, the frame's layers and the picture; true when a
    // fresh picture was made.
    bool tick(double playhead, int width, int height, std::vector<quor::Layer>* layersOut = nullptr) {
        quor::Compositor& c = *compositor;
        c.beginFrame();
        c.syncEngine(timeline, "", items, playhead, true, width);
        const std::vector<quor::Layer> layers =
            c.compositeFrame(timeline, "", items, std::int64_t(playhead * 25), true, false, true);
        nvgBeginFrame(benchVg(), float(width), float(height), 1);
        const bool made = c.producePicture(layers, {0, 0, float(width), float(height)}, 1920, 1, true);
        nvgCancelFrame(benchVg());
        cq::gpu::submitFrame();
        if (layersOut) *layersOut = layers;
        return made;
    }

    // A play waits for its first frames as the window's pending play does:
    // 60 Hz ticks at the start until every layer's reader has its picture,
    // or `limit` seconds; the seconds waited.
    double waitForFirstFrames(int width, int height, double limit) {
        const auto began = std::chrono::steady_clock::now();
        for (int n = 1;; ++n) {
            std::vector<quor::Layer> layers;
            const bool made = tick(0, width, height, &layers);
            const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            if ((made && compositor->allReadersReady(layers)) || waited >= limit) return waited;
            std::this_thread::sleep_until(began + std::chrono::microseconds(std::int64_t(n * 1e6 / 60)));
        }
    }

    void stop(double at, int width) { compositor->syncEngine(timeline, "", items, at, false, width); }
};
