#pragma once
// Source previews: up to twelve small JPEG frames of a movie (or the
// picture of a still) with an index.json, kept in a cache folder under a
// key made from the file's name, size and time, so that an offline source
// can still be shown. A preview folder appears whole or not at all.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dravkit/ui/media_info.h"

namespace quor::preview {

// Who a source file is, wherever it lies.
struct FileId {
    std::string name;        // the file's name, without its folder
    std::int64_t size = -1;  // bytes; -1 when there is no file
    std::int64_t mtime = 0;  // last write, whole seconds since 1970 UTC
    bool empty() const { return name.empty() || size < 0; }
};

// Empty when the path is empty, missing or not a regular file.
FileId fileIdOf(const std::string& path);
// 16 lower-case hexadecimal digits; names differing only in A-Z case share it.
std::string keyOf(const FileId& id);
// The user's data folder, the app's folder, "Cloud", "Previews".
std::string cacheFolder();
std::string folderOf(const std::string& key);

struct Frame {
    double t = 0;  // the frame's own time in the media, seconds
    std::int32_t w = 0, h = 0;
    std::uint64_t bytes = 0;
    std::string file;  // f00.jpg …
};

struct ColourFacts {
    bool present = false;  // set for a movie
    bool fullRange = false;
    std::string primaries, transfer, matrix, log, captureGamma, capturePrimaries, captureSource, codec;
};

struct Index {
    std::string key;
    std::string name;
    std::int64_t size = -1;
    std::int64_t mtime = 0;
    bool still = false;
    double duration = 0;
    double fps = 0;
    std::int32_t width = 0, height = 0;
    std::vector<Frame> frames;
    std::uint64_t bytes = 0;
    std::string made;    // "%Y-%m-%dT%H:%M:%SZ", UTC
    std::string folder;  // where it was written
    ColourFacts colour;
    // How the making went.
    std::int32_t framesDecoded = 0;
    double quality = 0.6;
    double elapsedMs = 0;
    double workingSetStartMb = 0, workingSetPeakMb = 0, workingSetEndMb = 0;

    // Writes the JPEGs (in list order) and index.json into a temporary
    // folder beside the key's, then renames it into place; nothing is left
    // under the key on failure. Sets `folder`.
    bool writeFolder(const std::vector<std::string>& jpegs, std::string& error);
};

// The whole index.json text.
std::string indexText(const Index& index);
double workingSetMb();
// Created or truncated; true when every byte was written.
bool writeBytes(const std::string& path, const std::string& bytes);

// RGBA, 4 bytes a pixel, rows top to bottom.
struct PreviewPicture {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// An open movie that frames are decoded from; it gives its decoder back
// when it goes.
class PreviewMovie {
public:
    virtual ~PreviewMovie() = default;
    // The first frame shown at or after `time` - `tolerance`, at most
    // `longestSide` on its longer side, upright, with its own time.
    virtual bool decodeNear(double time, double tolerance, int longestSide, PreviewPicture& picture,
                            double& frameTime, std::string& error) = 0;
};

struct PreviewServices {
    std::function<bool(const std::string& path, quor::sound::MediaInfo& info, std::string& error)> probeMovie;
    std::function<std::unique_ptr<PreviewMovie>(const std::string& path, std::string& error)> openMovie;
    std::function<bool(const std::string& path, int longestSide, PreviewPicture& picture, quor::StillInfo& facts,
                       std::string& error)>
        decodeStill;
    // The JPEG's bytes at most `longestSide` (never enlarged) and its size;
    // empty on failure.
    std::function<std::string(const PreviewPicture& picture, int longestSide, double quality, int& width,
                              int& height)>
        encodeJpeg;
};

// Makes the preview of the file at `path`, known as `source`. `keepGoing`
// answers false when the work is to stop ("stopped"). On failure `index`
// keeps its reset values and the statistics gathered so far.
bool makePreview(const PreviewServices& services, const std::string& path, const FileId& source,
                 const std::function<bool()>& keepGoing, Index& index, std::string& error);

}  // namespace quor::preview
