#include "cq/media/yuv_convert.h"

#include <algorithm>

#include <sched.h>

#include "dravkit/prores/slice_pool.h"

namespace cq::media {

namespace {

// The conversion folded into one multiply-add per channel: the source
// scale, the coefficient, the 219 (or 224) code range and the output depth
// in each factor, the offset and the rounding half in the constant.
struct Coefficients {
    float yr, yg, yb, yo;   // luma of one pixel
    float ur, ug, ub, uo;   // Cb of a block's channel sums
    float vr, vg, vb, vo;   // Cr of a block's channel sums
    float top;              // the largest code
};

Coefficients coefficientsFor(int matrix, bool deep, bool tenBit) {
    const float kr = matrix == 9 ? 0.2627f : 0.2126f;
    const float kb = matrix == 9 ? 0.0593f : 0.0722f;
    const float kg = 1.0f - kr - kb;
    const float unit = deep ? 1.0f / 65535.0f : 1.0f / 255.0f;
    const float s = tenBit ? 4.0f : 1.0f;
    Coefficients c;
    const float ly = 219.0f * s * unit;
    c.yr = kr * ly, c.yg = kg * ly, c.yb = kb * ly, c.yo = 16.0f * s + 0.5f;
    // Cb = (B - Y) * 224 / (2 (1 - Kb)): B - Y = -Kr R - Kg G + (1 - Kb) B;
    // the sums of four pixels carry a further quarter.
    const float lu = 224.0f / (2.0f * (1.0f - kb)) * s * unit * 0.25f;
    c.ur = -kr * lu, c.ug = -kg * lu, c.ub = (1.0f - kb) * lu, c.uo = 128.0f * s + 0.5f;
    const float lv = 224.0f / (2.0f * (1.0f - kr)) * s * unit * 0.25f;
    c.vr = (1.0f - kr) * lv, c.vg = -kg * lv, c.vb = -kb * lv, c.vo = c.uo;
    c.top = tenBit ? 1023.0f : 255.0f;
    return c;
}

template <typename Out>
inline Out code(float v, float top) {
    return Out(int(std::min(std::max(v, 0.0f), top)));
}

// Channel order: BGRA for 8-bit sources, RGBA for 16-bit ones.
template <typename In>
struct Order;
template <>
struct Order<std::uint8_t> {
    static constexpr int r = 2, g = 1, b = 0;
};
template <>
struct Order<std::uint16_t> {
    static constexpr int r = 0, g = 1, b = 2;
};

// One block row: source rows y0 and y0 + 1 (the second may be missing).
template <typename In, typename Out>
void convertBlockRow(const std::uint8_t* pixels, std::ptrdiff_t rowBytes, int width, int height, int blockRow,
                     const YuvPicture& d, const Coefficients& c) {
    constexpr int R = Order<In>::r, G = Order<In>::g, B = Order<In>::b;
    const int y0 = blockRow * 2;
    const bool pair = y0 + 1 < height;
    const In* s0 = reinterpret_cast<const In*>(pixels + rowBytes * y0);
    const In* s1 = pair ? reinterpret_cast<const In*>(pixels + rowBytes * (y0 + 1)) : s0;
    Out* l0 = reinterpret_cast<Out*>(d.planes[0] + d.strides[0] * y0);
    Out* l1 = pair ? reinterpret_cast<Out*>(d.planes[0] + d.strides[0] * (y0 + 1)) : l0;
    const bool interleaved = d.layout == YuvLayout::Nv12;
    Out* cb = reinterpret_cast<Out*>(d.planes[1] + d.strides[1] * blockRow);
    Out* cr = interleaved ? cb + 1 : reinterpret_cast<Out*>(d.planes[2] + d.strides[2] * blockRow);
    const int step = interleaved ? 2 : 1;

    // Luma of every pixel of both rows.
    for (int x = 0; x < width; ++x) {
        const In* p = s0 + 4 * x;
        l0[x] = code<Out>(float(p[R]) * c.yr + float(p[G]) * c.yg + float(p[B]) * c.yb + c.yo, c.top);
    }
    if (pair)
        for (int x = 0; x < width; ++x) {
            const In* p = s1 + 4 * x;
            l1[x] = code<Out>(float(p[R]) * c.yr + float(p[G]) * c.yg + float(p[B]) * c.yb + c.yo, c.top);
        }

    // Chroma of the whole blocks: the sums of four pixels are exact
    // integers, and a single row counts twice.
    const int whole = width / 2;
    for (int i = 0; i < whole; ++i) {
        const In* a = s0 + 8 * i;
        const In* b = s1 + 8 * i;
        const float sr = float(int(a[R]) + int(a[4 + R]) + int(b[R]) + int(b[4 + R]));
        const float sg = float(int(a[G]) + int(a[4 + G]) + int(b[G]) + int(b[4 + G]));
        const float sb = float(int(a[B]) + int(a[4 + B]) + int(b[B]) + int(b[4 + B]));
        cb[step * i] = code<Out>(sr * c.ur + sg * c.ug + sb * c.ub + c.uo, c.top);
        cr[step * i] = code<Out>(sr * c.vr + sg * c.vg + sb * c.vb + c.vo, c.top);
    }
    if (width & 1) {
        // The last column: its one or two pixels, counted twice.
        const In* a = s0 + 4 * (width - 1);
        const In* b = s1 + 4 * (width - 1);
        const float sr = float(2 * (int(a[R]) + int(b[R])));
        const float sg = float(2 * (int(a[G]) + int(b[G])));
        const float sb = float(2 * (int(a[B]) + int(b[B])));
        cb[step * whole] = code<Out>(sr * c.ur + sg * c.ug + sb * c.ub + c.uo, c.top);
        cr[step * whole] = code<Out>(sr * c.vr + sg * c.vg + sb * c.vb + c.vo, c.top);
    }
}

using RowFunction = void (*)(const std::uint8_t*, std::ptrdiff_t, int, int, int, const YuvPicture&,
                             const Coefficients&);

dravkit::prores::SliceWorkers& processPool() {
    static dravkit::prores::SliceWorkers pool(hardwareThreads() - 1);
    return pool;
}

}  // namespace

int hardwareThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

void rgbToYuv420(const void* pixels, std::ptrdiff_t rowBytes, bool deep, int width, int height, int matrix,
                 const YuvPicture& destination, dravkit::prores::SliceWorkers* workers) {
    if (!pixels || width < 1 || height < 1) return;
    const bool tenBit = destination.layout == YuvLayout::Yuv420p10;
    const Coefficients c = coefficientsFor(matrix, deep, tenBit);
    RowFunction row = deep ? (tenBit ? convertBlockRow<std::uint16_t, std::uint16_t>
                                     : convertBlockRow<std::uint16_t, std::uint8_t>)
                           : (tenBit ? convertBlockRow<std::uint8_t, std::uint16_t>
                                     : convertBlockRow<std::uint8_t, std::uint8_t>);
    const auto* source = static_cast<const std::uint8_t*>(pixels);
    const int blockRows = (height + 1) / 2;
    // A few block rows a task: enough tasks to balance the threads, few
    // enough that handing them out costs nothing.
    constexpr int kRowsPerTask = 4;
    const int tasks = (blockRows + kRowsPerTask - 1) / kRowsPerTask;
    auto job = [&](int task) {
        const int last = std::min(blockRows, (task + 1) * kRowsPerTask);
        for (int r = task * kRowsPerTask; r < last; ++r) row(source, rowBytes, width, height, r, destination, c);
    };
    dravkit::prores::SliceWorkers& pool = workers ? *workers : processPool();
    if (pool.workerCount() == 0 || tasks == 1) {
        for (int t = 0; t < tasks; ++t) job(t);
        return;
    }
    pool.run(tasks, job);
}

}  // namespace cq::media
