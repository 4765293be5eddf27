#include "cq/media/frame_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace cq::media {

namespace {

constexpr int kSteps = 4096;

// Linearising curves (gamma 2.4, PQ in units of 203 cd/m², HLG's inverse
// OETF) and the 1/2.4 encoding, sampled at 4097 points of the signal.
struct Curves {
    float linear[3][kSteps + 1];
    float encode[kSteps + 1];
};

const Curves& curves() {
    static const Curves* made = [] {
        auto* c = new Curves;
        const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
        for (int i = 0; i <= kSteps; ++i) {
            const double e = double(i) / kSteps;
            c->linear[0][i] = float(std::pow(e, 2.4));
            const double p = std::pow(e, 1.0 / m2);
            c->linear[1][i] = float(std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1) * 10000.0 / 203.0);
            c->linear[2][i] = float(e <= 0.5 ? e * e / 3.0 : (std::exp((e - 0.55991073) / 0.17883277) + 0.28466892) / 12.0);
            c->encode[i] = float(std::pow(e, 1.0 / 2.4));
        }
        return c;
    }();
    return *made;
}

inline float lookUp(const float* table, float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    const float x = v * kSteps;
    const int i = std::min(int(x), kSteps - 1);
    const float t = x - float(i);
    return (1 - t) * table[i] + t * table[i + 1];
}

constexpr float kBt2020To709[9] = {1.6605f, -0.5876f, -0.0728f, -0.1246f, 1.1329f, -0.0083f, -0.0182f, -0.1006f, 1.1187f};
constexpr float kP3To709[9] = {1.2249f, -0.2247f, 0.0f, -0.0420f, 1.0419f, 0.0f, -0.0197f, -0.0786f, 1.0979f};

template <class T>
inline float sampleAt(const std::uint8_t* p) {
    if constexpr (sizeof(T) == 1) {
        return float(*p);
    } else {
        std::uint16_t v;
        std::memcpy(&v, p, 2);  // rows may start at any byte
        return float(v) * (1.0f / 256.0f);
    }
}

// One plane (`channels` interleaved samples a pixel) scaled to outW x outH
// floats in 8-bit units: horizontally over the rows the vertical taps
// touch, then vertically.
template <class T>
void resample(const std::uint8_t* source, std::int64_t stride, int height, int channels, const ResampleFilter& across,
              const ResampleFilter& down, int outW, int outH, std::vector<float>& rows, std::vector<float>& out) {
    int top = height - 1, bottom = 0;
    for (int k = 0; k < outH; ++k) {
        top = std::min(top, down.first[std::size_t(k)]);
        bottom = std::max(bottom, down.first[std::size_t(k)] + down.count[std::size_t(k)] - 1);
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, height - 1);
    const std::size_t rowFloats = std::size_t(outW) * std::size_t(channels);
    rows.assign(std::size_t(bottom - top + 1) * rowFloats, 0.0f);
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* row = source + std::int64_t(y) * stride;
        float* dst = rows.data() + std::size_t(y - top) * rowFloats;
        for (int k = 0; k < outW; ++k) {
            const int first = across.first[std::size_t(k)];
            const int count = across.count[std::size_t(k)];
            const float* w = across.weights.data() + across.offset[std::size_t(k)];
            for (int c = 0; c < channels; ++c) {
                float sum = 0;
                for (int t = 0; t < count; ++t)
                    sum += w[t] * sampleAt<T>(row + (std::size_t(first + t) * std::size_t(channels) + std::size_t(c)) * sizeof(T));
                dst[std::size_t(k) * std::size_t(channels) + std::size_t(c)] = sum;
            }
        }
    }
    out.assign(std::size_t(outH) * rowFloats, 0.0f);
    for (int k = 0; k < outH; ++k) {
        float* dst = out.data() + std::size_t(k) * rowFloats;
        const int first = down.first[std::size_t(k)];
        const float* w = down.weights.data() + down.offset[std::size_t(k)];
        for (int t = 0; t < down.count[std::size_t(k)]; ++t) {
            const float weight = w[t];
            const float* src = rows.data() + std::size_t(first + t - top) * rowFloats;
            for (std::size_t i = 0; i < rowFloats; ++i) dst[i] += weight * src[i];
        }
    }
}

inline std::uint8_t byteOf(float v) { return std::uint8_t(int(v * 255.0f + 0.5f)); }
inline std::uint32_t tenBitsOf(float v) { return std::uint32_t(int(v * 1023.0f + 0.5f)); }

