#include "dravkit/prores/encoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "dravkit/prores/codes.h"
#include "dravkit/prores/decoder.h"
#include "dravkit/prores/packed.h"
#include "dravkit/prores/rate_control.h"
#include "dravkit/prores/slice_pool.h"

namespace dravkit::prores {

namespace {

constexpr int kFrameHeaderSize = 148;  // frame_header_size with both matrices
constexpr int kPictureHeaderSize = 8;
constexpr const char* kOutOfMemory = "memoria insufficiente per il frame";

using Matrix = std::array<uint8_t, 64>;

constexpr Matrix kProxyMatrix = {4,  7,  9,  11, 13, 14, 63, 63, 7,  7,  11, 12, 14, 63, 63, 63,  //
                                 9,  11, 13, 14, 63, 63, 63, 63, 11, 11, 13, 14, 63, 63, 63, 63,  //
                                 11, 13, 14, 63, 63, 63, 63, 63, 13, 14, 63, 63, 63, 63, 63, 63,  //
                                 13, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};
constexpr Matrix kLtMatrix = {4, 5,  6,  7,  9,  11, 13, 15, 5, 5,  7,  8,  11, 13, 15, 17,  //
                              6, 7,  9,  11, 13, 15, 15, 17, 7, 7,  9,  11, 13, 15, 17, 19,  //
                              7, 9,  11, 13, 14, 16, 19, 23, 9, 11, 13, 14, 16, 19, 23, 29,  //
                              9, 11, 13, 15, 17, 21, 28, 35, 11, 13, 16, 17, 21, 28, 35, 41};
constexpr Matrix kStandardMatrix = {4, 4, 5, 5, 6, 7,  7,  9,  4, 4, 5, 6, 7,  7,  9,  9,   //
                                    5, 5, 6, 7, 7, 9,  9,  10, 5, 5, 6, 7, 7,  9,  9,  10,  //
                                    5, 6, 7, 7, 8, 9,  10, 12, 6, 7, 7, 8, 9,  10, 12, 15,  //
                                    6, 7, 7, 9, 10, 11, 14, 17, 7, 7, 9, 10, 11, 14, 17, 21};
constexpr Matrix kHqMatrix = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
                              4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5,  //
                              4, 4, 4, 4, 4, 4, 5, 5, 4, 4, 4, 4, 4, 5, 5, 6,  //
                              4, 4, 4, 4, 5, 5, 6, 7, 4, 4, 4, 4, 5, 6, 7, 7};
constexpr Matrix kXqLumaMatrix = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  //
                                  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3,  //
                                  2, 2, 2, 2, 2, 2, 3, 3, 2, 2, 2, 2, 2, 3, 3, 3,  //
                                  2, 2, 2, 2, 3, 3, 3, 4, 2, 2, 2, 2, 3, 3, 4, 4};

const Matrix& lumaMatrixOf(Profile p) {
    switch (p) {
        case Profile::Proxy: return kProxyMatrix;
        case Profile::Lt: return kLtMatrix;
        case Profile::Standard: return kStandardMatrix;
        case Profile::P4444Xq: return kXqLumaMatrix;
        default: return kHqMatrix;
    }
}
const Matrix& chromaMatrixOf(Profile p) { return p == Profile::P4444Xq ? kHqMatrix : lumaMatrixOf(p); }

bool is4444(Profile p) { return p == Profile::P4444 || p == Profile::P4444Xq; }

// Reciprocals of one quantization_index, in scan order.
struct QuantEntry {
    uint64_t reciprocal[64];
    uint64_t dcOffset;
    uint64_t acOffset;
};

std::vector<QuantEntry> quantTable(const Matrix& matrix, const uint8_t* scan) {
    std::vector<QuantEntry> table(enc::kMaxQuant + 1);
    for (int q = 1; q <= enc::kMaxQuant; ++q) {
        QuantEntry& e = table[size_t(q)];
        for (int k = 0; k < 64; ++k) {
            uint64_t m = uint64_t(matrix[scan[k]]) * uint64_t(quantScale(q));
            e.reciprocal[k] = ((uint64_t(1) << 32) + m) / (2 * m);
        }
        e.dcOffset = uint64_t(1) << 31;
        e.acOffset = 0x73333333;
    }
    return table;
}

