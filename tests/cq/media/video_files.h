#pragma once
// Movies for the picture decoder tests, made once per run by the ffmpeg
// command line, and what the command line itself decodes from them.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cq/media/video_decoder.h"
#include "tests/cq/media/media_files.h"

namespace cq::media::testing {

// One folder of movies for the whole run: each is made the first time a
// test asks for it.
class TestMovies {
public:
    static TestMovies& get() {
        static TestMovies movies;
        return movies;
    }
    // The movie made by `arguments` (ffmpeg's, the output path last) into
    // `name`; empty when ffmpeg failed.
    std::string make(const std::string& name, const std::string& arguments) {
        auto it = made_.find(name);
        if (it != made_.end()) return it->second;
        const std::string path = dir_.file(name);
        std::string& out = made_[name];
        if (ffmpeg(arguments + " " + path)) out = path;
        return out;
    }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    ScratchDir dir_;
    std::map<std::string, std::string> made_;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pictures ffmpeg's command line decodes from a movie, as raw planes of
// `pixelFormat` (nv12, p010le), one string per picture of `frameBytes`.
inline std::vector<std::string> commandLinePictures(const std::string& movie, const char* pixelFormat,
                                                     std::size_t frameBytes, const std::string& extra = "") {
    const std::string raw = movie + "." + pixelFormat + ".raw";
    std::vector<std::string> out;
    if (!ffmpeg("-i " + movie + " " + extra + " -fps_mode passthrough -f rawvideo -pix_fmt " + pixelFormat + " " + raw))
        return out;
    const std::string bytes = readBytes(raw);
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) out.push_back(bytes.substr(at, frameBytes));
    return out;
}

// A decoded NV12 or P010 frame in the command line's packing: `width`
// samples a luma row, whole Cb, Cr pairs a chroma row.
inline std::string packed(const VideoFrame& f) {
    const int b = f.form == FrameForm::p010 ? 2 : 1;
    const std::size_t luma = std::size_t(b) * std::size_t(f.width);
    const std::size_t chroma = std::size_t(b) * 2 * std::size_t((f.width + 1) / 2);
    std::string out;
    for (int y = 0; y < f.height; ++y)
        out.append(reinterpret_cast<const char*>(f.pixels.data()) + std::size_t(f.rowBytes) * std::size_t(y), luma);
    for (int y = 0; y < (f.height + 1) / 2; ++y)
        out.append(reinterpret_cast<const char*>(f.pixels.data()) + std::size_t(f.chromaOffset) +
                       std::size_t(f.rowBytes) * std::size_t(y),
                   chroma);
    return out;
}

inline std::size_t packedBytes(int width, int height, int b) {
    return std::size_t(b) * (std::size_t(width) * std::size_t(height) +
                             2 * std::size_t((width + 1) / 2) * std::size_t((height + 1) / 2));
}

}  // namespace cq::media::testing
