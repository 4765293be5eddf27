#include "dravkit/prores/packed.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dravkit/prores/clones.h"

namespace dravkit::prores {

namespace {

float halfToFloat(uint16_t h) {
    uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 31, mantissa = h & 1023;
    uint32_t bits;
    if (exponent == 31) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {  // subnormal: renormalise
            int e = -1;
            do {
                ++e;
                mantissa <<= 1;
            } while (!(mantissa & 1024));
            bits = sign | uint32_t(127 - 15 - e) << 23 | (mantissa & 1023) << 13;
        }
    } else {
        bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// v / 255 for every byte, divided once.
struct ByteScale {
    float of[256];
    ByteScale() {
        for (int i = 0; i < 256; ++i) of[i] = float(i) / 255.0f;
    }
};
const ByteScale kByteScale;

// One row of packed pixels as R, G, B, A in 0..1.
template <int Format>
inline __attribute__((always_inline)) void unpackRow(const uint8_t* row, int width, float* r, float* g, float* b,
                                                     float* a) {
    for (int x = 0; x < width; ++x) {
        if constexpr (Format == 0) {
            const uint8_t* p = row + 4 * x;
            const float* scale = kByteScale.of;
            r[x] = scale[p[2]], g[x] = scale[p[1]], b[x] = scale[p[0]], a[x] = scale[p[3]];
        } else if constexpr (Format == 1) {
            uint16_t p[4];
            std::memcpy(p, row + 8 * x, 8);
            r[x] = p[0] / 65535.0f, g[x] = p[1] / 65535.0f, b[x] = p[2] / 65535.0f, a[x] = p[3] / 65535.0f;
        } else if constexpr (Format == 2) {
            uint16_t p[4];
            std::memcpy(p, row + 8 * x, 8);
            r[x] = halfToFloat(p[0]), g[x] = halfToFloat(p[1]), b[x] = halfToFloat(p[2]), a[x] = halfToFloat(p[3]);
        } else {
            uint32_t w;
            std::memcpy(&w, row + 4 * x, 4);
            r[x] = float(w & 1023) / 1023.0f, g[x] = float((w >> 10) & 1023) / 1023.0f;
            b[x] = float((w >> 20) & 1023) / 1023.0f, a[x] = float(w >> 30) / 3.0f;
        }
    }
}

inline __attribute__((always_inline)) void unpackRow(int format, const uint8_t* row, int width, float* r, float* g,
                                                     float* b, float* a) {
    switch (format) {
        case 0: return unpackRow<0>(row, width, r, g, b, a);
        case 1: return unpackRow<1>(row, width, r, g, b, a);
        case 2: return unpackRow<2>(row, width, r, g, b, a);
        default: return unpackRow<3>(row, width, r, g, b, a);
    }
}

// Rounds half away from zero into [low, high] (low at least 0; NaN goes low).
// Clamping first gives the same code and keeps the conversion defined.
inline uint16_t code(float v, float low, float high) {
    v = v >= low ? v : low;
    v = v <= high ? v : high;
    int i = int(v);
    return uint16_t(i + (v - float(i) >= 0.5f ? 1 : 0));
}

}  // namespace

PRORES_CLONES void convertPacked(const void* pixels, int rowBytes,
                                                                     int format, int matrixCoefficients,
                                                                     PlanarFrame& planes) {
    float kr = 0.2126f, kb = 0.0722f;
    if (matrixCoefficients == 9) {
        kr = 0.2627f;
        kb = 0.0593f;
    } else if (matrixCoefficients == 5 || matrixCoefficients == 6) {
        kr = 0.299f;
        kb = 0.114f;
    }
    const float kg = 1.0f - kr - kb;
    const int bits = planes.bitDepth;
    const int w = 1 << (bits - 8);
    const float low = float(w), high = float((1 << bits) - w - 1), alphaHigh = float((1 << bits) - 1);
    const float yScale = float(219 * w), yOffset = float(16 * w), cScale = float(224 * w), cOffset = float(128 * w);
    const int width = planes.width, chromaWidth = planes.chromaWidth();
    const bool alpha = !planes.alpha.empty();
    const float cbScale = 1.0f / (2.0f * (1.0f - kb)), crScale = 1.0f / (2.0f * (1.0f - kr));
    std::vector<float> rows(static_cast<size_t>(width) * 6);
    float *r = rows.data(), *g = r + width, *b = g + width, *a = b + width, *cbRow = a + width, *crRow = cbRow + width;
    for (int y = 0; y < planes.height; ++y) {
        unpackRow(format, static_cast<const uint8_t*>(pixels) + ptrdiff_t(y) * rowBytes, width, r, g, b, a);
        uint16_t* yOut = planes.y.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            float luma = kr * r[x] + kg * g[x] + kb * b[x];
            yOut[x] = code(luma * yScale + yOffset, low, high);
            cbRow[x] = (b[x] - luma) * cbScale;
            crRow[x] = (r[x] - luma) * crScale;
        }
        if (alpha) {
            uint16_t* aOut = planes.alpha.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) aOut[x] = code(a[x] * alphaHigh, 0, alphaHigh);
        }
        uint16_t* cbOut = planes.cb.data() + size_t(y) * size_t(chromaWidth);
        uint16_t* crOut = planes.cr.data() + size_t(y) * size_t(chromaWidth);
        if (chromaWidth == width) {
            for (int x = 0; x < width; ++x) {
                cbOut[x] = code(cbRow[x] * cScale + cOffset, low, high);
                crOut[x] = code(crRow[x] * cScale + cOffset, low, high);
            }
            continue;
        }
        // [1 2 1] / 4 around luma pixel 2k, the edge pixels repeated.
        auto filtered = [&](int k) {
            int x = 2 * k, left = x > 0 ? x - 1 : x, right = x + 1 < width ? x + 1 : width - 1;
            float cb = (2 * cbRow[x] + cbRow[left] + cbRow[right]) / 4;
            float cr = (2 * crRow[x] + crRow[left] + crRow[right]) / 4;
            cbOut[k] = code(cb * cScale + cOffset, low, high);
            crOut[k] = code(cr * cScale + cOffset, low, high);
        };
        filtered(0);
        for (int k = 1; k < chromaWidth - 1; ++k) {  // inside the row: both neighbours exist
            float cb = (2 * cbRow[2 * k] + cbRow[2 * k - 1] + cbRow[2 * k + 1]) / 4;
            float cr = (2 * crRow[2 * k] + crRow[2 * k - 1] + crRow[2 * k + 1]) / 4;
            cbOut[k] = code(cb * cScale + cOffset, low, high);
            crOut[k] = code(cr * cScale + cOffset, low, high);
        }
        if (chromaWidth > 1) filtered(chromaWidth - 1);
    }
}

}  // namespace dravkit::prores