inline uint32_t quantize(int32_t c, uint64_t reciprocal, uint64_t offset) {
    uint64_t a = uint64_t(c < 0 ? -c : c);
    return uint32_t((a * reciprocal + offset) >> 32);
}

// Codes (or counts) one component: DCs over all blocks, then runs, levels and
// signs in the interleaved order.
template <class Sink>
void codeComponent(const int16_t* c, int log2Blocks, const QuantEntry& q, Sink& sink) {
    const int blocks = 1 << log2Blocks;
    auto dcLevel = [&](int16_t v) {
        int32_t level = int32_t(quantize(v, q.reciprocal[0], q.dcOffset));
        return v < 0 ? -level : level;
    };
    int32_t previous = dcLevel(c[0]);
    sink.putCode(kFirstDcCodebook, signedToCode(previous));
    int context = kFirstDcContext;
    bool previousNegative = false;
    for (int b = 1; b < blocks; ++b) {
        int32_t dc = dcLevel(c[b]);
        int32_t diff = dc - previous;
        sink.putCode(kDcCodebooks[size_t(context)], signedToCode(previousNegative ? -diff : diff));
        context = std::min(diff < 0 ? -diff : diff, 3);
        previousNegative = diff < 0;
        previous = dc;
    }
    uint32_t run = 0, previousRun = kFirstRunContext, previousLevel = kFirstLevelContext;
    for (int k = 1; k < 64; ++k) {
        const uint64_t reciprocal = q.reciprocal[k];
        const int16_t* row = c + (k << log2Blocks);
        for (int b = 0; b < blocks; ++b) {
            int16_t v = row[b];
            uint32_t level = v ? quantize(v, reciprocal, q.acOffset) : 0;
            if (!level) {
                ++run;
                continue;
            }
            sink.putCode(kRunCodebooks[std::min<uint32_t>(previousRun, 15)], run);
            sink.putCode(kLevelCodebooks[std::min<uint32_t>(previousLevel, 9)], level - 1);
            sink.put(v < 0 ? 1 : 0, 1);
            previousRun = run;
            previousLevel = level;
            run = 0;
        }
    }
}

// The alpha code of one slice's values.
void codeAlpha(const uint16_t* values, int count, int bits, std::vector<uint8_t>& out) {
    out.resize(size_t(count) * 3 + 16);
    BitWriter w(out.data(), out.size());
    const uint32_t mask = (uint32_t(1) << bits) - 1;
    const int magnitudeBits = bits == 16 ? 6 : 3;
    const int largest = 1 << magnitudeBits;
    uint32_t previous = mask;
    for (int i = 0; i < count;) {
        uint32_t v = values[i];
        int diff = int(v) - int(previous);
        int magnitude = diff < 0 ? -diff : diff;
        if (magnitude >= 1 && magnitude <= largest) {
            w.put(0, 1);
            w.put(uint32_t(magnitude - 1), magnitudeBits);
            w.put(diff < 0 ? 1 : 0, 1);
        } else {
            w.put(1, 1);
            w.put((v - previous) & mask, bits);
        }
        int repeat = 1;
        while (i + repeat < count && repeat < 2048 && values[i + repeat] == v) ++repeat;
        if (repeat == 1) {
            w.put(1, 1);
        } else if (repeat <= 16) {
            w.put(0, 1);
            w.put(uint32_t(repeat - 1), 4);
        } else {
            w.put(0, 5);
            w.put(uint32_t(repeat - 1), 11);
        }
        previous = v;
        i += repeat;
    }
    out.resize(w.finish());
}

