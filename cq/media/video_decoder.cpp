#include "cq/media/video_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cq/media/environment.h"

namespace cq::media {

namespace {

void say(std::string* reason, const char* text) {
    if (reason) *reason = text;
}

// The codes the GPU's video processor converts: BT.709, unspecified and
// the two BT.601 forms.
bool processorKnows(int code) { return code == 1 || code == 2 || code == 5 || code == 6; }

thread_local int threadsOnThisThread = 0;

}  // namespace

void setDecoderThreadsOnThisThread(int threads) { threadsOnThisThread = std::max(threads, 0); }
int decoderThreadsOnThisThread() { return threadsOnThisThread; }

bool ColourDescription::zeroCopyEligible(int bits, bool alpha, const ZeroCopyTarget& target, std::string* reason) const {
    if (alpha) return say(reason, "an alpha channel"), false;
    if (bits > 8) return say(reason, "more than 8 bits"), false;
    if (target.pixelFormat == 2) return say(reason, "10-bit words ('l10r')"), false;
    if (transfer == 16 || transfer == 18) return say(reason, "an HDR curve (PQ / HLG): tone mapped on the CPU"), false;
    if (!processorKnows(primaries)) return say(reason, "wide primaries"), false;
    if (!processorKnows(matrix)) return say(reason, "a matrix the video processor has not"), false;
    if (reason) reason->clear();
    return true;
}

bool zeroCopyAvailable(std::string* reason) {
    // Read once per process, like the other developer switches.
    static const bool switchedOff = [] {
        const char* value = std::getenv("CQ_DEV_NO_ZEROCOPY");
        return value && value[0] == '1';
    }();
    if (switchedOff) return say(reason, "CQ_DEV_NO_ZEROCOPY=1"), false;
    if (interfaceDevice()) {
        if (hardwareDecodingReady()) {
            if (reason) reason->clear();
            return true;
        }
        if (reason) *reason = "the decoders do not run on the GPU (" + decodingDeviceText() + ")";
        return false;
    }
    return say(reason, "the interface does not draw with OpenGL on a GPU (software rendering)"), false;
}

bool endsBefore(double time, double duration, double fps, double skipBefore) {
    const double length = duration > 0 ? duration : fps > 0 ? 1.0 / fps : 1.0 / 30.0;
    return time + length <= skipBefore + 0.000001;
}

void markSkipped(VideoFrame& frame, const VideoInfo& info, double time, double duration) {
    frame.pixels.clear();
    frame.gpu.reset();
    frame.width = info.width;
    frame.height = info.height;
    frame.time = time;
    frame.duration = duration;
}

void frameDurationFraction(double fps, std::int64_t timescale, std::int64_t& ticks, std::int64_t& ticksTimescale) {
    struct Rate {
        double fps;
        std::int64_t ticks, timescale;
    };
    static constexpr Rate kRates[] = {
        {23.976, 1001, 24000}, {24, 1, 24},         {25, 1, 25},   {29.97, 1001, 30000}, {30, 1, 30},
        {47.952, 1001, 48000}, {48, 1, 48},         {50, 1, 50},   {59.94, 1001, 60000}, {60, 1, 60},
        {100, 1, 100},         {119.88, 1001, 120000}, {120, 1, 120},
    };
    for (const Rate& r : kRates) {
        if (std::fabs(fps - r.fps) < 0.01) {
            ticks = r.ticks;
            ticksTimescale = r.timescale;
            return;
        }
    }
    ticksTimescale = timescale >= 1 ? timescale : 600;
    // A rate that is not a number counts as the lowest, one frame a second.
    const double rate = std::isfinite(fps) ? std::max(fps, 1.0) : 1.0;
    const double t = std::round(double(ticksTimescale) / rate);
    ticks = std::max<std::int64_t>(1, std::int64_t(t));
}

}  // namespace cq::media
