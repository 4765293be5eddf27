#pragma once
// The pictures of every movie that is not ProRes, decoded by FFmpeg in
// software into NV12 (8-bit streams) or P010 (deeper ones) planes.
//
// QuickTime and MPEG-4 files are opened with their edit lists ignored: the
// decoder moves picture times back by the edit list's start itself, and
// pictures that end before that start (the pre-roll a cut leaves) are
// decoded as references but never handed out.

#include <cstdint>
#include <memory>
#include <string>

#include "cq/media/video_decoder.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace cq::media {

// The four-character code of a picture coding: the usual codings by their
// MPEG-4 names, any other by its container tag (bytes outside 32 to 126 as
// "?"), or FFmpeg's name for it when the container gives no tag.
std::string fourCcOfSubtype(int codecId, std::uint32_t codecTag);

class MfVideoDecoder final : public VideoDecoder {
public:
    // Opens the movie; none with `error` when it cannot. Hardware decoding
    // does not exist here: asking for it only changes the reason logged.
    static std::unique_ptr<MfVideoDecoder> create(const std::string& path, std::string& error, bool useHardware);
    ~MfVideoDecoder() override;
    MfVideoDecoder(const MfVideoDecoder&) = delete;
    MfVideoDecoder& operator=(const MfVideoDecoder&) = delete;

    const VideoInfo& info() const override { return info_; }
    bool seek(double seconds, std::string& error) override;
    int next(VideoFrame& frame, std::string& error, double skipBefore) override;
    void setOutputSize(int, int) override {}
    bool enableZeroCopy(const ZeroCopyTarget& target) override;

    // How it decodes: "software (" + the reason + ")".
    const std::string& decoderText() const { return decoderText_; }
    bool outputsP010() const { return p010_; }
    std::int64_t framesDecoded() const { return framesDecoded_; }
    // Seconds by which picture times are moved back (0 when none).
    double editStart() const { return editStart_; }

private:
    MfVideoDecoder() = default;
    bool open(const std::string& path, std::string& error, bool useHardware);
    bool openCodec(std::string& error);
    void readSideData();
    void peekLightLevels();
    // The next decoded picture into frame_: 1, 0 at the end, -1 with error.
    int receive(std::string& error);
    // Takes the decoded picture's size and form; false with error when it
    // cannot be converted.
    bool readCurrentType(std::string& error);
    bool copyFrame(VideoFrame& frame, std::string& error);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* converted_ = nullptr;  // swscale's output for forms copied by it
    SwsContext* sws_ = nullptr;
    int stream_ = -1;

    VideoInfo info_;
    bool p010_ = false;  // the output: P010, else NV12
    // The decoded pictures' size and pixel format the copy was set up for.
    int bufferWidth_ = 0, bufferHeight_ = 0;
    int bufferFormat_ = -1;
    int shift_ = 0;  // left shift of deep samples into the word's top bits
    bool ended_ = false;
    bool draining_ = false;  // the empty packet that drains the decoder was sent
    bool peeked_ = false;    // frame_ holds a picture received at open
    // Pictures that end before this (seconds) are never shown: those that
    // no other picture refers to are not decoded at all.
    double discardBefore_ = 0;
    bool hardware_ = false;
    bool gpuDecoded_ = false;
    std::string name_;
    std::string decoderText_;
    std::int64_t framesDecoded_ = 0;
    double decodeMs_ = 0;
    bool zeroCopyOn_ = false;
    ZeroCopyTarget zeroCopyTarget_{0, 0, 0, 0, 1};
    std::int64_t zeroCopyFrames_ = 0;
    bool zeroCopyRefusalLogged_ = false;
    double editStart_ = 0;
    bool editCheckPending_ = false;
    bool atStart_ = true;
    // Seconds of the container's clock at the stream's start, for files
    // without a QuickTime edit list to say it.
    double startOffset_ = 0;
    double timeBase_ = 0;  // seconds per tick of the stream's timestamps
};

}  // namespace cq::media
