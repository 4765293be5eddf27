#include "cq/app/preview_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cq/image/jpeg_writer.h"
#include "cq/image/still_pixels.h"
#include "cq/image/still_reader.h"
#include "cq/media/environment.h"
#include "cq/media/media_open.h"
#include "cq/media/media_probe.h"
#include "cq/media/movie_still.h"

namespace cq::app {
namespace {

using quor::preview::PreviewPicture;

// A decoder borrowed from the cache for one preview, given back when done.
class DecoderMovie : public quor::preview::PreviewMovie {
public:
    DecoderMovie(std::string path, std::unique_ptr<cq::media::VideoDecoder> decoder)
        : path_(std::move(path)), decoder_(std::move(decoder)) {}
    ~DecoderMovie() override { cq::media::releaseVideoDecoder(path_, std::move(decoder_)); }

    bool decodeNear(double time, double tolerance, int longestSide, PreviewPicture& picture, double& frameTime,
                    std::string& error) override {
        const cq::media::VideoInfo& info = decoder_->info();
        int w = 0, h = 0;
        dravkit::ui::fitSize(info.displayWidth > 0 ? info.displayWidth : info.width,
                             info.displayHeight > 0 ? info.displayHeight : info.height, longestSide, w, h);
        decoder_->setOutputSize(w, h);
        cq::media::VideoFrame frame;
        bool found = false;
        std::string why;
        if (decoder_->seek(time, why)) {
            // Frames that end before the slot come back without pixels.
            for (int n = 0; n < 100000; ++n) {
                if (decoder_->next(frame, why, time - tolerance) <= 0) break;
                if (frame.pixels.empty() && !frame.gpu) continue;
                found = true;
                break;
            }
        }
        decoder_->setOutputSize(0, 0);
        if (!found) {
            error = why.empty() ? "no frame there" : why;
            return false;
        }
        dravkit::ui::Picture converted;
        if (!dravkit::ui::pictureOf(frame, info, longestSide, true, false, converted)) {
            error = "cannot convert the frame";
            return false;
        }
        picture.width = converted.width;
        picture.height = converted.height;
        picture.pixels = std::move(converted.pixels);
        frameTime = frame.time;
        return true;
    }

private:
    std::string path_;
    std::unique_ptr<cq::media::VideoDecoder> decoder_;
};

}  // namespace

std::string previewJpeg(const PreviewPicture& picture, int longestSide, double quality, int& width, int& height) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < std::size_t(picture.width) * std::size_t(picture.height) * 4)
        return {};
    const double s = std::min(double(longestSide) / std::max(picture.width, picture.height), 1.0);
    width = std::max(1, int(std::lround(picture.width * s)));
    height = std::max(1, int(std::lround(picture.height * s)));
    cq::image::Raster raster;
    raster.width = picture.width;
    raster.height = picture.height;
    raster.premultiplied = true;
    raster.bytes = picture.pixels;
    if (width != picture.width || height != picture.height) raster = cq::image::scaleCubic(raster, width, height);
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    std::memcpy(pixels.data(), raster.bytes.data(), pixels.size() * 4);
    std::string bytes, error;
    if (!cq::writeJpeg(pixels, width, height, true, quality, bytes, error)) return {};
    return bytes;
}

quor::preview::PreviewServices previewServices() {
    quor::preview::PreviewServices s;
    s.probeMovie = dravkit::ui::probeMovie;
    s.openMovie = [](const std::string& path, std::string& error) -> std::unique_ptr<quor::preview::PreviewMovie> {
        cq::media::ensureComOnThread();
        std::unique_ptr<cq::media::VideoDecoder> decoder = cq::media::openVideoDecoder(path, error, true);
        if (!decoder) return nullptr;
        return std::make_unique<DecoderMovie>(path, std::move(decoder));
    };
    s.decodeStill = [](const std::string& path, int longestSide, PreviewPicture& picture, quor::StillInfo& facts,
                       std::string& error) {
        dravkit::ui::Picture still;
        if (!dravkit::ui::readStill(path, longestSide, still, nullptr, 0, &facts, error)) return false;
        picture.width = still.width;
        picture.height = still.height;
        picture.pixels = std::move(still.pixels);
        return true;
    };
    s.encodeJpeg = previewJpeg;
    return s;
}

}  // namespace cq::app
