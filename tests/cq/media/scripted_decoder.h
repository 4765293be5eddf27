#pragma once
// A picture decoder that plays a script: grey NV12 pictures at a fixed
// rate, and a seek or read that fails where the test says. The frame
// reader and the frame engine take it through frameDecoderOpener.

#include <atomic>
#include <memory>
#include <string>

#include "cq/media/frame_reader.h"
#include "cq/media/video_decoder.h"

namespace cq::media::testing {

struct DecoderScript {
    int width = 64, height = 36;
    double fps = 25;
    int frames = 50;
    int failAt = -1;             // the read of this frame fails
    std::string failText;        // its reason (may be empty)
    bool failSeek = false;
    bool shortPixels = false;    // pictures whose bytes are too few to convert
    int bits = 8;
    bool alpha = false;
    std::atomic<int>* opened = nullptr;  // counts the decoders opened
    std::atomic<int>* reads = nullptr;   // counts the reads
};

class ScriptedDecoder final : public VideoDecoder {
public:
    explicit ScriptedDecoder(const DecoderScript& s) : s_(s) {
        info_.engine = "scripted";
        info_.codecName = "scripted";
        info_.width = s.width;
        info_.height = s.height;
        info_.fps = s.fps;
        info_.duration = s.frames / s.fps;
        info_.bits = s.bits;
        info_.alpha = s.alpha;
    }
    const VideoInfo& info() const override { return info_; }
    bool seek(double seconds, std::string& error) override {
        if (s_.failSeek) {
            error = "the scripted seek fails";
            return false;
        }
        at_ = 0;
        while (at_ < s_.frames && (at_ + 1) / s_.fps <= seconds) ++at_;
        return true;
    }
    int next(VideoFrame& frame, std::string& error, double skipBefore) override {
        if (s_.reads) ++*s_.reads;
        if (at_ == s_.failAt) {
            ++at_;
            error = s_.failText;
            return -1;
        }
        if (at_ >= s_.frames) return 0;
        const double time = at_ / s_.fps, duration = 1 / s_.fps;
        ++at_;
        if (endsBefore(time, duration, s_.fps, skipBefore)) {
            markSkipped(frame, info_, time, duration);
            return 1;
        }
        frame = VideoFrame();
        frame.form = FrameForm::nv12;
        frame.width = s_.width;
        frame.height = s_.height;
        frame.rowBytes = s_.width;
        frame.chromaOffset = std::int64_t(s_.width) * s_.height;
        frame.pixels.assign(s_.shortPixels ? 16 : std::size_t(s_.width) * s_.height * 3 / 2, 128);
        frame.time = time;
        frame.duration = duration;
        return 1;
    }
    void setOutputSize(int, int) override {}
    bool enableZeroCopy(const ZeroCopyTarget&) override { return false; }

private:
    DecoderScript s_;
    VideoInfo info_;
    int at_ = 0;
};

// Sets the opener for the life of the object: a path "missing…" does not
// open, every other gets a decoder of the script.
class ScriptedOpener {
public:
    explicit ScriptedOpener(const DecoderScript& script) {
        frameDecoderOpener() = [script](const std::string& path, std::string& why) -> std::unique_ptr<VideoDecoder> {
            if (path.rfind("missing", 0) == 0) {
                why = "cannot decode: no such file";
                return nullptr;
            }
            if (script.opened) ++*script.opened;
            return std::make_unique<ScriptedDecoder>(script);
        };
    }
    ~ScriptedOpener() { frameDecoderOpener() = nullptr; }
    ScriptedOpener(const ScriptedOpener&) = delete;
    ScriptedOpener& operator=(const ScriptedOpener&) = delete;
};

}  // namespace cq::media::testing
