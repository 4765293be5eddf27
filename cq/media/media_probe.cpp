#include "cq/media/media_probe.h"

#include <vector>

#include "cq/media/box_file.h"
#include "cq/media/media_open.h"
#include "cq/media/movie_box.h"
#include "cq/media/start_timecode.h"
#include "dravkit/ui/mxf.h"
#include "dravkit/ui/r3d.h"

namespace dravkit::ui {
namespace {

namespace bf = cq::media::boxfile;

constexpr std::int64_t kXmlBoxLimit = 1048576;

// The NonRealTimeMeta text of an "xml " box within moov, udta and meta boxes
// at most three levels down; true once found.
bool findNonRealTimeMeta(const bf::File& file, std::int64_t from, std::int64_t to, int depth, std::string& xml) {
    bool found = false;
    bf::forEachBox(file, from, to, [&](const bf::Box& box) {
        const std::int64_t payload = box.end - box.payload;
        if (box.type == "xml " && payload > 4 && payload < kXmlBoxLimit) {
            const bf::Bytes bytes = file.read(box.payload + 4, std::uint64_t(payload - 4));
            std::string text(bytes.begin(), bytes.end());
            if (text.size() > 14 && text.find("NonRealTimeMeta") != std::string::npos) {
                xml = std::move(text);
                found = true;
            }
        } else if (depth < 3 && (box.type == "moov" || box.type == "udta")) {
            found = findNonRealTimeMeta(file, box.payload, box.end, depth + 1, xml);
        } else if (depth < 3 && box.type == "meta") {
            found = findNonRealTimeMeta(file, bf::metaChildren(file, box), box.end, depth + 1, xml);
        }
        return !found;
    });
    return found;
}

void readSonyCapture(const std::string& path, std::string& gamma, std::string& gamut) {
    const bf::File file(path);
    std::string xml;
    if (!file.open() || !findNonRealTimeMeta(file, 0, file.size(), 0, xml)) return;
    gamma = xmlItemValue(xml, "CaptureGammaEquation");
    gamut = xmlItemValue(xml, "CaptureColorPrimaries");
}

bool readPanasonicCapture(const std::string& path, std::string& gamma, std::string& gamut) {
    std::vector<std::uint8_t> payload;
    if (!cq::media::readMovieBox(path, payload) || payload.size() < 14) return false;
    const std::string text(payload.begin(), payload.end());
    const std::size_t at = text.find("<CaptureGamma>");
    if (at == std::string::npos) return false;
    gamma = xmlElementText(text.substr(at), "CaptureGamma");
    gamut = xmlElementText(text.substr(at > 4096 ? at - 4096 : 0), "CaptureGamut");
    return !gamma.empty();
}

}  // namespace

std::string xmlItemValue(const std::string& xml, const std::string& item) {
    const std::size_t named = xml.find("name=\"" + item + "\"");
    if (named == std::string::npos) return {};
    const std::size_t value = xml.find("value=\"", named);
    const std::size_t close = xml.find('>', named);
    if (value == std::string::npos || (close != std::string::npos && close < value)) return {};
    const std::size_t begin = value + 7;
    const std::size_t end = xml.find('"', begin);
    return end == std::string::npos ? std::string() : xml.substr(begin, end - begin);
}

std::string xmlElementText(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name + ">";
    const std::size_t begin = xml.find(open);
    if (begin == std::string::npos) return {};
    const std::size_t end = xml.find("</" + name + ">", begin + open.size());
    if (end == std::string::npos) return {};
    return xml.substr(begin + open.size(), end - begin - open.size());
}

bool probeMovie(const std::string& path, quor::sound::MediaInfo& info, std::string& error) {
    if (isR3dPath(path)) return probeR3d(path, info, error);
    info = quor::sound::MediaInfo{};

    MxfInfo mxf;
    if (isMxfPath(path)) {
        if (!probeMxfHeader(path, mxf) || mxf.error == "its duration is not in its header") {
            mxf = MxfInfo{};
            readMxfFrames(path, mxf);
        }
        if (mxf.arriRaw) {
            error = mxf.error.empty() ? "ARRIRAW is recognised, not decoded (ARRI's SDK)" : mxf.error;
            return false;
        }
    }

    std::string why;
    std::unique_ptr<cq::media::VideoDecoder> decoder = cq::media::openVideoDecoder(path, why, true);
    if (!decoder) {
        error = mxf.error.empty() ? why : mxf.error + " (" + why + ")";
        return false;
    }
    const cq::media::VideoInfo& v = decoder->info();
    if (!(v.duration > 0)) {
        cq::media::releaseVideoDecoder(path, std::move(decoder));
        error = "unknown duration";
        return false;
    }

    info.durationValue = v.durationTicks;
    info.durationScale = std::int32_t(v.timescale);
    info.durationSeconds = v.duration;
    info.width = v.displayWidth > 0 ? v.displayWidth : v.width;
    info.height = v.displayHeight > 0 ? v.displayHeight : v.height;
    if (v.quarterTurns % 2 != 0) std::swap(info.width, info.height);
    info.fps = v.fps;
    info.frameDuration = v.frameTicks;
    info.frameScale = v.frameTimescale;
    info.codec = v.codecCode;
    info.primaries = cq::media::primariesName(v.colour.primaries);
    info.transfer = cq::media::transferName(v.colour.transfer);
    info.matrix = cq::media::matrixName(v.colour.matrix);
    if (info.transfer.empty() && !mxf.transfer.empty()) info.transfer = mxf.transfer;
    info.fullRange = v.colour.fullRange;

    readSonyCapture(path, info.captureGamma, info.capturePrimaries);
    if (!info.captureGamma.empty()) {
        info.captureSource = "its Sony XML";
    } else if (!mxf.logCurve.empty()) {
        info.captureGamma = mxf.logCurve;
        info.capturePrimaries = mxf.gamut;
        info.captureSource = "its MXF descriptor";
    } else if (readPanasonicCapture(path, info.captureGamma, info.capturePrimaries)) {
        info.captureSource = "its Panasonic XML";
    }

    info.setTimecode(readMediaTimecode(path));
    info.soundStreams = v.soundStreams;
    info.firstStreamChannels = v.soundChannels;
    info.soundChannels = v.soundChannelsTotal;
    info.sampleRate = v.soundRate;

    cq::media::releaseVideoDecoder(path, std::move(decoder));
    error.clear();
    return true;
}

}  // namespace dravkit::ui
