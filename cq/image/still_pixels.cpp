#include "cq/image/still_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lcms2.h>

namespace cq::image {
namespace {

template <class T>
T* samples(Raster& r) { return reinterpret_cast<T*>(r.bytes.data()); }
template <class T>
const T* samples(const Raster& r) { return reinterpret_cast<const T*>(r.bytes.data()); }

// One output position's taps: the first source index and the weights.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;  // count[i] entries for each i, in order
    std::vector<std::size_t> offset;
};

// Catmull-Rom (a = -0.5), the usual "high quality cubic".
double cubic(double x) {
    x = std::fabs(x);
    if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
    if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
    return 0;
}

Taps tapsFor(int in, int out) {
    Taps t;
    const double scale = double(out) / in;
    const double stretch = scale < 1 ? 1 / scale : 1;  // a reduction widens the filter
    const double support = 2 * stretch;
    t.first.resize(std::size_t(out));
    t.count.resize(std::size_t(out));
    t.offset.resize(std::size_t(out));
    for (int o = 0; o < out; ++o) {
        const double centre = (o + 0.5) / scale - 0.5;
        int lo = int(std::ceil(centre - support)), hi = int(std::floor(centre + support));
        lo = std::max(lo, 0);
        hi = std::min(hi, in - 1);
        t.first[std::size_t(o)] = lo;
        t.offset[std::size_t(o)] = t.weights.size();
        double sum = 0;
        const std::size_t start = t.weights.size();
        for (int i = lo; i <= hi; ++i) {
            const double w = cubic((i - centre) / stretch);
            t.weights.push_back(float(w));
            sum += w;
        }
        if (t.weights.size() == start) {  // nothing under the filter: nearest
            t.first[std::size_t(o)] = std::clamp(int(std::lround(centre)), 0, in - 1);
            t.weights.push_back(1);
            sum = 1;
        }
        for (std::size_t k = start; k < t.weights.size(); ++k) t.weights[k] = float(t.weights[k] / sum);
        t.count[std::size_t(o)] = int(t.weights.size() - start);
    }
    return t;
}

template <class T>
void scaleInto(const Raster& src, Raster& dst) {
    const float top = float((1u << (8 * sizeof(T))) - 1);
    const Taps across = tapsFor(src.width, dst.width), down = tapsFor(src.height, dst.height);
    const T* in = samples<T>(src);
    T* out = samples<T>(dst);
    const std::size_t inRow = std::size_t(src.width) * 4;
    std::vector<float> row(inRow);
    for (int y = 0; y < dst.height; ++y) {
        // The source rows under this output row, weighted into one.
        std::fill(row.begin(), row.end(), 0.f);
        const std::size_t yo = down.offset[std::size_t(y)];
        for (int k = 0; k < down.count[std::size_t(y)]; ++k) {
            const float w = down.weights[yo + std::size_t(k)];
            const T* s = in + std::size_t(down.first[std::size_t(y)] + k) * inRow;
            for (std::size_t i = 0; i < inRow; ++i) row[i] += w * float(s[i]);
        }
        T* d = out + std::size_t(y) * std::size_t(dst.width) * 4;
        for (int x = 0; x < dst.width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const std::size_t xo = across.offset[std::size_t(x)];
            const float* s = row.data() + std::size_t(across.first[std::size_t(x)]) * 4;
            for (int k = 0; k < across.count[std::size_t(x)]; ++k, s += 4) {
                const float w = across.weights[xo + std::size_t(k)];
                acc[0] += w * s[0];
                acc[1] += w * s[1];
                acc[2] += w * s[2];
                acc[3] += w * s[3];
            }
            // The filter's lobes can overshoot: premultiplied colour stays
            // within its alpha.
            const float a = std::clamp(acc[3], 0.f, top);
            for (int c = 0; c < 3; ++c) d[x * 4 + c] = T(std::lround(std::clamp(acc[c], 0.f, a)));
            d[x * 4 + 3] = T(std::lround(a));
        }
    }
}

template <class T>
void premultiplyAll(Raster& r) {
    const uint32_t top = (1u << (8 * sizeof(T))) - 1;
    T* p = samples<T>(r);
    const std::size_t n = std::size_t(r.width) * std::size_t(r.height);
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        const uint32_t a = p[3];
        if (a == top) continue;
        for (int c = 0; c < 3; ++c) p[c] = T((uint32_t(p[c]) * a + top / 2) / top);
    }
}