// The fixed-point forward DCT basis, in units of 2^-14.
struct ForwardBasis {
    int32_t k[8][8];
    ForwardBasis() {
        const double pi = std::acos(-1.0);
        for (int f = 0; f < 8; ++f)
            for (int n = 0; n < 8; ++n) {
                double c = f == 0 ? 1 / std::sqrt(2.0) : 1.0;
                double v = 0.5 * c * std::cos((2 * n + 1) * f * pi / 16) * 16384;
                k[f][n] = int32_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
            }
    }
};
const ForwardBasis& forwardBasis() {
    static const ForwardBasis basis;
    return basis;
}

// Twice the orthonormal DCT of centred 12-bit samples; the sums stay within
// 32 bits for samples of -2048..2047.
void forwardTransform(const int32_t s[64], int16_t out[64]) {
    const auto& K = forwardBasis().k;
    int32_t t[64];
    for (int y = 0; y < 8; ++y)
        for (int f = 0; f < 8; ++f) {
            int32_t sum = 2048;
            for (int n = 0; n < 8; ++n) sum += K[f][n] * s[y * 8 + n];
            t[y * 8 + f] = sum >> 12;
        }
    for (int f = 0; f < 8; ++f)
        for (int x = 0; x < 8; ++x) {
            int32_t sum = 16384;
            for (int m = 0; m < 8; ++m) sum += K[f][m] * t[m * 8 + x];
            out[f * 8 + x] = int16_t(std::clamp(sum >> 15, -32768, 32767));
        }
}

struct PictureLayout {
    PictureGeometry geometry;
    std::vector<SliceSpan> row;
};

struct SliceRecord {
    int picture = 0;
    int row = 0;
    int macroblocks = 0;
    int firstColumn = 0;
    size_t coefficientOffset = 0;
};

}  // namespace

struct ProResEncoder::State : enc::RateSubject {
    const Settings* settings = nullptr;
    std::vector<PictureLayout> pictures;
    std::vector<SliceRecord> slices;
    int chromaPerMb = 2;
    const uint8_t* scan = nullptr;
    std::vector<QuantEntry> lumaTable, chromaTable;
    std::vector<int16_t> coefficients;
    std::vector<std::vector<uint8_t>> alpha;
    std::vector<uint8_t> frame;  // the frame being assembled, swapped into the caller's
    PlanarFrame packed;          // the packed front end's planes
    int fixedIndex = 0;

    bool hasAlpha() const { return settings->alphaBits != 0; }
    int headerSize() const { return hasAlpha() ? kSliceHeaderSizeAlpha : kSliceHeaderSize; }

    int sliceCount() const override { return int(slices.size()); }
    int fixedQuant() const override { return fixedIndex; }

    // Component sizes in bytes at an index.
    void componentBytes(int slice, int quant, uint64_t bytes[3]) const {
        const SliceRecord& s = slices[size_t(slice)];
        const int16_t* c = coefficients.data() + s.coefficientOffset;
        const int lumaBlocks = s.macroblocks * 4, chromaBlocks = s.macroblocks * chromaPerMb;
        for (int component = 0; component < 3; ++component) {
            BitCounter counter;
            int blocks = component == 0 ? lumaBlocks : chromaBlocks;
            const QuantEntry& q = (component == 0 ? lumaTable : chromaTable)[size_t(quant)];
            codeComponent(c, __builtin_ctz(unsigned(blocks)), q, counter);
            bytes[component] = (counter.bits + 7) / 8;
            c += blocks * 64;
        }
    }

    uint64_t estimateSlice(int slice, int quant) const override {
        uint64_t bytes[3];
        componentBytes(slice, quant, bytes);
        return uint64_t(headerSize()) + bytes[0] + bytes[1] + bytes[2] +
               (hasAlpha() ? alpha[size_t(slice)].size() : 0);
    }

