// Where opening reaches decoders of its own: an MXF plays through its
// rewrapped movie (tests may answer in its place). ProRes movies have their
// own decoder in prores_movie_decoder.cpp.

#include "cq/media/media_open.h"
#include "cq/media/mxf_rewrap.h"

namespace cq::media {

std::function<std::string(const std::string& path, std::string& why)>& playableMxfHook() {
    static auto* hook = new std::function<std::string(const std::string&, std::string&)>;
    return *hook;
}

std::string playableMxfPath(const std::string& path, std::string& why) {
    why.clear();
    if (const auto& hook = playableMxfHook()) return hook(path, why);
    return playableVideoPath(path, &why);
}

}  // namespace cq::media
