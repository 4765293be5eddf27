#include "cq/image/still_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "cq/image/jpeg_writer.h"
#include "cq/media/environment.h"
#include "dravkit/ui/still_names.h"

namespace dravkit::ui {

using cq::image::Raster;
using cq::image::StillKind;

const char* stillTypeName(StillKind kind) {
    switch (kind) {
        case StillKind::Jpeg: return "public.jpeg";
        case StillKind::Png: return "public.png";
        case StillKind::Tiff: return "public.tiff";
        case StillKind::Heif: return "public.heic";
        case StillKind::Bmp: return "com.microsoft.bmp";
        case StillKind::Gif: return "com.compuserve.gif";
        case StillKind::WebP: return "org.webmproject.webp";
        default: return "public.image";
    }
}

bool StillDecoder::open(const std::string& path, std::string& error) {
    path_ = path;
    std::string reason;
    if (cq::image::readStillHeader(path, header_, reason)) return true;
    const std::string ext = cq::media::extensionOf(path);
    if (ext == "heic" || ext == "heif" || ext == "avif")
        error = "not an image the image reader can read (libheif: " + cq::image::heifReason(path) + ")";
    else
        error = "not an image the image reader can read (" + reason + ")";
    return false;
}

void StillDecoder::describe(quor::StillInfo& info) const {
    info = quor::StillInfo();
    info.orientation = header_.orientation;
    const bool across = info.orientation >= 5;
    info.width = int32_t(std::min<uint32_t>(across ? header_.height : header_.width, INT32_MAX));
    info.height = int32_t(std::min<uint32_t>(across ? header_.width : header_.height, INT32_MAX));
    info.typeName = stillTypeName(header_.kind);
    info.bitsPerChannel = std::max(8, header_.bitsPerChannel);
    if (!header_.profile.empty()) info.profileName = iccDescription(header_.profile);
}

bool StillDecoder::decode(const quor::StillInfo& info, int longestSide, StillPixels format, bool colourManage,
                          Picture& picture, std::string& error) const {
    picture.clear();
    const uint32_t w = header_.width, h = header_.height;
    double factor = 1;
    if (longestSide > 0 && std::max(w, h) > 0) factor = std::min(double(longestSide) / double(std::max(w, h)), 1.0);
    const int tw = std::max(1, int(std::round(w * factor))), th = std::max(1, int(std::round(h * factor)));
    const bool deep = format == StillPixels::Rgba16Premultiplied;

    Raster raster;
    bool colourDone = false;
    std::string reason;
    if (!cq::image::readStillRaster(path_, header_, tw, th, deep, raster, colourDone, reason)) {
        error = "the image reader could not decode the image (" + reason + ")";
        return false;
    }
    try {
        if (deep) cq::image::widen(raster);
        // The colours are converted once, before scaling.
        if (colourManage && !colourDone) cq::image::convertToSrgb(raster, header_.profile);
        cq::image::premultiply(raster);
        if (raster.width != tw || raster.height != th) raster = cq::image::scaleCubic(raster, tw, th);
        if (info.orientation != 1) raster = cq::image::upright(raster, info.orientation);
    } catch (const std::bad_alloc&) {
        error = "the image reader could not decode the image (out of memory)";
        return false;
    }
    picture.width = raster.width;
    picture.height = raster.height;
    picture.sixteenBit = raster.deep;
    picture.pixels = std::move(raster.bytes);
    return true;
}

bool readStill(const std::string& path, int longestSide, Picture& picture, Picture* second, int secondSide,
               quor::StillInfo* info, std::string& error) {
    StillDecoder decoder;
    if (!decoder.open(path, error)) {
        picture.clear();
        if (second) second->clear();
        return false;
    }
    quor::StillInfo still;
    decoder.describe(still);
    if (info) *info = still;
    bool ok = decoder.decode(still, std::max(longestSide, 1), StillPixels::Rgba8Premultiplied, true, picture, error);
    if (second) {
        std::string secondError;
        if (!decoder.decode(still, std::max(secondSide, 1), StillPixels::Rgba8Premultiplied, true, *second,
                            secondError) &&
            ok) {
            ok = false;
            error = secondError;
        }
    }
    return ok;
}

bool readStillDeep(const std::string& path, int longestSide, bool hdrAllowed, bool sixteenBitAllowed,
                   Picture& picture, quor::StillInfo* info, std::string& error) {
    StillDecoder decoder;
    if (!decoder.open(path, error)) {
        picture.clear();
        return false;
    }
    quor::StillInfo still;
    decoder.describe(still);
    if (info) *info = still;
    const bool hdr = hdrAllowed && (hasWord(still.profileName, "PQ") || hasWord(still.profileName, "HLG"));
    const bool deep = hdrAllowed && sixteenBitAllowed && (hdr || still.bitsPerChannel > 15);
    return decoder.decode(still, std::max(longestSide, 1),
                          deep ? StillPixels::Rgba16Premultiplied : StillPixels::Rgba8Premultiplied, !hdr, picture,
                          error);
}

bool describeStill(const std::string& path, quor::StillInfo& info, std::string& error) {
    StillDecoder decoder;
    if (!decoder.open(path, error)) return false;
    decoder.describe(info);
    return true;
}

bool encodeStill(const std::string& path, std::string& bytes, std::string& type, int& width, int& height,
                 std::string& error) {
    bytes.clear();
    StillDecoder decoder;
    if (!decoder.open(path, error)) return false;
    quor::StillInfo still;
    decoder.describe(still);
    const bool jpeg = still.typeName == "public.jpeg";
    Picture picture;
    if (!decoder.decode(still, 0, StillPixels::Rgba8Premultiplied, false, picture, error)) return false;
    std::vector<uint32_t> pixels(std::size_t(picture.width) * std::size_t(picture.height));
    std::memcpy(pixels.data(), picture.pixels.data(), pixels.size() * 4);
    std::string writerError;
    if (!cq::writeJpeg(pixels, picture.width, picture.height, jpeg, 0.92, bytes, writerError)) {
        bytes.clear();
        error = "the image reader could not encode the image";
        return false;
    }
    width = picture.width;
    height = picture.height;
    type = jpeg ? "image/jpeg" : "image/png";
    return true;
}

}  // namespace dravkit::ui