    // Codes a slice into exactly `size` bytes; false when it does not come out so.
    bool codeSlice(int slice, int quant, uint8_t* dst, size_t size) const {
        const SliceRecord& s = slices[size_t(slice)];
        const int16_t* c = coefficients.data() + s.coefficientOffset;
        const int header = headerSize();
        if (size < size_t(header)) return false;
        size_t at = size_t(header);
        uint16_t componentSizes[3];
        for (int component = 0; component < 3; ++component) {
            int blocks = s.macroblocks * (component == 0 ? 4 : chromaPerMb);
            const QuantEntry& q = (component == 0 ? lumaTable : chromaTable)[size_t(quant)];
            BitWriter w(dst + at, std::min(size - at, size_t(enc::kMaxSliceBytes)));
            codeComponent(c, __builtin_ctz(unsigned(blocks)), q, w);
            size_t n = w.finish();
            if (w.overflow()) return false;
            componentSizes[component] = uint16_t(n);
            at += n;
            c += blocks * 64;
        }
        if (hasAlpha()) {
            const std::vector<uint8_t>& a = alpha[size_t(slice)];
            if (at + a.size() > size) return false;
            std::memcpy(dst + at, a.data(), a.size());
            at += a.size();
        }
        dst[0] = uint8_t(header * 8);
        dst[1] = uint8_t(quant);
        for (int component = 0; component < (hasAlpha() ? 3 : 2); ++component) {
            dst[2 + 2 * component] = uint8_t(componentSizes[component] >> 8);
            dst[3 + 2 * component] = uint8_t(componentSizes[component]);
        }
        return at == size;
    }

    // Transforms a slice's blocks and codes its alpha.
    void firstPass(int slice, const PlanarInput& in) {
        const SliceRecord& s = slices[size_t(slice)];
        const PictureLayout& pic = pictures[size_t(s.picture)];
        const PictureGeometry& g = pic.geometry;
        const int width = settings->width;
        const int chromaWidth = chromaPerMb == 4 ? width : (width + 1) / 2;
        const uint32_t maxSample = (uint32_t(1) << in.depth) - 1;
        auto planeLine = [&](int line) {
            line = std::min(line, g.height - 1);
            return size_t(line) * size_t(g.lineStep) + (g.bottomField ? 1 : 0);
        };
        int16_t* out = coefficients.data() + s.coefficientOffset;
        for (int component = 0; component < 3; ++component) {
            const bool chroma = component != 0;
            const uint16_t* plane = component == 0 ? in.y : component == 1 ? in.cb : in.cr;
            const int stride = component == 0 ? in.yStride : component == 1 ? in.cbStride : in.crStride;
            const int planeWidth = chroma ? chromaWidth : width;
            const int perMb = chroma ? chromaPerMb : 4;
            const int mbWidth = chroma && chromaPerMb == 2 ? 8 : 16;
            const int blocks = s.macroblocks * perMb;
            for (int b = 0; b < blocks; ++b) {
                int mb = b / perMb, inMb = b % perMb;
                int x0 = (s.firstColumn + mb) * mbWidth + (chroma ? chromaBlockX(inMb, chromaPerMb == 4 ? 3 : 2)
                                                                  : lumaBlockX(inMb));
                int y0 = 16 * s.row + (chroma ? chromaBlockY(inMb, chromaPerMb == 4 ? 3 : 2) : lumaBlockY(inMb));
                int32_t samples[64];
                for (int y = 0; y < 8; ++y) {
                    const uint16_t* line = plane + planeLine(y0 + y) * size_t(stride);
                    for (int x = 0; x < 8; ++x) {
                        uint32_t v = std::min<uint32_t>(line[std::min(x0 + x, planeWidth - 1)], maxSample);
                        v = in.depth <= 12 ? v << (12 - in.depth) : v >> (in.depth - 12);
                        samples[y * 8 + x] = int32_t(v) - 2048;
                    }
                }
                int16_t f[64];
                forwardTransform(samples, f);
                for (int k = 0; k < 64; ++k) out[k * blocks + b] = f[scan[k]];
            }
            out += blocks * 64;
        }
        if (!hasAlpha()) return;
        static thread_local std::vector<uint16_t> values;
        const int lines = std::min(16, g.height - 16 * s.row);
        const int columns = s.macroblocks * 16;
        values.resize(size_t(lines) * size_t(columns));
        const int bits = settings->alphaBits;
        for (int l = 0; l < lines; ++l) {
            const uint16_t* line = in.alpha + planeLine(16 * s.row + l) * size_t(in.alphaStride);
            for (int x = 0; x < columns; ++x) {
                uint32_t v = std::min<uint32_t>(line[std::min(s.firstColumn * 16 + x, width - 1)], maxSample);
                if (bits == 8)
                    v = (v * 255 + maxSample / 2) / maxSample;
                else if (in.depth < 16)
                    v = (v << (16 - in.depth)) | (v >> std::max(2 * in.depth - 16, 0));
                values[size_t(l * columns + x)] = uint16_t(v);
            }
        }
        codeAlpha(values.data(), lines * columns, bits, alpha[size_t(slice)]);
    }
};

