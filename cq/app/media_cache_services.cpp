#include "cq/app/media_cache_services.h"

#include "cq/app/media_pool_services.h"
#include "cq/media/movie_sound.h"

namespace cq::app {

quor::MediaCache::Services mediaCacheServices(NVGcontext* vg) {
    quor::MediaCache::Services s;
    s.pool = mediaPoolServices(vg);
    s.describeSound = [](const std::string& path) {
        const cq::media::AudioInfo info = cq::media::describeMovie(path);
        quor::SoundFacts facts;
        facts.sampleRate = info.sampleRate;
        facts.channels = info.channels;
        facts.frames = info.frames;
        facts.description = cq::media::audioInfoText(info);
        facts.codec = info.codec;
        facts.codecName = info.codecName;
        facts.compressed = info.compressed;
        facts.mp4Tables = info.mp4Tables;
        return facts;
    };
    return s;
}

}  // namespace cq::app
