#pragma once
// The one entry through which every movie and sound file is opened for
// decoding: which decoder takes a file, the process's cache of idle picture
// decoders, and the frame shown at a given time.
//
// Refusals are texts in `why` and no decoder; nothing here throws.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "cq/media/audio_decoder.h"
#include "cq/media/video_decoder.h"

namespace cq::media {

struct AudioOpenOptions {
    int track = 0;               // the sound track, 0 for the first
    bool skipPcmReader = false;  // leave the WAV and AIFF reader out
};

// The first decoder that opens the file's sound wins.
std::unique_ptr<AudioDecoder> openAudioDecoder(const std::string& path, std::string& why,
                                               const AudioOpenOptions& options = {});

// An idle decoder of the unchanged file from the cache, else a new one.
std::unique_ptr<VideoDecoder> openVideoDecoder(const std::string& path, std::string& why, bool allowHardware = true);
// Always a new decoder.
std::unique_ptr<VideoDecoder> makeVideoDecoder(const std::string& path, std::string& why, bool allowHardware = true);
// Gives a decoder back to the cache (flushed first); the oldest of more
// than 16 idle ones is closed. Nothing happens for none.
void releaseVideoDecoder(const std::string& path, std::unique_ptr<VideoDecoder> decoder);
// "path|size|mtime": a file changed on disk gets a new key.
std::string videoDecoderKey(const std::string& path);
// Closes every idle decoder (tests, and memory pressure).
void clearVideoDecoderCache();
// How many idle decoders the cache holds.
int cachedVideoDecoders();

inline constexpr int kIdleVideoDecoders = 16;

// The frame shown at `seconds`: 1 with it in `frame` (and the one after it
// in `next`, when given and read), 0 when the stream has no frame there
// (`why` says so), -1 on failure or when `stop` is set.
int decodeFrameAt(VideoDecoder& decoder, double seconds, VideoFrame& frame, std::string& why,
                  const std::atomic<bool>* stop = nullptr, VideoFrame* next = nullptr);

// The QuickTime movie an MXF file plays through (its rewrap), or empty with
// the reason (an empty reason: the MXF cannot be read). Tests answer in its
// place through `playableMxfHook`.
std::string playableMxfPath(const std::string& path, std::string& why);
std::function<std::string(const std::string& path, std::string& why)>& playableMxfHook();
// The editor's own ProRes movie decoder; none with the refusal in `why`.
std::unique_ptr<VideoDecoder> openProResMovieDecoder(const std::string& path, std::string& why);

// A four-character code of ProRes: "apc…", "ap4h" or "ap4x".
bool isProResCode(const std::string& code);

}  // namespace cq::media