ProResEncoder::ProResEncoder(const Settings& settings) : settings_(settings) {
    if (settings_.threads <= 0) settings_.threads = int(std::thread::hardware_concurrency());
    settings_.threads = std::max(settings_.threads, 1);
    pool_ = enc::makeSlicePool(settings_.threads);
    if (!validate()) return;
    try {
        buildState();
    } catch (const std::bad_alloc&) {
        state_.reset();  // every encode then fails with a clear message
    }
}

void ProResEncoder::buildState() {
    auto st = std::make_unique<State>();
    st->settings = &settings_;
    st->chromaPerMb = is4444(settings_.profile) ? 4 : 2;
    st->fixedIndex = settings_.quantizationIndex;
    st->scan = (settings_.interlaceMode != 0 ? interlacedScan() : progressiveScan()).data();
    const int pictureCount = settings_.interlaceMode == 0 ? 1 : 2;
    size_t offset = 0;
    for (int p = 0; p < pictureCount; ++p) {
        PictureLayout layout;
        layout.geometry = pictureGeometry(settings_.width, settings_.height, settings_.interlaceMode, p);
        layout.row = sliceRow(layout.geometry.macroblocksWide, settings_.log2SliceMbs);
        for (int row = 0; row < layout.geometry.macroblockRows; ++row) {
            for (const SliceSpan& span : layout.row) {
                st->slices.push_back({p, row, span.width, span.firstColumn, offset});
                offset += size_t(span.width) * size_t(4 + 2 * st->chromaPerMb) * 64;
            }
        }
        st->pictures.push_back(std::move(layout));
    }
    st->lumaTable = quantTable(lumaMatrixOf(settings_.profile), st->scan);
    st->chromaTable = quantTable(chromaMatrixOf(settings_.profile), st->scan);
    st->coefficients.resize(offset);
    st->alpha.resize(settings_.alphaBits ? st->slices.size() : 0);
    state_ = std::move(st);
}

ProResEncoder::~ProResEncoder() = default;

bool ProResEncoder::validate(std::string* error) const {
    auto fail = [&](const char* message) {
        if (error) *error = message;
        return false;
    };
    const Settings& s = settings_;
    if (!profileFourcc(s.profile)) return fail("profilo sconosciuto");
    if (s.width < 1 || s.width > 65535 || s.height < 1 || s.height > 65535) return fail("dimensioni fuori da 1..65535");
    if (s.alphaBits != 0 && s.alphaBits != 8 && s.alphaBits != 16) return fail("alpha a 0, 8 o 16 bit");
    if (s.alphaBits != 0 && !is4444(s.profile)) return fail("l'alpha c'è solo in 4444 e 4444 XQ");
    if (s.interlaceMode < 0 || s.interlaceMode > 2) return fail("interlaceMode 0, 1 o 2");
    if (s.interlaceMode != 0 && s.height < 2) return fail("interlacciato con meno di due righe");
    if (s.log2SliceMbs < 0 || s.log2SliceMbs > 3) return fail("slice da 1, 2, 4 o 8 macroblock");
    if (s.quantizationIndex < 0 || s.quantizationIndex > 224) return fail("quantization_index fuori da 1..224");
    return true;
}

