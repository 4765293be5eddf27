#include "cq/media/movie_still.h"

#include <mutex>
#include <set>

#include "cq/media/frame_convert.h"
#include "cq/media/media_open.h"
#include "dravkit/log.h"
#include "dravkit/ui/r3d.h"

namespace dravkit::ui {

namespace {

void shownSize(const cq::media::VideoInfo& info, int& width, int& height) {
    width = info.displayWidth > 0 ? info.displayWidth : info.width;
    height = info.displayHeight > 0 ? info.displayHeight : info.height;
}

}  // namespace

std::atomic<bool>& stillsStopping() {
    static std::atomic<bool> stopping{false};
    return stopping;
}

bool noteOnce(const std::string& text) {
    static std::mutex* mutex = new std::mutex;
    static std::set<std::string>* seen = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(*mutex);
    return seen->insert(text).second;
}

void fitSize(int width, int height, int longest, int& outWidth, int& outHeight) {
    cq::media::fitOutputSize(width, height, longest, outWidth, outHeight);
}

bool pictureOf(const cq::media::VideoFrame& frame, const cq::media::VideoInfo& info, int longestSide, bool ownColour,
               bool allowTenBit, Picture& picture, std::string* description) {
    int width = 0, height = 0, w = 0, h = 0;
    shownSize(info, width, height);
    cq::media::fitOutputSize(width, height, longestSide, w, h);
    const bool tenBit = allowTenBit && cq::media::useTenBitOutput(info.bits, ownColour, frame.alpha);
    cq::media::ConvertTarget target;
    target.width = w;
    target.height = h;
    target.quarterTurns = info.quarterTurns;
    target.format = tenBit ? cq::media::kL10r : cq::media::kRgba;
    target.toRec709 = !ownColour;
    const bool turned = (info.quarterTurns & 1) != 0;
    picture.width = turned ? h : w;
    picture.height = turned ? w : h;
    picture.pixels.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    picture.tenBit = tenBit;
    picture.sixteenBit = false;
    const cq::media::FrameColour colour = cq::media::frameColourOf(info);
    if (description) *description = cq::media::describeConversion(colour, target, info.bits);
    return cq::media::convertFrame(frame, colour, target, picture.pixels.data(), std::int64_t(picture.width) * 4);
}

bool movieStill(const std::string& path, std::int64_t numerator, std::int32_t denominator, int longestSide,
                Picture& picture, Picture* second, int secondSide, double* frameTime, std::string& error,
                bool ownColour) {
    if (stillsStopping().load()) {
        error = "stopped (the process ends)";
        return false;
    }
    if (denominator <= 0) {
        error = "invalid path or time";
        return false;
    }
    if (isR3dPath(path)) {
        error = r3dNotReadMessage(path);
        return false;
    }
    std::string why;
    std::unique_ptr<cq::media::VideoDecoder> decoder = cq::media::openVideoDecoder(path, why, true);
    if (!decoder) {
        error = why;
        return false;
    }
    const cq::media::VideoInfo info = decoder->info();
    int width = 0, height = 0, w = 0, h = 0;
    shownSize(info, width, height);
    cq::media::fitOutputSize(width, height, longestSide, w, h);
    if (longestSide > 0) decoder->setOutputSize(w, h);
    else decoder->setOutputSize(0, 0);
    cq::media::VideoFrame frame;
    const int got = cq::media::decodeFrameAt(*decoder, double(numerator) / double(denominator), frame, why,
                                             &stillsStopping());
    decoder->setOutputSize(0, 0);
    cq::media::releaseVideoDecoder(path, std::move(decoder));
    if (got != 1) {
        error = why.empty() ? "no frame at that time" : why;
        return false;
    }
    std::string conversion;
    if (!pictureOf(frame, info, longestSide, ownColour, second == nullptr, picture, &conversion) ||
        (second && !pictureOf(frame, info, secondSide, ownColour, false, *second))) {
        error = "cannot convert the decoded frame";
        return false;
    }
    if (frameTime) *frameTime = frame.time;
    const std::string key = ownColour ? path + " (own colour)" : path;
    if (noteOnce(key))
        dravkit::logMessage("decode", "still %s: %s %s %dx%d -> %s", path.c_str(), info.engine.c_str(),
                            info.codecName.c_str(), info.width, info.height, conversion.c_str());
    return true;
}

}  // namespace dravkit::ui
