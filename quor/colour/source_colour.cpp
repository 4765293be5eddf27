#include "quor/colour/source_colour.h"

#include <cctype>

#include "cadrell/media_pool.h"
#include "dravkit/log.h"
#include "dravkit/ui/lut.h"
#include "dravkit/ui/still_names.h"

namespace quor {

namespace {

// The spaces Auto can choose.
enum : cq::color::Space {
    kRec709 = 0,
    kSrgb = 1,
    kSlog3Cine = 3,
    kSlog3 = 4,
    kHlg = 5,
    kPq = 6,
    kLogC3 = 10,
    kLogC4 = 11,
    kVlog = 14,
    kAppleLog = 20,
    kAppleLog2 = 24,
};

std::string lowerBytes(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
bool startsWith(std::string_view text, std::string_view part) { return text.substr(0, part.size()) == part; }

bool isProResRaw(const cadrell::MediaSource& source) {
    return source.info.codec == "aprn" || source.info.codec == "aprh";
}

bool panasonicXml(const quor::sound::MediaInfo& info) { return info.captureSource == "its Panasonic XML"; }

// The metadata's space for a movie (the rules after the still and ProRes RAW ones).
cq::color::Space movieSpace(const quor::sound::MediaInfo& info) {
    const std::string g = lowerBytes(info.captureGamma), m = lowerBytes(info.capturePrimaries);
    if (startsWith(g, "s-log3")) return m == "s-gamut3" ? kSlog3 : kSlog3Cine;
    if (startsWith(g, "logc4")) return kLogC4;
    if (startsWith(g, "logc3")) return kLogC3;
    const std::string t = alnumLower(info.log);
    if (has(t, "apple") && has(t, "log2")) return kAppleLog2;
    if (has(t, "apple") && has(t, "log")) return kAppleLog;
    if (panasonicXml(info)) {
        const std::string v = alnumLower(info.captureGamma);
        if (v == "vlog" || v == "vlogl") return kVlog;
    }
    if (info.transfer == "ITU_R_2100_HLG" || has(g, "hlg")) return kHlg;
    if (info.transfer == "SMPTE_ST_2084_PQ" || has(g, "pq")) return kPq;
    if (info.transfer == "IEC_sRGB" && (info.primaries.empty() || info.primaries == "ITU_R_709_2")) return kSrgb;
    return kRec709;
}

}  // namespace

std::string alnumLower(std::string_view text) {
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

cq::color::PictureColour transformFromMetadata(const cadrell::MediaSource& source) {
    cq::color::PictureColour t;
    t.lutGamut = -1;
    if (source.isVideo == 0) {
        if (dravkit::ui::isPqStill(source.still)) {
            t.input = kPq;
            t.flag = true;
        } else if (dravkit::ui::isHlgStill(source.still)) {
            t.input = kHlg;
            t.flag = true;
        }
        return t;
    }
    if (isProResRaw(source)) return t;
    t.flag = source.info.fullRange;
    t.input = movieSpace(source.info);
    return t;
}

std::string describeSourceColour(const cadrell::MediaSource& source) {
    if (source.isVideo == 0) {
        if (dravkit::ui::isPqStill(source.still)) return "its PQ tag (a still)";
        if (dravkit::ui::isHlgStill(source.still)) return "its HLG tag (a still)";
        return "a still";
    }
    if (source.status != 1) return "its metadata not read yet";
    if (isProResRaw(source)) return "ProRes RAW, developed by the decoder in Rec.709";
    const quor::sound::MediaInfo& info = source.info;
    const std::string range = info.fullRange ? "full range" : "video range";
    const std::string& gamma = info.captureGamma;
    const std::string& gamut = info.capturePrimaries;
    switch (movieSpace(info)) {
        case kSlog3:
        case kSlog3Cine: return "the camera's metadata (" + gamma + ", " + gamut + ", " + range + ")";
        case kHlg: return info.transfer == "ITU_R_2100_HLG" ? "its HLG tag" : "the camera's metadata (" + gamma + ")";
        case kPq: return info.transfer == "SMPTE_ST_2084_PQ" ? "its PQ tag" : "the camera's metadata (" + gamma + ")";
        case kLogC3:
        case kLogC4: return "the camera's metadata in its MXF (" + gamma + ", " + gamut + ")";
        case kVlog:
            return info.captureSource + " (CaptureGamma " + gamma + ", CaptureGamut " + gamut + ", " + range + ")";
        case kAppleLog: return "its Apple Log tag (" + info.log + ", " + range + ")";
        case kAppleLog2: return "its Apple Log 2 tag (" + info.log + ", " + range + ")";
        default: break;
    }
    if (panasonicXml(info)) return info.captureSource + " (CaptureGamma " + gamma + ", CaptureGamut " + gamut + ")";
    if (!gamma.empty()) return "the camera's metadata (" + gamma + ")";
    if (!info.log.empty()) return "its log tag " + info.log + " (a curve not known here)";
    if (info.primaries == "ITU_R_2020" && info.transfer.empty())
        return "BT.2020 primaries with no transfer tag (a camera's log? its Input to be chosen)";
    if (!info.transfer.empty()) return "its " + info.transfer + " tag";
    return "no colour metadata";
}

std::string lutDescription(const dravkit::ui::Lut& lut) {
    std::string text;
    if (lut.has1d()) text = dravkit::formatString("1D %d", lut.size1d);
    if (lut.has3d()) text += (text.empty() ? "" : " + ") + dravkit::formatString("3D %d", lut.size3d);
    return text;
}

std::string toneMapText(const cq::color::PictureColour& colour) {
    const cq::color::ToneCurve curve = cq::color::toneCurveFor(colour);
    if (!(curve.peak > 0)) return {};
    const cq::color::Curve out = cq::color::curveOf(colour.output);
    const bool pq = out == cq::color::PQ, hdr = pq || out == cq::color::HLG;
    const double points[4] = {hdr ? 2.0 : 1.0, hdr ? 5.0 : 2.0, hdr ? 20.0 : 4.0, curve.inputMax};
    constexpr double kWhite = 203;  // cd/m2 of the reference white
    std::string samples;
    for (double x : points) {
        const double y = curve.apply(x);
        samples += pq ? dravkit::formatString("%s%.0f -> %.0f", samples.empty() ? "" : ", ", kWhite * x, kWhite * y)
                      : dravkit::formatString("%s%.2f -> %.3f", samples.empty() ? "" : ", ", x, y);
    }
    if (pq)
        return dravkit::formatString(
            "tone-mapped to %.0f cd/m2 above the reference white (203 cd/m2), unchanged under it: %s cd/m2",
            kWhite * curve.peak, samples.c_str());
    if (hdr)
        return dravkit::formatString("tone-mapped into the signal's top (%.2f reference whites: a 1000 cd/m2 "
                                     "display's peak) above the reference white (75 %%), unchanged under it: %s",
                                     curve.peak, samples.c_str());
    return dravkit::formatString("tone-mapped (Soft) into white above %.0f %% of it, unchanged under it: %s (white 1)",
                                 100 * curve.knee, samples.c_str());
}

}  // namespace quor