bool ProResEncoder::encodeFrame(const PlanarInput& in, std::vector<uint8_t>& out, EncodeStats* stats,
                                std::string* error) {
    try {
        return encodeChecked(in, out, stats, error);
    } catch (const std::bad_alloc&) {
        if (error) *error = kOutOfMemory;
        return false;
    }
}

bool ProResEncoder::encodeChecked(const PlanarInput& in, std::vector<uint8_t>& out, EncodeStats* stats,
                                  std::string* error) {
    auto fail = [&](const char* message) {
        if (error) *error = message;
        return false;
    };
    if (!validate(error)) return false;
    if (!state_) return fail(kOutOfMemory);
    if (!in.y || !in.cb || !in.cr || (settings_.alphaBits && !in.alpha)) return fail("piani mancanti");
    if (in.depth < 8 || in.depth > 16) return fail("profondità dei campioni fuori da 8..16");
    State& st = *state_;
    const Settings& s = settings_;

    pool_->parallelFor(st.sliceCount(), [&](int n) { st.firstPass(n, in); });

    uint64_t headerBytes = 8 + kFrameHeaderSize;
    for (const PictureLayout& p : st.pictures)
        headerBytes += kPictureHeaderSize + 2 * p.row.size() * size_t(p.geometry.macroblockRows);
    uint64_t alphaBytes = 0;
    for (const auto& a : st.alpha) alphaBytes += a.size();
    const uint64_t target = uint64_t(double(targetFrameBytes(s.profile, s.width, s.height)) * s.rateScale);
    const uint64_t budget = (target > headerBytes ? target - headerBytes : 0) + alphaBytes;

    enc::RateResult rate;
    enc::chooseQuant(st, budget, previousMaxQuant_, *pool_, rate);
    const std::vector<uint64_t>& sizes = rate.sliceBytes;
    for (uint64_t size : sizes)
        if (size > enc::kMaxSliceBytes) return fail("una slice non sta in 65535 byte nemmeno al quantization_index 224");

    // Lay the frame out, then code every slice into its place.
    std::vector<uint8_t>& frame = st.frame;
    frame.assign(headerBytes + rate.totalBytes, 0);
    uint8_t* h = frame.data();
    std::memcpy(h + 4, "icpf", 4);
    h[8] = 0;
    h[9] = kFrameHeaderSize;
    h[11] = is4444(s.profile) || s.alphaBits ? 1 : 0;
    std::memcpy(h + 12, s.encoderIdentifier.data(), 4);
    h[16] = uint8_t(s.width >> 8);
    h[17] = uint8_t(s.width);
    h[18] = uint8_t(s.height >> 8);
    h[19] = uint8_t(s.height);
    h[20] = uint8_t((st.chromaPerMb == 4 ? 3 : 2) << 6 | s.interlaceMode << 2);
    h[22] = uint8_t(s.colorPrimaries);
    h[23] = uint8_t(s.transferCharacteristic);
    h[24] = uint8_t(s.matrixCoefficients);
    h[25] = uint8_t(s.alphaBits == 16 ? 2 : s.alphaBits == 8 ? 1 : 0);
    h[27] = 3;
    std::memcpy(h + 28, lumaMatrixOf(s.profile).data(), 64);
    std::memcpy(h + 92, chromaMatrixOf(s.profile).data(), 64);
    std::vector<size_t> sliceAt(st.slices.size());
    size_t at = 8 + kFrameHeaderSize;
    size_t first = 0;
    for (const PictureLayout& p : st.pictures) {
        size_t count = p.row.size() * size_t(p.geometry.macroblockRows);
        size_t pictureStart = at;
        uint8_t* ph = frame.data() + at;
        ph[0] = kPictureHeaderSize << 3;
        ph[5] = uint8_t(count >> 8);
        ph[6] = uint8_t(count);
        ph[7] = uint8_t(s.log2SliceMbs << 4);
        at += kPictureHeaderSize;
        for (size_t n = first; n < first + count; ++n) {
            frame[at++] = uint8_t(sizes[n] >> 8);
            frame[at++] = uint8_t(sizes[n]);
        }
        for (size_t n = first; n < first + count; ++n) {
            sliceAt[n] = at;
            at += sizes[n];
        }
        uint32_t pictureSize = uint32_t(at - pictureStart);
        for (int i = 0; i < 4; ++i) ph[1 + i] = uint8_t(pictureSize >> (24 - 8 * i));
        first += count;
    }
    for (int i = 0; i < 4; ++i) h[i] = uint8_t(uint32_t(at) >> (24 - 8 * i));
    std::atomic<bool> failed{false};
    pool_->parallelFor(st.sliceCount(), [&](int n) {
        if (!st.codeSlice(n, rate.quant[size_t(n)], frame.data() + sliceAt[size_t(n)], sizes[size_t(n)]))
            failed.exchange(true);
    });
    if (failed.load()) return fail("una slice non sta in 65535 byte nemmeno al quantization_index 224");

    int minQ = enc::kMaxQuant, maxQ = 0;
    double sum = 0;
    for (uint8_t q : rate.quant) {
        minQ = std::min<int>(minQ, q);
        maxQ = std::max<int>(maxQ, q);
        sum += q;
    }
    previousMaxQuant_ = maxQ;
    out.swap(frame);
    if (stats) {
        stats->minQuant = minQ;
        stats->maxQuant = maxQ;
        stats->meanQuant = rate.quant.empty() ? 0 : sum / double(rate.quant.size());
        stats->frameBytes = out.size();
        stats->alphaBytes = alphaBytes;
        stats->targetBytes = target;
        stats->evaluations = rate.evaluations;
    }
    return true;
}

