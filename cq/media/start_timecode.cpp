#include "cq/media/start_timecode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "cq/media/box_file.h"
#include "dravkit/ui/mxf.h"

namespace dravkit::ui {
namespace {

using namespace cq::media::boxfile;

constexpr std::uint64_t kXmlLimit = 1048576;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

struct TrackInfo {
    std::string handler;
    std::string format;
    Bytes sampleEntry;
    std::int64_t timescale = 0;
    std::int64_t firstDelta = 0;
    std::int64_t firstChunkOffset = -1;
    std::int64_t firstSampleSize = 0;
};

TrackInfo readTrack(const File& file, const Box& trak) {
    TrackInfo t;
    Box mdia, box;
    if (!child(file, trak.payload, trak.end, "mdia", mdia)) return t;
    if (child(file, mdia.payload, mdia.end, "hdlr", box))
        if (Bytes b = file.read(box.payload, 12); !b.empty()) t.handler.assign(reinterpret_cast<char*>(&b[8]), 4);
    if (child(file, mdia.payload, mdia.end, "mdhd", box))
        if (Bytes b = file.read(box.payload, 24); !b.empty()) t.timescale = be32(&b[b[0] == 1 ? 20 : 12]);
    Box minf, stbl;
    if (!child(file, mdia.payload, mdia.end, "minf", minf) || !child(file, minf.payload, minf.end, "stbl", stbl))
        return t;
    if (child(file, stbl.payload, stbl.end, "stsd", box)) {
        const Bytes b = file.read(box.payload, 16);
        if (!b.empty() && be32(&b[4]) != 0) {
            t.format.assign(reinterpret_cast<const char*>(&b[12]), 4);
            const std::int64_t size = be32(&b[8]);
            if (size >= 16 && box.payload + 8 + size <= box.end)
                t.sampleEntry = file.read(box.payload + 8, std::uint64_t(std::min<std::int64_t>(size, 256)));
        }
    }
    if (child(file, stbl.payload, stbl.end, "stts", box))
        if (Bytes b = file.read(box.payload, 16); !b.empty() && be32(&b[4]) != 0) t.firstDelta = be32(&b[12]);
    if (child(file, stbl.payload, stbl.end, "stco", box)) {
        if (Bytes b = file.read(box.payload, 12); !b.empty() && be32(&b[4]) != 0) t.firstChunkOffset = be32(&b[8]);
    } else if (child(file, stbl.payload, stbl.end, "co64", box)) {
        if (Bytes b = file.read(box.payload, 16); !b.empty() && be32(&b[4]) != 0) {
            const std::uint64_t offset = be64(&b[8]);
            if (offset <= std::uint64_t(kInt64Max)) t.firstChunkOffset = std::int64_t(offset);
        }
    }
    if (child(file, stbl.payload, stbl.end, "stsz", box)) {
        if (Bytes b = file.read(box.payload, 16); !b.empty()) {
            t.firstSampleSize = be32(&b[4]);
            if (t.firstSampleSize == 0 && be32(&b[8]) != 0) t.firstSampleSize = be32(&b[12]);
        }
    }
    return t;
}

std::string format(const char* pattern, auto... values) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

bool readTmcd(const File& file, const TrackInfo& track, MediaTimecode& out) {
    const Bytes& e = track.sampleEntry;
    if (e.size() < 34 || track.firstChunkOffset < 0) return false;
    const std::uint32_t flags = be32(&e[20]);
    const std::uint32_t t = be32(&e[24]);
    const std::uint32_t d = be32(&e[28]);
    const int m = e[32];
    const bool wide = track.format == "tc64";
    const Bytes sample = file.read(track.firstChunkOffset, wide ? 8 : 4);
    if (sample.empty() || t == 0 || d == 0) return false;
    const std::int64_t count = wide ? std::int64_t(be64(sample.data())) : std::int64_t(std::int32_t(be32(sample.data())));
    if (count < 0) return false;
    const double v = double(t) / double(d);
    const double rounded = std::round(v);
    if (rounded < 1 || rounded > 1000) return false;
    const int b = int(rounded);

    MediaTimecode tc;
    tc.base = b;
    tc.start = count;
    bool ownRate = true;
    if (m == 0 || m == b) {
    } else if (m == b - 1 && std::fabs(v - b) > 0.001) {
        tc.note = format("its track says %d frames a second (as GoPro writes it): %d, its rate's (%u/%u s a frame)", m,
                         b, unsigned(d), unsigned(t));
    } else if (b % m != 0) {
        tc.base = m;
        tc.rateNum = m;
        tc.rateDen = 1;
        ownRate = false;
        tc.note = format("its track says %d frames a second at %.4g fps: its number of frames", m, v);
    } else {
        // A count at m frames a second, rescaled to the track's own rate; a
        // count that would leave 64 bits is no timecode.
        const __int128 scaled = __int128(count) * (b / m);
        if (scaled > kInt64Max) return false;
        tc.start = std::int64_t(scaled);
        tc.note = format("its track counts %d frames a second at %d fps (as Panasonic writes it): its count scaled to the %d's",
                         m, b, b);
    }
    if (ownRate) rationalFrameRate(t, d, tc.rateNum, tc.rateDen);
    tc.dropFrame = (flags & 1) && tc.base % 30 == 0;
    tc.source = "its timecode track";
    tc.valid = true;
    out = tc;
    return true;
}

// A whole-number rate read beside a video track of its 1000/1001 neighbour
// takes that neighbour.
void nudgeRate(MediaTimecode& tc, double videoRate) {
    tc.rateNum = tc.base;
    tc.rateDen = 1;
    if (videoRate > 0 && std::fabs(videoRate - tc.base) > 0.01 && std::fabs(videoRate * 1.001 - tc.base) < 0.01) {
        tc.rateNum = tc.base * 1000;
        tc.rateDen = 1001;
    }
}

std::string label(int hours, int minutes, int seconds, int frames) {
    return format("%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
}

bool readRtmd(const File& file, const TrackInfo& track, double videoRate, MediaTimecode& out) {
    if (track.firstChunkOffset < 0 || track.firstSampleSize < 28) return false;
    // A sample shorter than asked is read as far as the file goes.
    std::uint64_t want = std::uint64_t(std::min<std::int64_t>(track.firstSampleSize, 256));
    if (track.firstChunkOffset < file.size())
        want = std::min<std::uint64_t>(want, std::uint64_t(file.size() - track.firstChunkOffset));
    const Bytes b = file.read(track.firstChunkOffset, want);
    if (b.size() < 28) return false;
    const std::size_t limit = std::min<std::size_t>(b.size(), be16(b.data()));
    if (limit < 12) return false;
    for (std::size_t at = 8; at + 4 <= limit;) {
        const unsigned tag = be16(&b[at]);
        const std::size_t length = be16(&b[at + 2]);
        if (at + 4 + length > limit) return false;
        if (tag == 0xF001 && length >= 8) {
            const std::uint8_t* v = &b[at + 4];
            const int hours = v[1], minutes = v[2], seconds = v[3];
            const int frames = int(be16(v + 4)), rate = int(be16(v + 6));
            if (hours > 23 || minutes > 59 || seconds > 59 || rate < 1 || rate > 1000 || frames >= rate) return false;
            const bool drop = (v[0] & 1) && rate % 30 == 0;
            std::int64_t count = 0;
            if (!parseMediaTimecode(label(hours, minutes, seconds, frames), rate, drop, count)) return false;
            MediaTimecode tc;
            tc.valid = true;
            tc.start = count;
            tc.base = rate;
            nudgeRate(tc, videoRate);
            tc.dropFrame = drop;
            tc.source = "its Sony real-time metadata (rtmd)";
            tc.note = out.note;
            out = tc;
            return true;
        }
        at += 4 + length;
    }
    return false;
}

// The attribute of the element whose start tag begins at `at`.
std::string xmlAttribute(const std::string& xml, std::size_t at, const std::string& name) {
    const std::size_t tagEnd = xml.find('>', at);
    const std::size_t found = xml.find(" " + name + "=\"", at);
    if (found == std::string::npos || (tagEnd != std::string::npos && found >= tagEnd)) return {};
    const std::size_t begin = found + name.size() + 3;
    const std::size_t end = xml.find('"', begin);
    return end == std::string::npos ? std::string() : xml.substr(begin, end - begin);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The "<LtcChangeTable" XML of a "meta" box's "xml " child.
std::string metaXml(const File& file, const Box& meta) {
    const std::int64_t from = metaChildren(file, meta);
    Box xml;
    if (!child(file, from, meta.end, "xml ", xml) || xml.end - xml.payload < 5) return {};
    const Bytes text = file.read(xml.payload + 4, std::min<std::uint64_t>(std::uint64_t(xml.end - xml.payload - 4), kXmlLimit));
    std::string s(text.begin(), text.end());
    return s.find("<LtcChangeTable") == std::string::npos ? std::string() : s;
}

std::string findMetaXml(const File& file, const Box& moov) {
    Box meta, udta;
    if (child(file, 0, file.size(), "meta", meta))
        if (std::string s = metaXml(file, meta); !s.empty()) return s;
    if (child(file, moov.payload, moov.end, "meta", meta))
        if (std::string s = metaXml(file, meta); !s.empty()) return s;
    if (child(file, moov.payload, moov.end, "udta", udta) && child(file, udta.payload, udta.end, "meta", meta))
        return metaXml(file, meta);
    return {};
}

std::string findSonyXmlBeside(const std::string& path, std::string& name) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string stem = path.substr(folder.size());
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    for (const char* tail : {"M01.XML", "M01.xml"}) {
        const File file(folder + stem + tail);
        if (!file.open() || file.size() < 1 || file.size() > std::int64_t(kXmlLimit)) continue;
        const Bytes b = file.read(0, std::uint64_t(file.size()));
        std::string text(b.begin(), b.end());
        if (text.find("<LtcChangeTable") == std::string::npos) continue;
        name = stem + tail;
        return text;
    }
    return {};
}

bool readMxfMediaTimecode(const std::string& path, MediaTimecode& out) {
    MxfInfo info;
    probeMxfHeader(path, info);
    if (info.timecodeStart < 0 || info.timecodeBase < 1) return false;
    MediaTimecode tc;
    tc.valid = true;
    tc.start = info.timecodeStart;
    tc.base = info.timecodeBase;
    tc.rateNum = tc.base;
    tc.rateDen = 1;
    const std::int64_t n = info.timecodeRateNum, e = info.timecodeRateDen;
    const double v = e >= 1 ? double(n) / double(e) : 0;
    if (std::round(v) == tc.base) rationalFrameRate(n, e, tc.rateNum, tc.rateDen);
    else if (e == 1001) {
        tc.rateNum = tc.base * 1000;
        tc.rateDen = 1001;
    }
    tc.dropFrame = info.timecodeDrop && tc.base % 30 == 0;
    tc.source = info.timecodeSource;
    out = tc;
    return true;
}

}  // namespace

bool parseLtcChangeTable(const std::string& xml, double videoRate, MediaTimecode& out) {
    if (xml.size() < 15) return false;
    const std::size_t p = xml.find("<LtcChangeTable");
    if (p == std::string::npos) return false;
    const long long tcFps = std::strtoll(xmlAttribute(xml, p, "tcFps").c_str(), nullptr, 10);
    if (tcFps < 1 || tcFps > 120) return false;
    const std::size_t q = xml.find("<LtcChange ", p);
    if (q == std::string::npos) return false;
    const std::string value = xmlAttribute(xml, q, "value");
    if (value.size() != 8) return false;
    int bytes[4];
    for (int i = 0; i < 4; ++i) {
        const int hi = hexDigit(value[2 * i]), lo = hexDigit(value[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = hi * 16 + lo;
    }
    const long long frameCount = std::strtoll(xmlAttribute(xml, q, "frameCount").c_str(), nullptr, 10);
    const bool halfStep = xmlAttribute(xml, p, "halfStep") == "true";
    const long long subFrames = std::strtoll(xmlAttribute(xml, p, "subFrames").c_str(), nullptr, 10);

    const int frames = (bytes[0] & 0xF) + 10 * ((bytes[0] >> 4) & 3);
    const int seconds = (bytes[1] & 0xF) + 10 * ((bytes[1] >> 4) & 7);
    const int minutes = (bytes[2] & 0xF) + 10 * ((bytes[2] >> 4) & 7);
    const int hours = (bytes[3] & 0xF) + 10 * ((bytes[3] >> 4) & 3);
    const bool drop = (bytes[0] & 0x40) && tcFps % 30 == 0;
    std::int64_t f = 0;
    if (!parseMediaTimecode(label(hours, minutes, seconds, frames), int32_t(tcFps), drop, f)) return false;

    long long j = 1;
    int mark = 0;
    if (halfStep) {
        j = 2;
        mark = (tcFps % 25 == 0 ? bytes[3] : bytes[1]) >> 7;
    } else {
        j = std::max(subFrames, 1LL);
    }
    // j comes from the file: a rate or start past their ranges is refused.
    if (j > std::numeric_limits<int32_t>::max() / tcFps) return false;
    const __int128 start = __int128(j) * f + mark - std::max(frameCount, 0LL);
    if (start < 0 || start > kInt64Max) return false;

    MediaTimecode tc;
    tc.valid = true;
    tc.start = std::int64_t(start);
    tc.base = int32_t(j * tcFps);
    nudgeRate(tc, videoRate);
    tc.dropFrame = drop;
    if (j > 1) {
        char note[160];
        std::snprintf(note, sizeof note, "its XML's %d frames a second (%s), counted at its frames' %d", int(tcFps),
                      halfStep ? "halfStep" : "subFrames", tc.base);
        tc.note = note;
    }
    out = tc;
    return true;
}

MediaTimecode readMediaTimecode(const std::string& path) {
    MediaTimecode result;
    if (isMxfPath(path)) {
        readMxfMediaTimecode(path, result);
        return result;
    }
    const File file(path);
    if (!file.open() || file.size() <= 0) return result;

    Box moov;
    const bool hasMoov = child(file, 0, file.size(), "moov", moov);
    std::vector<TrackInfo> tracks;
    if (hasMoov)
        forEachBox(file, moov.payload, moov.end, [&](const Box& b) {
            if (b.type == "trak") tracks.push_back(readTrack(file, b));
            return true;
        });

    for (const TrackInfo& t : tracks)
        if ((t.format == "tmcd" || t.format == "tc64") && readTmcd(file, t, result)) return result;

    double videoRate = 0;
    for (const TrackInfo& t : tracks)
        if (t.handler == "vide" && t.timescale > 0 && t.firstDelta > 0) {
            videoRate = double(t.timescale) / double(t.firstDelta);
            break;
        }

    const std::string xml = hasMoov ? findMetaXml(file, moov) : std::string();
    for (const TrackInfo& t : tracks) {
        if (t.format != "rtmd" || !readRtmd(file, t, videoRate, result)) continue;
        MediaTimecode fromXml;
        if (!xml.empty() && parseLtcChangeTable(xml, videoRate, fromXml) && fromXml.base == result.base &&
            fromXml.dropFrame != result.dropFrame) {
            // The camera's XML is right where its rtmd's flag is not.
            std::int64_t count = 0;
            if (parseMediaTimecode(result.text(), result.base, fromXml.dropFrame, count)) {
                result.start = count;
                result.dropFrame = fromXml.dropFrame;
                result.note = std::string("drop-frame ") + (fromXml.dropFrame ? "on" : "off") +
                              " as its XML says (its rtmd's flag not)";
            }
        }
        return result;
    }

    if (!xml.empty() && parseLtcChangeTable(xml, videoRate, result)) {
        result.source = "its Sony XML (NonRealTimeMeta)";
        return result;
    }
    std::string name;
    const std::string beside = findSonyXmlBeside(path, name);
    if (!beside.empty() && parseLtcChangeTable(beside, videoRate, result)) {
        result.source = "its Sony XML beside it (" + name + ")";
        return result;
    }
    return MediaTimecode{};
}

}  // namespace dravkit::ui
