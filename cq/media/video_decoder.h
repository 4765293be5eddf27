#pragma once
// Picture decoders: one interface for every movie's pictures, the facts of
// an open picture stream, one decoded picture, and the GPU picture and
// zero-copy records the decoders share with the picture textures.
//
// A decoder is used by one thread at a time; callers may hand an open
// decoder to another thread between uses.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cq::media {

// What a caller asks of the zero-copy path: the picture size wanted before
// rotation, the rotation the conversion applies and the words it writes.
struct ZeroCopyTarget {
    int width = 0;
    int height = 0;
    int quarterTurns = 0;
    int pixelFormat = 0;   // 1 8-bit RGBA, 2 10-bit words ('l10r')
    int eightBitOnly = 0;  // stored for the caller; not read by the decoders
};

// Colour of a stream as ISO/IEC 23091-2 code points (2: unspecified).
struct ColourDescription {
    int primaries = 2;
    int transfer = 2;
    int matrix = 2;
    bool fullRange = false;  // false: studio range

    // Whether pictures of this colour may be converted on the GPU without a
    // copy through CPU memory; `reason` (when given) says why not.
    bool zeroCopyEligible(int bits, bool alpha, const ZeroCopyTarget& target, std::string* reason = nullptr) const;
};

// Whether zero-copy GPU pictures can run in this process at all; `reason`
// (when given) says why not.
bool zeroCopyAvailable(std::string* reason = nullptr);

// The facts of an open movie's picture stream.
struct VideoInfo {
    std::string engine;  // "FFmpeg" or "ProRes (ours)"
    int width = 0, height = 0;
    int displayWidth = 0, displayHeight = 0;  // the width scaled by the pixel aspect ratio
    int quarterTurns = 0;                     // clockwise, to show it upright
    double fps = 0;                           // 0 when the stream does not say
    std::int64_t frameTicks = 0, frameTimescale = 0;
    double duration = 0;
    std::int64_t durationTicks = 0;
    std::uint32_t timescale = 0;  // of durationTicks
    std::string codecCode;        // "avc1", "hvc1", "apch"…
    std::string codecName;
    int bits = 8;
    bool alpha = false;
    bool variableRate = false;
    ColourDescription colour;
    bool colourDescribed = false;
    // Light levels in cd/m², 0 when absent.
    double maxContentLight = 0;
    double maxFrameAverageLight = 0;
    double maxMasteringLuminance = 0;
    double minMasteringLuminance = 0;
    int soundStreams = 0;
    int soundChannels = 0;       // of the first sound stream
    int soundChannelsTotal = 0;  // of all of them
    int soundRate = 0;           // of the first sound stream, Hz
};

// How a frame's pixels are laid out.
enum class FrameForm : int {
    // 8-bit Y rows, then at chromaOffset (height + 1) / 2 rows of
    // interleaved Cb, Cr bytes, all rowBytes apart.
    nv12 = 0,
    // As nv12 with 16-bit little-endian words, significant bits at the top.
    p010 = 1,
    // 8-bit RGBA; from the video decoders only as a GPU picture.
    rgba8 = 2,
    // 16-bit words: Y, Cb, Cr (and alpha) planes, significant bits at the top.
    planar16 = 3,
};

// A decoded picture held as an RGBA8 texture on the device that decoded it,
// shared with the interface's GPU layer.
struct GpuFrame {
    // The texture as the GPU layer's openSharedTexture takes it (here the
    // name of a texture of a context sharing with the interface's).
    std::uintptr_t sharedHandle = 0;
    int width = 0, height = 0;
    // The GPU layer's texture over it (handle plus one), 0 until the UI
    // thread opened it; written on the UI thread only.
    std::int32_t texture = 0;
    // Its deleter queues the release of `texture` when the frame goes.
    std::shared_ptr<void> textureKeeper;
};

// One decoded picture.
struct VideoFrame {
    FrameForm form = FrameForm::nv12;
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // the planes, one after another
    std::int64_t rowBytes = 0;         // of the Y plane (of RGBA for rgba8)
    std::int64_t chromaOffset = 0;     // nv12, p010: the CbCr plane
    std::int64_t cbOffset = 0, crOffset = 0, alphaOffset = 0;  // planar16
    std::int64_t chromaRowBytes = 0;                           // planar16
    bool chroma444 = false;                                    // planar16
    int bits = 8;
    bool alpha = false;
    double time = 0;      // seconds from the stream's start
    double duration = 0;  // seconds, 0 when the stream gives none
    std::shared_ptr<GpuFrame> gpu;  // set for a GPU picture; pixels then empty
};

// Every movie's pictures are read through this.
class VideoDecoder {
public:
    // Closes the movie and logs the decoder's statistics.
    virtual ~VideoDecoder() = default;
    // Valid from a successful open until destruction.
    virtual const VideoInfo& info() const = 0;
    // Positions the decoder so that the following `next` calls return
    // pictures from one that starts at or before `seconds` (negative counts
    // as 0); clears the end of stream. False with `error` when refused.
    virtual bool seek(double seconds, std::string& error) = 0;
    // The next picture: 1 with a picture, 0 at the end (and after it, the
    // frame untouched), -1 with `error` set. A picture that ends at or
    // before `skipBefore` + 1 µs comes back without pixels (time, duration
    // and size only).
    virtual int next(VideoFrame& frame, std::string& error, double skipBefore) = 0;
    // The size the caller will draw at; the decoders accept and ignore it.
    virtual void setOutputSize(int width, int height) = 0;
    // Asks for GPU pictures instead of CPU planes; true when they will come.
    // A target with a width or height below 1 turns it off.
    virtual bool enableZeroCopy(const ZeroCopyTarget& target) = 0;
};

// `skipBefore` of a `next` that skips nothing.
inline constexpr double kSkipNothing = -1.0e300;

// The skip test of `next`: the picture ends at or before skipBefore + 1 µs;
// a missing duration counts one frame at `fps`, else 1/30 s.
bool endsBefore(double time, double duration, double fps, double skipBefore);
// Makes `frame` a skipped picture: no pixels, no GPU picture, the stream's
// size, the picture's time and duration.
void markSkipped(VideoFrame& frame, const VideoInfo& info, double time, double duration);

// FFmpeg decoder threads of the decoders opened on the calling thread from
// now on; 0 (the start) is their default, the cores up to 4. Callers that
// run several decoders at once bound it so as not to oversubscribe the cores.
void setDecoderThreadsOnThisThread(int threads);
int decoderThreadsOnThisThread();

// One frame's duration as ticks over a timescale: the usual rates exactly
// (29.97 is 1001/30000), any other over `timescale` (600 when below 1),
// at least one tick.
void frameDurationFraction(double fps, std::int64_t timescale, std::int64_t& ticks, std::int64_t& ticksTimescale);

}  // namespace cq::media
