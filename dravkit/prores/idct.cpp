#include "dravkit/prores/idct.h"

#include <array>
#include <cstring>

#include "dravkit/prores/clones.h"

namespace dravkit::prores {

namespace {

struct Constants {
    int64_t w[8];  // w[1..7]; w[4] also weighs the DC
    int rowShift;
    int64_t dcBias;  // added to the first row's outputs before the columns
    int64_t columnRounding;
    int columnShift;
    int64_t offset;
};

constexpr Constants k10{{0, 22725, 21407, 19265, 16384, 12873, 8867, 4520}, 15, 0, 131072, 18, 512};
constexpr Constants k12{{0, 45451, 42813, 38531, 32767, 25746, 17734, 9041}, 16, 8194, 0, 17, 0};

// T[k][x]: the weight of frequency k at position x, Wj with the sign of
// cos((2x + 1) k pi / 16) where |cos| = cos(j pi / 16).
using Basis = std::array<std::array<int64_t, 8>, 8>;
constexpr Basis basis(const Constants& c) {
    Basis t{};
    for (int k = 0; k < 8; ++k) {
        for (int x = 0; x < 8; ++x) {
            if (k == 0) {
                t[k][x] = c.w[4];
                continue;
            }
            int a = ((2 * x + 1) * k) % 32;  // the angle in pi / 16, folded to 0..16
            if (a > 16) a = 32 - a;
            t[k][x] = a < 8 ? c.w[a] : -c.w[16 - a];
        }
    }
    return t;
}

inline uint16_t clampTo(int64_t v, int low, int high) {
    return uint16_t(v < low ? low : v > high ? high : v);
}

template <const Constants& C>
void transform64(const int32_t* f, uint8_t acRows, uint16_t* out, ptrdiff_t stride, int low, int high) {
    static constexpr Basis T = basis(C);
    const int64_t half = int64_t(1) << (C.rowShift - 1);
    const unsigned rows = acRows | 1u;
    const int used = 32 - __builtin_clz(rows);  // rows 0 .. used-1 may be non-zero
    int64_t r[8][8];
    for (int y = 0; y < used; ++y) {
        const int32_t* row = f + 8 * y;
        if (!(rows & (1u << y))) {
            for (int x = 0; x < 8; ++x) r[y][x] = 0;
            continue;
        }
        for (int x = 0; x < 4; ++x) {
            int64_t e = row[0] * T[0][x] + row[2] * T[2][x] + row[4] * T[4][x] + row[6] * T[6][x];
            int64_t o = row[1] * T[1][x] + row[3] * T[3][x] + row[5] * T[5][x] + row[7] * T[7][x];
            r[y][x] = (e + o + half) >> C.rowShift;
            r[y][7 - x] = (e - o + half) >> C.rowShift;
        }
    }
    if (C.dcBias)
        for (int x = 0; x < 8; ++x) r[0][x] += C.dcBias;
    for (int y = 0; y < 4; ++y) {
        uint16_t* top = out + y * stride;
        uint16_t* bottom = out + (7 - y) * stride;
        for (int x = 0; x < 8; ++x) {
            int64_t e = 0, o = 0;
            for (int k = 0; k < used; k += 2) e += r[k][x] * T[k][y];
            for (int k = 1; k < used; k += 2) o += r[k][x] * T[k][y];
            top[x] = clampTo(((e + o + C.columnRounding) >> C.columnShift) + C.offset, low, high);
            bottom[x] = clampTo(((e - o + C.columnRounding) >> C.columnShift) + C.offset, low, high);
        }
    }
}

// True when every sum of the transform stays within 32 bits for a block
// whose DC is dc and whose other coefficients are at most acBound in size.
template <const Constants& C>
bool fits32(int64_t dc, int64_t acBound) {
    constexpr int64_t limit = int64_t(1) << 31;
    constexpr int64_t s1 = C.w[1] + C.w[2] + C.w[3] + C.w[4] + C.w[5] + C.w[6] + C.w[7];  // k = 1..7
    constexpr int64_t all = s1 + C.w[4];
    const int64_t half = int64_t(1) << (C.rowShift - 1);
    int64_t row0 = (dc < 0 ? -dc : dc) * C.w[4] + acBound * s1 + half;
    int64_t rowK = acBound * all + half;
    if (row0 >= limit || rowK >= limit) return false;
    int64_t r0 = (row0 >> C.rowShift) + 1 + C.dcBias, rK = (rowK >> C.rowShift) + 1;
    return r0 * C.w[4] + rK * s1 + C.columnRounding < limit;
}

typedef int32_t V8 __attribute__((vector_size(32)));
typedef uint16_t V8u16 __attribute__((vector_size(16)));

// The same sums in 32 bits, eight lanes at a time; exact when fits32 holds.
template <const Constants& C>
inline __attribute__((always_inline)) void transform32Body(const int32_t* f, uint8_t acRows, uint16_t* out,
                                                           ptrdiff_t stride, int low, int high) {
    static constexpr Basis T = basis(C);
    V8 basisRow[8];
    for (int k = 0; k < 8; ++k)
        for (int x = 0; x < 8; ++x) basisRow[k][x] = int32_t(T[k][x]);
    const unsigned rows = acRows | 1u;
    const int used = 32 - __builtin_clz(rows);
    const int32_t half = int32_t(1) << (C.rowShift - 1);
    V8 r[8];
    for (int y = 0; y < used; ++y) {
        V8 acc = V8{} + half;
        if (rows & (1u << y)) {
            const int32_t* row = f + 8 * y;
            for (int k = 0; k < 8; ++k) acc += row[k] * basisRow[k];
        }
        r[y] = acc >> C.rowShift;
    }
    if (C.dcBias) r[0] += int32_t(C.dcBias);
    const V8 lo = V8{} + low, hi = V8{} + high;
    for (int y = 0; y < 4; ++y) {
        V8 e = V8{} + int32_t(C.columnRounding), o = V8{};
        for (int k = 0; k < used; k += 2) e += r[k] * int32_t(T[k][y]);
        for (int k = 1; k < used; k += 2) o += r[k] * int32_t(T[k][y]);
        V8 top = ((e + o) >> C.columnShift) + int32_t(C.offset);
        V8 bottom = ((e - o) >> C.columnShift) + int32_t(C.offset);
        top = top < lo ? lo : top > hi ? hi : top;
        bottom = bottom < lo ? lo : bottom > hi ? hi : bottom;
        V8u16 t = __builtin_convertvector(top, V8u16), b = __builtin_convertvector(bottom, V8u16);
        std::memcpy(out + y * stride, &t, sizeof t);
        std::memcpy(out + (7 - y) * stride, &b, sizeof b);
    }
}

// Clones are made of plain functions only: clang refuses them on templates.
PRORES_CLONES void transform32For10(const int32_t* f, uint8_t acRows, uint16_t* out, ptrdiff_t stride, int low,
                                    int high) {
    transform32Body<k10>(f, acRows, out, stride, low, high);
}
PRORES_CLONES void transform32For12(const int32_t* f, uint8_t acRows, uint16_t* out, ptrdiff_t stride, int low,
                                    int high) {
    transform32Body<k12>(f, acRows, out, stride, low, high);
}

template <const Constants& C>
void transform32(const int32_t* f, uint8_t acRows, uint16_t* out, ptrdiff_t stride, int low, int high) {
    if constexpr (&C == &k12) transform32For12(f, acRows, out, stride, low, high);
    else transform32For10(f, acRows, out, stride, low, high);
}

template <const Constants& C>
void transform(const int32_t* f, uint8_t acRows, uint32_t acBound, uint16_t* out, ptrdiff_t stride, int low,
               int high) {
    if (fits32<C>(f[0], acBound))
        transform32<C>(f, acRows, out, stride, low, high);
    else
        transform64<C>(f, acRows, out, stride, low, high);
}

}  // namespace

void inverseTransform(const int32_t* coefficients, uint8_t acRows, uint32_t acBound, uint16_t* out,
                      ptrdiff_t stride, int bits, int low, int high) {
    if (bits == 12)
        transform<k12>(coefficients, acRows, acBound, out, stride, low, high);
    else
        transform<k10>(coefficients, acRows, acBound, out, stride, low, high);
}

void fillDc(int32_t dc, uint16_t* out, ptrdiff_t stride, int bits, int low, int high) {
    int64_t v;
    if (bits == 12)
        v = ((((int64_t(dc) * 32767 + 32768) >> 16) + 8194) * 32767) >> 17;
    else
        v = ((((int64_t(dc) * 16384 + 16384) >> 15) * 16384 + 131072) >> 18) + 512;
    uint16_t s = clampTo(v, low, high);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) out[y * stride + x] = s;
}

}  // namespace dravkit::prores