// Fills the scratch planes from packed pixels.
void ProResEncoder::convertInto(const void* pixels, int rowBytes, int format) {
    PlanarFrame& planes = state_->packed;
    const bool chroma444 = is4444(settings_.profile);
    planes.width = settings_.width;
    planes.height = settings_.height;
    planes.chromaFormat = chroma444 ? 3 : 2;
    planes.alphaChannelType = settings_.alphaBits ? 2 : 0;
    planes.bitDepth = chroma444 ? 12 : 10;
    planes.matrixCoefficients = settings_.matrixCoefficients;
    const size_t luma = size_t(planes.width) * size_t(planes.height);
    planes.y.resize(luma);
    planes.cb.resize(size_t(planes.chromaWidth()) * size_t(planes.height));
    planes.cr.resize(planes.cb.size());
    planes.alpha.resize(settings_.alphaBits ? luma : 0);
    convertPacked(pixels, rowBytes, format, settings_.matrixCoefficients, planes);
}

bool ProResEncoder::encodePacked(const void* pixels, int rowBytes, int format, std::vector<uint8_t>& out,
                                 EncodeStats* stats, std::string* error) {
    if (!validate(error)) return false;
    auto fail = [&](const char* message) {
        if (error) *error = message;
        return false;
    };
    if (!pixels) return fail("nessun pixel");
    if (!state_) return fail(kOutOfMemory);
    try {
        convertInto(pixels, rowBytes, format);
    } catch (const std::bad_alloc&) {
        return fail(kOutOfMemory);
    }
    const PlanarFrame& planes = state_->packed;
    PlanarInput in;
    in.y = planes.y.data();
    in.cb = planes.cb.data();
    in.cr = planes.cr.data();
    in.alpha = planes.alpha.empty() ? nullptr : planes.alpha.data();
    in.yStride = in.alphaStride = planes.width;
    in.cbStride = in.crStride = planes.chromaWidth();
    in.depth = planes.bitDepth;
    return encodeFrame(in, out, stats, error);
}

}  // namespace dravkit::prores
