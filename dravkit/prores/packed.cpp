#include "dravkit/prores/packed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace dravkit::prores {

namespace {

struct Rgba {
    float r, g, b, a;
};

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

Rgba readPixel(const uint8_t* row, int x, int format) {
    switch (format) {
        case 0: {
            const uint8_t* p = row + 4 * x;
            return {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f};
        }
        case 1: {
            uint16_t p[4];
            std::memcpy(p, row + 8 * x, 8);
            return {p[0] / 65535.0f, p[1] / 65535.0f, p[2] / 65535.0f, p[3] / 65535.0f};
        }
        case 2: {
            uint16_t p[4];
            std::memcpy(p, row + 8 * x, 8);
            return {halfToFloat(p[0]), halfToFloat(p[1]), halfToFloat(p[2]), halfToFloat(p[3])};
        }
        default: {
            uint32_t w;
            std::memcpy(&w, row + 4 * x, 4);
            return {(w & 1023) / 1023.0f, ((w >> 10) & 1023) / 1023.0f, ((w >> 20) & 1023) / 1023.0f,
                    (w >> 30) / 3.0f};
        }
    }
}

// Rounds half away from zero and clamps into [low, high]; NaN goes low.
uint16_t code(float v, int low, int high) {
    float r = std::round(v);
    if (!(r >= float(low))) return uint16_t(low);
    return uint16_t(r > float(high) ? high : int(r));
}

}  // namespace

void convertPacked(const void* pixels, int rowBytes, int format, int matrixCoefficients, PlanarFrame& planes) {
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
    const int low = w, high = (1 << bits) - w - 1, alphaHigh = (1 << bits) - 1;
    const int width = planes.width, chromaWidth = planes.chromaWidth();
    const bool alpha = !planes.alpha.empty();
    const float cbScale = 1.0f / (2.0f * (1.0f - kb)), crScale = 1.0f / (2.0f * (1.0f - kr));
    std::vector<float> cbRow(static_cast<size_t>(width)), crRow(static_cast<size_t>(width));
    for (int y = 0; y < planes.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + ptrdiff_t(y) * rowBytes;
        uint16_t* yOut = planes.y.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            Rgba p = readPixel(row, x, format);
            float luma = kr * p.r + kg * p.g + kb * p.b;
            yOut[x] = code(luma * float(219 * w) + float(16 * w), low, high);
            cbRow[size_t(x)] = (p.b - luma) * cbScale;
            crRow[size_t(x)] = (p.r - luma) * crScale;
            if (alpha) planes.alpha[size_t(y) * size_t(width) + size_t(x)] = code(p.a * float(alphaHigh), 0, alphaHigh);
        }
        uint16_t* cbOut = planes.cb.data() + size_t(y) * size_t(chromaWidth);
        uint16_t* crOut = planes.cr.data() + size_t(y) * size_t(chromaWidth);
        for (int k = 0; k < chromaWidth; ++k) {
            float cb, cr;
            if (chromaWidth == width) {
                cb = cbRow[size_t(k)];
                cr = crRow[size_t(k)];
            } else {  // [1 2 1] / 4 around luma pixel 2k, edges repeated
                size_t x = size_t(2 * k), left = x > 0 ? x - 1 : x, right = std::min(x + 1, size_t(width - 1));
                cb = (2 * cbRow[x] + cbRow[left] + cbRow[right]) / 4;
                cr = (2 * crRow[x] + crRow[left] + crRow[right]) / 4;
            }
            cbOut[k] = code(cb * float(224 * w) + float(128 * w), low, high);
            crOut[k] = code(cr * float(224 * w) + float(128 * w), low, high);
        }
    }
}

}  // namespace dravkit::prores