inline void storePixel(std::uint8_t* at, float r, float g, float b, float a, int format) {
    switch (format) {
    case kBgra:
        at[0] = byteOf(b), at[1] = byteOf(g), at[2] = byteOf(r), at[3] = byteOf(a);
        break;
    case kRgba:
        at[0] = byteOf(r), at[1] = byteOf(g), at[2] = byteOf(b), at[3] = byteOf(a);
        break;
    case kL10r: {
        const std::uint32_t word = tenBitsOf(b) | tenBitsOf(g) << 10 | tenBitsOf(r) << 20 | 3u << 30;
        at[0] = std::uint8_t(word), at[1] = std::uint8_t(word >> 8), at[2] = std::uint8_t(word >> 16),
        at[3] = std::uint8_t(word >> 24);
        break;
    }
    default:
        break;
    }
}

// Whether `rows` rows of `rowBytes` bytes, `stride` apart from `offset`,
// lie inside `size` bytes.
bool planeFits(std::int64_t offset, std::int64_t stride, std::int64_t rowBytes, int rows, std::size_t size) {
    if (offset < 0 || stride < rowBytes || rows < 1) return false;
    const double end = double(offset) + double(stride) * double(rows);
    return end <= double(size) && offset + stride * std::int64_t(rows) <= std::int64_t(size);
}

}  // namespace

ResampleFilter makeResampleFilter(int n, int m, double ratio, double factor) {
    ResampleFilter f;
    f.first.resize(std::size_t(m));
    f.count.resize(std::size_t(m));
    f.offset.resize(std::size_t(m));
    const double e = factor * ratio;
    const double radius = std::max(e, 1.0);
    std::vector<std::pair<int, double>> taps;
    for (int k = 0; k < m; ++k) {
        const double centre = (k + 0.5) * e - 0.5;
        taps.clear();
        double sum = 0;
        for (double j = std::ceil(centre - radius + 1e-9); j <= std::floor(centre + radius - 1e-9); ++j) {
            const double w = 1 - std::fabs(j - centre) / radius;
            if (w > 0) {
                taps.emplace_back(std::clamp(int(j), 0, n - 1), w);
                sum += w;
            }
        }
        if (taps.empty()) {
            taps.emplace_back(std::clamp(int(std::lround(centre)), 0, n - 1), 1.0);
            sum = 1;
        }
        int lo = taps.front().first, hi = lo;
        for (const auto& t : taps) lo = std::min(lo, t.first), hi = std::max(hi, t.first);
        f.first[std::size_t(k)] = lo;
        f.count[std::size_t(k)] = hi - lo + 1;
        f.offset[std::size_t(k)] = f.weights.size();
        f.weights.resize(f.weights.size() + std::size_t(hi - lo + 1), 0.0f);
        for (const auto& t : taps) f.weights[f.offset[std::size_t(k)] + std::size_t(t.first - lo)] += float(t.second / sum);
    }
    return f;
}

ColourConverter makeColourConverter(const FrameColour& colour, bool toRec709) {
    ColourConverter c;
    if (!toRec709) return c;
    if (colour.primaries == 9) c.primariesMatrix = kBt2020To709;
    else if (colour.primaries == 11 || colour.primaries == 12) c.primariesMatrix = kP3To709;
    if (colour.transfer == 16 || colour.transfer == 18) {
        c.transferKind = colour.transfer == 16 ? 1 : 2;
        c.peak = float(1000.0 / 203.0);
        c.enabled = true;
    } else {
        c.enabled = c.primariesMatrix != nullptr;
    }
    return c;
}

void ColourConverter::apply(float& r, float& g, float& b) const {
    if (!enabled) return;
    const Curves& k = curves();
    const float* table = k.linear[transferKind];
    r = lookUp(table, r), g = lookUp(table, g), b = lookUp(table, b);
    if (transferKind == 2) {
        const float ys = std::max(0.2627f * r + 0.678f * g + 0.0593f * b, 0.0f);
        const float gain = std::pow(ys, 0.2f) * 4.9261084f;
        r *= gain, g *= gain, b *= gain;
    }
    if (primariesMatrix) {
        const float* m = primariesMatrix;
        const float r2 = m[0] * r + m[1] * g + m[2] * b;
        const float g2 = m[3] * r + m[4] * g + m[5] * b;
        const float b2 = m[6] * r + m[7] * g + m[8] * b;
        r = std::max(r2, 0.0f), g = std::max(g2, 0.0f), b = std::max(b2, 0.0f);
    }
    if (peak > 1) {
        const float t = std::max({r, g, b});
        if (t > 1e-6f) {
            const float scale = (1 + t / (peak * peak)) / (1 + t);
            r *= scale, g *= scale, b *= scale;
        }
    }
    r = lookUp(k.encode, r), g = lookUp(k.encode, g), b = lookUp(k.encode, b);
}

