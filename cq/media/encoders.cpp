#include "cq/media/encoders.h"

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "cq/media/environment.h"
#include "dravkit/log.h"

namespace cq::media {

namespace {

struct ProbeState {
    std::mutex mutex;
    bool probed = false;
    bool noneLogged = false;
    HevcVerdict verdict;
    std::string h264Name = "libx264";
    std::string hevcName = "libx265";
};

ProbeState& probeState() {
    static ProbeState state;
    return state;
}

// One encoder with that name, or none: the count the questions go by.
unsigned listedEncoders(bool hevc) {
    std::string name;
    {
        ProbeState& s = probeState();
        std::lock_guard lock(s.mutex);
        name = hevc ? s.hevcName : s.h264Name;
    }
    return avcodec_find_encoder_by_name(name.c_str()) ? 1u : 0u;
}

}  // namespace

bool trialHevcStream(bool tenBit, std::string& reason) {
    std::string name;
    {
        ProbeState& s = probeState();
        std::lock_guard lock(s.mutex);
        name = s.hevcName;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) {
        reason = "libx265's answer: " + hresultText(AVERROR_ENCODER_NOT_FOUND);
        return false;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) {
        reason = "no memory for the HEVC encoder's trial";
        return false;
    }
    c->width = 1920;
    c->height = 1080;
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->pix_fmt = tenBit ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
    c->bit_rate = 25920000;
    c->thread_count = 1;  // the trial only asks whether the stream is taken
    av_opt_set(c->priv_data, "profile", tenBit ? "main10" : "main", 0);
    av_opt_set(c->priv_data, "x265-params", "log-level=error", 0);
    const int r = avcodec_open2(c, codec, nullptr);
    avcodec_free_context(&c);
    if (r < 0) reason = "libx265's answer: " + hresultText(r);
    return r >= 0;
}

HevcVerdict logHevcProbe(unsigned listed) {
    HevcVerdict v;
    std::string tenReason, eightReason;
    if (trialHevcStream(true, tenReason)) {
        v.usable = true;
        dravkit::logMessage("export",
                            "HEVC encoder: yes (%u listed by FFmpeg; a Main 10 1920x1080 stream accepted by libx265)",
                            listed);
    } else if (trialHevcStream(false, eightReason)) {
        v.usable = true;
        v.eightBitOnly = true;
        dravkit::logMessage("export",
                            "HEVC encoder: 8 bit here (%u listed by FFmpeg; Main 10 / yuv420p10le refused: %s; a "
                            "Main 1920x1080 stream from yuv420p accepted): HEVC written at 8 bits on this computer",
                            listed, tenReason.c_str());
    } else {
        dravkit::logMessage("export",
                            "HEVC encoder: no, %u listed by FFmpeg but none takes a Main 10 1920x1080 stream (%s) nor "
                            "a Main (8 bit) one (%s): HEVC grey in Export Movie",
                            listed, tenReason.c_str(), eightReason.c_str());
    }
    return v;
}

HevcVerdict hevcProbe(unsigned listed) {
    // A second caller waits here until the first has made the verdict.
    static std::mutex probing;
    std::lock_guard once(probing);
    ProbeState& s = probeState();
    {
        std::lock_guard lock(s.mutex);
        if (s.probed) return s.verdict;
    }
    const HevcVerdict v = logHevcProbe(listed);
    std::lock_guard lock(s.mutex);
    s.verdict = v;
    s.probed = true;
    return v;
}

bool encoderAvailable(bool hevc, std::string* reason) {
    std::string why;
    if (!ensureMediaFoundation(why)) {
        if (reason) *reason = "FFmpeg is not available here (" + why + ")";
        return false;
    }
    const unsigned listed = listedEncoders(hevc);
    if (listed > 0) {
        if (!hevc || hevcProbe(listed).usable) return true;
        if (reason) *reason = kNoHevcEncoderReason;
        return false;
    }
    if (hevc) {
        ProbeState& s = probeState();
        bool logNow = false;
        {
            std::lock_guard lock(s.mutex);
            logNow = !s.noneLogged;
            s.noneLogged = true;
        }
        if (logNow) dravkit::logMessage("export", "HEVC encoder: no, FFmpeg lists none (0 found): HEVC grey in Export Movie");
    }
    if (reason) *reason = hevc ? kNoHevcEncoderReason : kNoH264EncoderReason;
    return false;
}

bool hevcEightBitOnly() { return encoderAvailable(true, nullptr) && hevcProbe(1).eightBitOnly; }

namespace detail {

void setHevcVerdictForTests(HevcVerdict verdict) {
    ProbeState& s = probeState();
    std::lock_guard lock(s.mutex);
    s.verdict = verdict;
    s.probed = true;
}

void resetHevcProbeForTests() {
    ProbeState& s = probeState();
    std::lock_guard lock(s.mutex);
    s.verdict = {};
    s.probed = false;
    s.noneLogged = false;
}

void setEncoderNamesForTests(const std::string& h264, const std::string& hevc) {
    ProbeState& s = probeState();
    std::lock_guard lock(s.mutex);
    s.h264Name = h264.empty() ? "libx264" : h264;
    s.hevcName = hevc.empty() ? "libx265" : hevc;
}

}  // namespace detail

}  // namespace cq::media