template <class T>
void turn(const Raster& src, Raster& dst, int orientation) {
    const int w = src.width, h = src.height;
    const T* in = samples<T>(src);
    T* out = samples<T>(dst);
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x, sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y, sy = x; break;
                case 6: sx = y, sy = h - 1 - x; break;
                case 7: sx = w - 1 - y, sy = h - 1 - x; break;
                case 8: sx = w - 1 - y, sy = x; break;
                default: break;
            }
            std::memcpy(out + (std::size_t(y) * std::size_t(dst.width) + std::size_t(x)) * 4,
                        in + (std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * 4, 4 * sizeof(T));
        }
    }
}

}  // namespace

bool convertToSrgb(Raster& raster, const std::string& profile) {
    if (profile.empty()) return false;
    cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (!from) return false;
    bool done = false;
    if (cmsGetColorSpace(from) == cmsSigRgbData) {
        cmsHPROFILE to = cmsCreate_sRGBProfile();
        const cmsUInt32Number type = raster.deep ? (raster.premultiplied ? TYPE_RGBA_16_PREMUL : TYPE_RGBA_16)
                                                 : (raster.premultiplied ? TYPE_RGBA_8_PREMUL : TYPE_RGBA_8);
        cmsHTRANSFORM t = to ? cmsCreateTransform(from, type, to, type, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA) : nullptr;
        if (t) {
            for (int y = 0; y < raster.height; ++y) {
                uint8_t* row = raster.bytes.data() + std::size_t(y) * raster.rowBytes();
                cmsDoTransform(t, row, row, cmsUInt32Number(raster.width));
            }
            cmsDeleteTransform(t);
            done = true;
        }
        if (to) cmsCloseProfile(to);
    }
    cmsCloseProfile(from);
    return done;
}

void premultiply(Raster& raster) {
    if (raster.premultiplied) return;
    raster.premultiplied = true;
    if (raster.deep)
        premultiplyAll<uint16_t>(raster);
    else
        premultiplyAll<uint8_t>(raster);
}

void widen(Raster& raster) {
    if (raster.deep) return;
    std::vector<uint8_t> wide(raster.bytes.size() * 2);
    uint16_t* out = reinterpret_cast<uint16_t*>(wide.data());
    for (std::size_t i = 0; i < raster.bytes.size(); ++i) out[i] = uint16_t(raster.bytes[i] * 257);
    raster.bytes.swap(wide);
    raster.deep = true;
}

Raster scaleCubic(const Raster& source, int width, int height) {
    Raster out;
    out.width = width;
    out.height = height;
    out.deep = source.deep;
    out.premultiplied = source.premultiplied;
    out.bytes.resize(out.rowBytes() * std::size_t(height));
    if (source.deep)
        scaleInto<uint16_t>(source, out);
    else
        scaleInto<uint8_t>(source, out);
    return out;
}

Raster upright(const Raster& source, int orientation) {
    Raster out;
    const bool across = orientation >= 5 && orientation <= 8;
    out.width = across ? source.height : source.width;
    out.height = across ? source.width : source.height;
    out.deep = source.deep;
    out.premultiplied = source.premultiplied;
    out.bytes.resize(out.rowBytes() * std::size_t(out.height));
    if (source.deep)
        turn<uint16_t>(source, out, orientation);
    else
        turn<uint8_t>(source, out, orientation);
    return out;
}

}  // namespace cq::image