bool convertFrame(const VideoFrame& frame, const FrameColour& colour, const ConvertTarget& target, std::uint8_t* out,
                  std::int64_t outStride) {
    const int w = frame.width, h = frame.height, tw = target.width, th = target.height;
    if (w < 1 || h < 1 || tw < 1 || th < 1 || !out || frame.pixels.empty()) return false;
    const std::size_t size = frame.pixels.size();
    const int form = int(frame.form);
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    switch (form) {
    case 0:
    case 1: {
        const int b = form == 1 ? 2 : 1;
        if (!planeFits(0, frame.rowBytes, std::int64_t(w) * b, h, size) ||
            !planeFits(frame.chromaOffset, frame.rowBytes, std::int64_t(cw) * 2 * b, ch, size))
            return false;
        break;
    }
    case 2:
        if (!planeFits(0, frame.rowBytes, std::int64_t(w) * 4, h, size)) return false;
        break;
    case 3: {
        const int chromaW = frame.chroma444 ? w : cw;
        if (!planeFits(0, frame.rowBytes, std::int64_t(w) * 2, h, size) ||
            !planeFits(frame.cbOffset, frame.chromaRowBytes, std::int64_t(chromaW) * 2, h, size) ||
            !planeFits(frame.crOffset, frame.chromaRowBytes, std::int64_t(chromaW) * 2, h, size) ||
            (frame.alpha && !planeFits(frame.alphaOffset, frame.rowBytes, std::int64_t(w) * 2, h, size)))
            return false;
        break;
    }
    default:
        return false;
    }
    const std::int64_t outW = (target.quarterTurns & 1) ? th : tw;
    if (outStride < outW * 4) return false;

    const double rx = double(w) / tw, ry = double(h) / th;
    const std::uint8_t* base = frame.pixels.data();
    const ResampleFilter across = makeResampleFilter(w, tw, rx, 1), down = makeResampleFilter(h, th, ry, 1);
    std::vector<float> rows, luma, chromaA, chromaB, alpha;
    bool hasAlpha = false;
    if (form == 0 || form == 1) {
        const ResampleFilter cAcross = makeResampleFilter(cw, tw, rx, 0.5), cDown = makeResampleFilter(ch, th, ry, 0.5);
        if (form == 0) {
            resample<std::uint8_t>(base, frame.rowBytes, h, 1, across, down, tw, th, rows, luma);
            resample<std::uint8_t>(base + frame.chromaOffset, frame.rowBytes, ch, 2, cAcross, cDown, tw, th, rows, chromaA);
        } else {
            resample<std::uint16_t>(base, frame.rowBytes, h, 1, across, down, tw, th, rows, luma);
            resample<std::uint16_t>(base + frame.chromaOffset, frame.rowBytes, ch, 2, cAcross, cDown, tw, th, rows, chromaA);
        }
    } else if (form == 2) {
        resample<std::uint8_t>(base, frame.rowBytes, h, 4, across, down, tw, th, rows, luma);
    } else {
        const ResampleFilter cAcross =
            makeResampleFilter(frame.chroma444 ? w : cw, tw, rx, frame.chroma444 ? 1.0 : 0.5);
        resample<std::uint16_t>(base, frame.rowBytes, h, 1, across, down, tw, th, rows, luma);
        resample<std::uint16_t>(base + frame.cbOffset, frame.chromaRowBytes, h, 1, cAcross, down, tw, th, rows, chromaA);
        resample<std::uint16_t>(base + frame.crOffset, frame.chromaRowBytes, h, 1, cAcross, down, tw, th, rows, chromaB);
        if (frame.alpha) {
            resample<std::uint16_t>(base + frame.alphaOffset, frame.rowBytes, h, 1, across, down, tw, th, rows, alpha);
            hasAlpha = true;
        }
    }

    double kr = 0.2126, kb = 0.0722;
    if (colour.matrix == 5 || colour.matrix == 6) kr = 0.299, kb = 0.114;
    else if (colour.matrix == 7) kr = 0.212, kb = 0.087;
    else if (colour.matrix == 9 || colour.matrix == 10) kr = 0.2627, kb = 0.0593;
    const float crToR = float(2 * (1 - kr)), cbToB = float(2 * (1 - kb));
    const float gKr = float(kr / (1 - kr - kb)), gKb = float(kb / (1 - kr - kb)), gY = float(1 / (1 - kr - kb));
    const int bits = std::clamp(frame.bits, 8, 16);
    const float s = float((std::ldexp(1.0, bits) - 1) / std::ldexp(1.0, bits - 8));
    const float yScale = colour.fullRange ? 1 / s : 1.0f / 219, yBase = colour.fullRange ? 0.0f : 16.0f;
    const float cScale = colour.fullRange ? 1 / s : 1.0f / 224;
    const ColourConverter converter = makeColourConverter(colour, target.toRec709);
    const int turns = target.quarterTurns & 3;
    const std::int64_t step = 4;

    for (int y = 0; y < th; ++y) {
        // Where column 0 of this row lands and how far one column moves.
        std::int64_t at = 0, move = 0;
        switch (turns) {
        case 0: at = y * outStride, move = step; break;
        case 1: at = std::int64_t(th - 1 - y) * step, move = outStride; break;
        case 2: at = std::int64_t(th - 1 - y) * outStride + std::int64_t(tw - 1) * step, move = -step; break;
        default: at = std::int64_t(tw - 1) * outStride + std::int64_t(y) * step, move = -outStride; break;
        }
        const std::size_t row = std::size_t(y) * std::size_t(tw);
        for (int x = 0; x < tw; ++x, at += move) {
            const std::size_t i = row + std::size_t(x);
            float r, g, b, a = 1;
            if (form == 2) {
                const float* p = luma.data() + i * 4;
                b = p[0] / 255, g = p[1] / 255, r = p[2] / 255, a = p[3] / 255;
            } else {
                float cb, cr;
                if (form == 3) cb = chromaA[i], cr = chromaB[i];
                else cb = chromaA[i * 2], cr = chromaA[i * 2 + 1];
                const float yy = (luma[i] - yBase) * yScale;
                cb = (cb - 128) * cScale;
                cr = (cr - 128) * cScale;
                if (colour.matrix == 0) {
                    r = cr + 0.5f, g = yy, b = cb + 0.5f;
                } else {
                    r = yy + crToR * cr;
                    b = yy + cbToB * cb;
                    g = gY * yy - gKr * r - gKb * b;
                }
                if (hasAlpha) a = alpha[i] / 255.99609375f;
            }
            r = std::clamp(r, 0.0f, 1.0f), g = std::clamp(g, 0.0f, 1.0f), b = std::clamp(b, 0.0f, 1.0f);
            a = std::clamp(a, 0.0f, 1.0f);
            if (form != 2) converter.apply(r, g, b);
            storePixel(out + at, r, g, b, a, target.format);
        }
    }
    return true;
}

