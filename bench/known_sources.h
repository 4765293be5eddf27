#pragma once
// A compositor over a media pool that knows N 4K, 25 fps sources of a
// minute each ("/media/shot_<n>.mov") without opening any file.

#include <map>
#include <string>

#include "cadrell/media_pool.h"
#include "quor/compositor/compositor.h"

struct KnownSources {
    cadrell::MediaPool pool{cadrell::MediaPool::Services{}, cadrell::MediaPool::Config{1600, 128, 4, 1 << 20, 16, 1 << 20, 1}, {}};
    std::map<std::string, std::int32_t> known;
    quor::Compositor compositor;

    explicit KnownSources(int count) {
        for (int i = 0; i < count; ++i) {
            quor::sound::MediaInfo info;
            info.width = 3840;
            info.height = 2160;
            info.frameDuration = 1;
            info.frameScale = 25;
            info.durationSeconds = 60;
            known[path(i)] = pool.addRemoved(path(i), true, info, {});
        }
        compositor.services.pool = &pool;
        compositor.services.probe = compositor.services.indexOf = [this](const std::string& p) {
            auto it = known.find(p);
            return it == known.end() ? -1 : it->second;
        };
    }
    static std::string path(int source) { return "/media/shot_" + std::to_string(source) + ".mov"; }
};
