// Decoders whose own work fills these in. Until then an MXF is answered as
// one that cannot be read, and ProRes movies are read by FFmpeg.

#include "cq/media/media_open.h"

namespace cq::media {

std::function<std::string(const std::string& path, std::string& why)>& playableMxfHook() {
    static auto* hook = new std::function<std::string(const std::string&, std::string&)>;
    return *hook;
}

std::string playableMxfPath(const std::string& path, std::string& why) {
    why.clear();
    if (const auto& hook = playableMxfHook()) return hook(path, why);
    return {};
}

std::unique_ptr<VideoDecoder> openProResMovieDecoder(const std::string&, std::string& why) {
    why.clear();
    return nullptr;
}

}  // namespace cq::media