void fitOutputSize(int width, int height, int longest, int& outWidth, int& outHeight) {
    double scale = 1;
    if (longest >= 1 && width > 0 && height > 0) scale = std::min(double(longest) / std::max(width, height), 1.0);
    outWidth = std::max(2, int(2 * std::lround(std::max(width, 0) * scale / 2)));
    outHeight = std::max(2, int(2 * std::lround(std::max(height, 0) * scale / 2)));
}

bool useTenBitOutput(int bitDepth, bool keepOwnColour, bool eightBitsOnly) {
    return keepOwnColour && bitDepth >= 9 && !eightBitsOnly;
}

std::string describeConversion(const FrameColour& colour, const ConvertTarget& target, int bitDepth) {
    const bool turned = (target.quarterTurns & 1) != 0;
    const char* layout = target.format == kL10r ? "l10r" : target.format == kRgba ? "RGBA" : "BGRA";
    const char* note = " (its own colour: matrix and range only)";
    if (target.toRec709) {
        const bool wide = colour.transfer == 16 || colour.transfer == 18 || colour.primaries == 9 ||
                          colour.primaries == 11 || colour.primaries == 12;
        note = wide ? " (to Rec. 709 SDR: linear, primaries, tone mapped, gamma 2.4)" : " (Rec. 709)";
    }
    char line[256];
    std::snprintf(line, sizeof line, "YCbCr %d-bit, matrix %d, %s range, primaries %d, transfer %d -> %dx%d %s%s%s",
                  bitDepth, colour.matrix, colour.fullRange ? "full" : "video", colour.primaries, colour.transfer,
                  turned ? target.height : target.width, turned ? target.width : target.height, layout, note,
                  (target.quarterTurns & 3) != 0 ? ", turned upright" : "");
    return line;
}

FrameColour frameColourOf(const VideoInfo& info) {
    return {info.colour.primaries, info.colour.transfer, info.colour.matrix, info.colour.fullRange};
}

}  // namespace cq::media
