#pragma once
// Small timelines and a media pool of known sources for the layer lists.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cadrell/media_pool.h"
#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/compositor/compositor.h"

namespace quor::test {

namespace ds = dravkit::sequence;

// Sources the pool knows without reading a file.
struct KnownMedia {
    cadrell::MediaPool pool{cadrell::MediaPool::Services{}, cadrell::MediaPool::Config{1600, 128, 4, 1 << 20, 16, 1 << 20, 1}, {}};
    std::map<std::string, std::int32_t> known;

    static quor::sound::MediaInfo videoFacts(std::int64_t frameDuration = 1, std::int64_t frameScale = 25,
                                             double seconds = 100, std::int32_t width = 1920,
                                             std::int32_t height = 1080) {
        quor::sound::MediaInfo info;
        info.width = width;
        info.height = height;
        info.frameDuration = frameDuration;
        info.frameScale = frameScale;
        info.durationSeconds = seconds;
        return info;
    }
    // A movie whose probe read these facts.
    std::int32_t movie(const std::string& path, const quor::sound::MediaInfo& info) {
        return known[path] = pool.addRemoved(path, true, info, {});
    }
    std::int32_t video(const std::string& path, std::int64_t frameDuration = 1, std::int64_t frameScale = 25,
                       double seconds = 100, std::int32_t width = 1920, std::int32_t height = 1080) {
        return movie(path, videoFacts(frameDuration, frameScale, seconds, width, height));
    }
    std::int32_t find(const std::string& path) const {
        auto it = known.find(path);
        return it == known.end() ? -1 : it->second;
    }
    CompositorServices services() {
        CompositorServices s;
        s.pool = &pool;
        s.probe = [this](const std::string& p) { return find(p); };
        s.indexOf = [this](const std::string& p) { return find(p); };
        return s;
    }
};

inline ds::Item clipItem(const std::string& id, std::int64_t start, std::int64_t duration,
                         const std::string& path = "/media/a.mov") {
    ds::Item item;
    item.id = id;
    item.start = start;
    item.duration = duration;
    item.clip.source.path = path;
    return item;
}

inline ds::Track trackOf(const std::string& id, std::vector<ds::Item> items) {
    ds::Track track;
    track.id = id;
    track.items = std::move(items);
    return track;
}

// Tracks listed top first, as the document keeps them.
inline ds::Sequence timelineOf(std::vector<ds::Track> tracks) {
    ds::Sequence s;
    s.tracks = std::move(tracks);
    return s;
}

inline std::vector<std::string> keysOf(const std::vector<Layer>& layers) {
    std::vector<std::string> keys;
    for (const Layer& l : layers) keys.push_back(l.key);
    return keys;
}

}  // namespace quor::test
