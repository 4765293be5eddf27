#include "cq/media/frame_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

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

// One plane (`channels` interleaved samples a pixel) scaled to the target
// size in floats of 8-bit units, one output row at a time: each source row
// is filtered horizontally once, into a ring that holds the rows the
// vertical taps of one output row touch, so nothing of the size of the
// picture is allocated.
template <class T>
class PlaneScaler {
public:
    PlaneScaler(const std::uint8_t* source, std::int64_t stride, int channels, const ResampleFilter& across,
                const ResampleFilter& down, int outW)
        : source_(source), stride_(stride), channels_(channels), across_(across), down_(down),
          rowFloats_(std::size_t(outW) * std::size_t(channels)) {
        for (int c : down.count) slots_ = std::max(slots_, c);
        ring_.resize(std::size_t(slots_) * rowFloats_);
        slotRow_.assign(std::size_t(slots_), -1);
        row_.resize(rowFloats_);
    }

    // Output row k: `outW` pixels of `channels` floats.
    const float* row(int k) {
        const int first = down_.first[std::size_t(k)];
        const int count = down_.count[std::size_t(k)];
        const float* w = down_.weights.data() + down_.offset[std::size_t(k)];
        if (count == 1 && w[0] == 1.0f) return across(first);
        std::fill(row_.begin(), row_.end(), 0.0f);
        for (int t = 0; t < count; ++t) {
            const float weight = w[t];
            const float* src = across(first + t);
            for (std::size_t i = 0; i < rowFloats_; ++i) row_[i] += weight * src[i];
        }
        return row_.data();
    }

private:
    // Source row y filtered horizontally.
    const float* across(int y) {
        const std::size_t slot = std::size_t(y % slots_);
        float* dst = ring_.data() + slot * rowFloats_;
        if (slotRow_[slot] == y) return dst;
        slotRow_[slot] = y;
        const std::uint8_t* src = source_ + std::int64_t(y) * stride_;
        const std::size_t outW = rowFloats_ / std::size_t(channels_);
        for (std::size_t k = 0; k < outW; ++k) {
            const int first = across_.first[k];
            const int count = across_.count[k];
            const float* w = across_.weights.data() + across_.offset[k];
            for (int c = 0; c < channels_; ++c) {
                float sum = 0;
                for (int t = 0; t < count; ++t)
                    sum += w[t] * sampleAt<T>(src + (std::size_t(first + t) * std::size_t(channels_) + std::size_t(c)) * sizeof(T));
                dst[k * std::size_t(channels_) + std::size_t(c)] = sum;
            }
        }
        return dst;
    }

    const std::uint8_t* source_;
    std::int64_t stride_;
    int channels_;
    const ResampleFilter& across_;
    const ResampleFilter& down_;
    std::size_t rowFloats_;
    int slots_ = 1;
    std::vector<float> ring_;
    std::vector<int> slotRow_;
    std::vector<float> row_;
};

// Either sample width behind one call.
class Plane {
public:
    Plane() = default;
    Plane(bool deep, const std::uint8_t* source, std::int64_t stride, int channels, const ResampleFilter& across,
          const ResampleFilter& down, int outW) {
        if (deep) wide_ = std::make_unique<PlaneScaler<std::uint16_t>>(source, stride, channels, across, down, outW);
        else narrow_ = std::make_unique<PlaneScaler<std::uint8_t>>(source, stride, channels, across, down, outW);
    }
    const float* row(int k) { return wide_ ? wide_->row(k) : narrow_ ? narrow_->row(k) : nullptr; }

private:
    std::unique_ptr<PlaneScaler<std::uint8_t>> narrow_;
    std::unique_ptr<PlaneScaler<std::uint16_t>> wide_;
};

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
    ResampleFilter cAcross, cDown;
    Plane luma, chromaA, chromaB, alpha;
    const bool hasAlpha = form == 3 && frame.alpha;
    if (form == 0 || form == 1) {
        cAcross = makeResampleFilter(cw, tw, rx, 0.5);
        cDown = makeResampleFilter(ch, th, ry, 0.5);
        luma = Plane(form == 1, base, frame.rowBytes, 1, across, down, tw);
        chromaA = Plane(form == 1, base + frame.chromaOffset, frame.rowBytes, 2, cAcross, cDown, tw);
    } else if (form == 2) {
        luma = Plane(false, base, frame.rowBytes, 4, across, down, tw);
    } else {
        cAcross = makeResampleFilter(frame.chroma444 ? w : cw, tw, rx, frame.chroma444 ? 1.0 : 0.5);
        luma = Plane(true, base, frame.rowBytes, 1, across, down, tw);
        chromaA = Plane(true, base + frame.cbOffset, frame.chromaRowBytes, 1, cAcross, down, tw);
        chromaB = Plane(true, base + frame.crOffset, frame.chromaRowBytes, 1, cAcross, down, tw);
        if (hasAlpha) alpha = Plane(true, base + frame.alphaOffset, frame.rowBytes, 1, across, down, tw);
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
    const bool identity = colour.matrix == 0;
    std::vector<float> pixelRow(std::size_t(tw) * 4);

    for (int y = 0; y < th; ++y) {
        // Where column 0 of this row lands and how far one column moves.
        std::int64_t at = 0, move = 0;
        switch (turns) {
        case 0: at = y * outStride, move = step; break;
        case 1: at = std::int64_t(th - 1 - y) * step, move = outStride; break;
        case 2: at = std::int64_t(th - 1 - y) * outStride + std::int64_t(tw - 1) * step, move = -step; break;
        default: at = std::int64_t(tw - 1) * outStride + std::int64_t(y) * step, move = -outStride; break;
        }
        const float* yRow = luma.row(y);
        const float* aRow = form == 2 ? nullptr : chromaA.row(y);
        const float* bRow = form == 3 ? chromaB.row(y) : nullptr;
        const float* alphaRow = hasAlpha ? alpha.row(y) : nullptr;
        // The row's R, G, B, A in 0..1, then its colour step, then its
        // pixels: each loop without branches inside, so that it vectorizes.
        float* R = pixelRow.data();
        float* G = R + tw;
        float* B = G + tw;
        float* A = B + tw;
        if (form == 2) {
            for (int x = 0; x < tw; ++x) {
                const float* p = yRow + std::size_t(x) * 4;
                B[x] = p[0] / 255, G[x] = p[1] / 255, R[x] = p[2] / 255, A[x] = p[3] / 255;
            }
        } else {
            const std::size_t cbStep = form == 3 ? 1 : 2;
            const float* cbRow = aRow;
            const float* crRow = form == 3 ? bRow : aRow + 1;
            for (int x = 0; x < tw; ++x) {
                const float yy = (yRow[x] - yBase) * yScale;
                const float cb = (cbRow[std::size_t(x) * cbStep] - 128) * cScale;
                const float cr = (crRow[std::size_t(x) * cbStep] - 128) * cScale;
                if (identity) {
                    R[x] = cr + 0.5f, G[x] = yy, B[x] = cb + 0.5f;
                } else {
                    const float r = yy + crToR * cr, b = yy + cbToB * cb;
                    R[x] = r, B[x] = b, G[x] = gY * yy - gKr * r - gKb * b;
                }
                A[x] = alphaRow ? alphaRow[x] / 255.99609375f : 1.0f;
            }
        }
        for (int x = 0; x < tw; ++x) {
            R[x] = std::clamp(R[x], 0.0f, 1.0f), G[x] = std::clamp(G[x], 0.0f, 1.0f);
            B[x] = std::clamp(B[x], 0.0f, 1.0f), A[x] = std::clamp(A[x], 0.0f, 1.0f);
        }
        if (form != 2 && converter.enabled)
            for (int x = 0; x < tw; ++x) converter.apply(R[x], G[x], B[x]);
        if (turns == 0 && target.format == kBgra) {
            std::uint8_t* o = out + at;
            for (int x = 0; x < tw; ++x)
                o[4 * x] = byteOf(B[x]), o[4 * x + 1] = byteOf(G[x]), o[4 * x + 2] = byteOf(R[x]), o[4 * x + 3] = byteOf(A[x]);
        } else if (turns == 0 && target.format == kRgba) {
            std::uint8_t* o = out + at;
            for (int x = 0; x < tw; ++x)
                o[4 * x] = byteOf(R[x]), o[4 * x + 1] = byteOf(G[x]), o[4 * x + 2] = byteOf(B[x]), o[4 * x + 3] = byteOf(A[x]);
        } else {
            for (int x = 0; x < tw; ++x, at += move) storePixel(out + at, R[x], G[x], B[x], A[x], target.format);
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
