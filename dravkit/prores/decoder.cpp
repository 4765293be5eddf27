#include "dravkit/prores/decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "dravkit/prores/codes.h"
#include "dravkit/prores/idct.h"
#include "dravkit/prores/slice_pool.h"

namespace dravkit::prores {

namespace {

constexpr int kMaxSliceMacroblocks = 8;
constexpr int kMaxBlocks = kMaxSliceMacroblocks * 4;
constexpr int kSliceBufferWidth = kMaxSliceMacroblocks * 16;
// Bytes read beyond a component's end by the bit reader.
constexpr size_t kPadding = 16;
// Damaged data may code absurd levels; valid ones stay far below this.
constexpr int64_t kCoefficientLimit = int64_t(1) << 26;

int64_t saturate(int64_t v, int64_t limit) { return v > limit ? limit : v < -limit ? -limit : v; }

int resolveThreads(int threads) {
    if (threads <= 0) threads = int(std::thread::hardware_concurrency());
    return std::max(threads, 1);
}

struct SliceInfo {
    size_t offset = 0;     // of the slice in the frame
    int headerSize = 0;
    int quantIndex = 0;
    int sizes[4] = {};     // Y', Cb, Cr, alpha bytes
};

// One picture (the frame or one field), checked before any plane is sized.
struct Picture {
    PictureGeometry geometry;
    std::vector<SliceSpan> row;
    std::vector<SliceInfo> slices;
};

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

std::string sliceMessage(int n, const char* message) { return "slice " + std::to_string(n) + ": " + message; }

// Reads a picture header and its slice table from [offset, end) of the frame
// and checks every slice header, so that nothing is sized from a header the
// data cannot back.
bool readPicture(const uint8_t* data, size_t offset, size_t end, const FrameHeader& h, int index, Picture& pic,
                 std::string& message) {
    size_t left = end - offset;
    const uint8_t* p = data + offset;
    if (left <= 7) {
        message = "picture header troncato";
        return false;
    }
    size_t headerSize = p[0] >> 3;
    size_t pictureSize = readBe32(p + 1);
    if (headerSize < size_t(kPictureHeaderMinSize) || pictureSize < headerSize || pictureSize > left) {
        message = "picture_size non valido";
        return false;
    }
    int log2SliceSize = (p[7] >> 4) & 3;
    pic.geometry = pictureGeometry(h.width, h.height, h.interlaceMode, index);
    pic.row = sliceRow(pic.geometry.macroblocksWide, log2SliceSize);
    size_t count = size_t(pic.geometry.macroblockRows) * pic.row.size();
    if (headerSize + 2 * count > pictureSize) {
        message = "slice table oltre la picture";
        return false;
    }
    size_t sliceOffset = offset + headerSize + 2 * count;
    size_t pictureEnd = offset + pictureSize;
    pic.slices.assign(count, SliceInfo{});
    const bool alpha = h.alphaChannelType != 0;
    const int minHeader = alpha ? kSliceHeaderSizeAlpha : kSliceHeaderSize;
    const int chromaPerMb = chromaBlocksPerMacroblock(h.chromaFormat);
    for (size_t n = 0; n < count; ++n) {
        size_t size = readBe16(p + headerSize + 2 * n);
        if (sliceOffset + size > pictureEnd) {
            message = "slice oltre la picture";
            return false;
        }
        SliceInfo& s = pic.slices[n];
        s.offset = sliceOffset;
        const uint8_t* sp = data + sliceOffset;
        sliceOffset += size;
        if (size < size_t(kSliceHeaderSize) || (sp[0] >> 3) < minHeader || size_t(sp[0] >> 3) > size) {
            message = sliceMessage(int(n), "slice header non valido");
            return false;
        }
        s.headerSize = sp[0] >> 3;
        s.quantIndex = sp[1];
        s.sizes[0] = readBe16(sp + 2);
        s.sizes[1] = readBe16(sp + 4);
        int rest = int(size) - s.headerSize - s.sizes[0] - s.sizes[1];
        if (alpha) {
            s.sizes[2] = readBe16(sp + 6);
            s.sizes[3] = rest - s.sizes[2];
        } else {
            s.sizes[2] = rest;
        }
        if (s.sizes[2] < 0 || s.sizes[3] < 0) {
            message = sliceMessage(int(n), "dimensioni dei componenti oltre la slice");
            return false;
        }
        // Every block codes a DC of at least one bit, the first one of six:
        // a component too small for that cannot decode.
        int macroblocks = pic.row[n % pic.row.size()].width;
        static const char* const kComponentMessages[3] = {"dati Y' non validi", "dati Cb non validi",
                                                          "dati Cr non validi"};
        for (int c = 0; c < 3; ++c) {
            int blocks = macroblocks * (c == 0 ? 4 : chromaPerMb);
            if (int64_t(s.sizes[c]) * 8 < blocks + 5) {
                message = sliceMessage(int(n), kComponentMessages[c]);
                return false;
            }
        }
    }
    return true;
}

// What every slice job of a picture shares.
struct PictureContext {
    const FrameHeader* header;
    const Picture* picture;
    const uint8_t* data;  // the padded frame copy
    const uint8_t* scan;
    PlanarFrame* out;
    int bits;
    int low, high;  // clip range
};

// Per-thread working memory of a slice; the coefficients are kept all zero
// between uses so that only what a component sets needs clearing.
struct SliceScratch {
    alignas(64) int32_t coefficients[kMaxBlocks * 64] = {};
    uint8_t acRows[kMaxBlocks] = {};
    uint32_t acBound[kMaxBlocks] = {};  // the OR of the block's AC magnitudes
    alignas(64) uint16_t samples[16 * kSliceBufferWidth];
    uint16_t alpha[16 * kSliceBufferWidth];
};

SliceScratch& sliceScratch() {
    static thread_local SliceScratch scratch;
    return scratch;
}

// Decodes one component's coefficients into raster-order blocks.
bool decodeCoefficients(const uint8_t* data, size_t offset, int bytes, int log2Blocks,
                        const int32_t* factorByScan, const uint8_t* scan, SliceScratch& s) {
    const CodeTables& tables = codeTables();
    const int blocks = 1 << log2Blocks;
    BitReader r{data + offset, 0};
    const uint64_t end = uint64_t(bytes) * 8;
    int32_t* coef = s.coefficients;

    uint64_t code;
    if (!tables.firstDc->decode(r, code) || r.pos > end) return false;
    int64_t dc = saturate(codeToSigned(code), kCoefficientLimit);
    coef[0] = int32_t(saturate(dc * factorByScan[0], kCoefficientLimit));
    int context = kFirstDcContext;
    bool previousNegative = false;
    for (int b = 1; b < blocks; ++b) {
        if (!tables.dc[context]->decode(r, code) || r.pos > end) return false;
        int64_t diff = codeToSigned(std::min<uint64_t>(code, uint64_t(1) << 40));
        if (previousNegative) diff = -diff;
        dc = saturate(dc + diff, kCoefficientLimit);
        coef[b * 64] = int32_t(saturate(dc * factorByScan[0], kCoefficientLimit));
        previousNegative = diff < 0;
        context = int(std::min<uint64_t>((code + 1) >> 1, 3));
    }

    uint32_t position = uint32_t(blocks);
    const uint32_t limit = uint32_t(64) << log2Blocks;
    const uint32_t blockMask = uint32_t(blocks - 1);
    uint64_t run = kFirstRunContext, level = kFirstLevelContext;
    for (;;) {
        if (r.pos >= end) break;
        uint64_t left = end - r.pos;
        uint64_t bits = r.peek();
        if (left < 32 && (bits >> (64 - left)) == 0) break;
        // Most runs and levels have short codes: both and the sign from one read.
        const CodeTable* runTable = tables.run[std::min<uint64_t>(run, 15)];
        const CodeTable* levelTable = tables.level[std::min<uint64_t>(level, 9)];
        uint16_t runEntry = runTable->entries[bits >> 52];
        uint16_t levelEntry = runEntry ? levelTable->entries[(bits << (runEntry >> 12)) >> 52] : 0;
        bool negative;
        if (levelEntry) {
            int used = (runEntry >> 12) + (levelEntry >> 12);
            negative = (bits << used) >> 63;
            r.pos += uint64_t(used) + 1;
            run = runEntry & 0xfff;
            level = (levelEntry & 0xfff) + 1u;
            if (r.pos > end || run >= limit - position) return false;
        } else {
            if (!runTable->decode(r, run) || r.pos > end) return false;
            if (run >= limit - position) return false;
            if (!levelTable->decode(r, level) || r.pos >= end) return false;
            level = std::min<uint64_t>(level, uint64_t(1) << 40) + 1;
            negative = r.read(1) != 0;
        }
        position += uint32_t(run);
        uint32_t block = position & blockMask;
        uint32_t k = position >> log2Blocks;
        int raster = scan[k];
        int64_t v = saturate(int64_t(level) * factorByScan[k], kCoefficientLimit);
        coef[block * 64 + uint32_t(raster)] = int32_t(negative ? -v : v);
        s.acRows[block] |= uint8_t(1 << (raster >> 3));
        s.acBound[block] |= uint32_t(v);
        ++position;
    }
    return true;
}

// Clears what decodeCoefficients may have set, after a failure as well.
void clearCoefficients(SliceScratch& s, int blocks, bool all) {
    if (all) {
        std::memset(s.coefficients, 0, sizeof(int32_t) * 64 * size_t(blocks));
        std::memset(s.acRows, 0, size_t(blocks));
        std::memset(s.acBound, 0, sizeof(uint32_t) * size_t(blocks));
        return;
    }
    for (int b = 0; b < blocks; ++b) {
        int32_t* block = s.coefficients + b * 64;
        block[0] = 0;
        uint8_t rows = s.acRows[b];
        while (rows) {
            int y = __builtin_ctz(rows);
            std::memset(block + y * 8, 0, 8 * sizeof(int32_t));
            rows &= uint8_t(rows - 1);
        }
        s.acRows[b] = 0;
        s.acBound[b] = 0;
    }
}

// Copies `lines` x `columns` samples of a slice buffer into a plane.
void copyToPlane(const uint16_t* buffer, int bufferWidth, int lines, int columns, uint16_t* plane, int planeWidth,
                 int firstColumn, int firstLine, const PictureGeometry& g) {
    for (int l = 0; l < lines; ++l) {
        size_t line = size_t(firstLine + l) * size_t(g.lineStep) + (g.bottomField ? 1 : 0);
        std::memcpy(plane + line * size_t(planeWidth) + size_t(firstColumn), buffer + l * bufferWidth,
                    sizeof(uint16_t) * size_t(columns));
    }
}

bool decodeComponentInto(const PictureContext& c, const SliceInfo& info, size_t offset, int component, int macroblocks,
                         int row, int firstMacroblock, SliceScratch& s) {
    const FrameHeader& h = *c.header;
    const PictureGeometry& g = c.picture->geometry;
    const bool chroma = component != 0;
    const bool half = chroma && h.chromaFormat == 2;
    const int perMb = chroma ? chromaBlocksPerMacroblock(h.chromaFormat) : 4;
    const int blocks = macroblocks * perMb;
    const int log2Blocks = __builtin_ctz(unsigned(blocks));
    const uint8_t* matrix = chroma ? h.chromaMatrix.data() : h.lumaMatrix.data();
    const int scale = quantScale(info.quantIndex);
    int32_t factors[64];
    for (int k = 0; k < 64; ++k) factors[k] = scale * matrix[c.scan[k]];

    if (!decodeCoefficients(c.data, offset, info.sizes[component], log2Blocks, factors, c.scan, s)) {
        clearCoefficients(s, blocks, true);
        return false;
    }
    const int mbWidth = half ? 8 : 16;
    const int bufferWidth = macroblocks * mbWidth;
    const int planeWidth = chroma ? c.out->chromaWidth() : h.width;
    const int firstColumn = firstMacroblock * mbWidth;
    const int lines = std::min(16, g.height - 16 * row);
    const int columns = std::min(bufferWidth, planeWidth - firstColumn);
    uint16_t* plane = component == 0 ? c.out->y.data() : component == 1 ? c.out->cb.data() : c.out->cr.data();
    // A slice wholly inside the picture is reconstructed in place; one at
    // the right or bottom edge goes through the slice buffer.
    const bool inside = lines == 16 && columns == bufferWidth;
    uint16_t* base = s.samples;
    ptrdiff_t stride = bufferWidth;
    if (inside) {
        size_t line = size_t(16 * row) * size_t(g.lineStep) + (g.bottomField ? 1 : 0);
        base = plane + line * size_t(planeWidth) + size_t(firstColumn);
        stride = ptrdiff_t(planeWidth) * g.lineStep;
    }
    for (int b = 0; b < blocks; ++b) {
        int mb = b / perMb, inMb = b % perMb;
        int x = mb * mbWidth + (chroma ? chromaBlockX(inMb, h.chromaFormat) : lumaBlockX(inMb));
        int y = chroma ? chromaBlockY(inMb, h.chromaFormat) : lumaBlockY(inMb);
        uint16_t* dst = base + y * stride + x;
        const int32_t* block = s.coefficients + b * 64;
        if (s.acRows[b])
            inverseTransform(block, s.acRows[b], s.acBound[b], dst, stride, c.bits, c.low, c.high);
        else
            fillDc(block[0], dst, stride, c.bits, c.low, c.high);
    }
    clearCoefficients(s, blocks, false);
    if (!inside) copyToPlane(s.samples, bufferWidth, lines, columns, plane, planeWidth, firstColumn, 16 * row, g);
    return true;
}

// The alpha code: differences from the previous value with repeat counts.
bool decodeAlpha(const PictureContext& c, size_t offset, int bytes, int macroblocks, int row, int firstMacroblock,
                 SliceScratch& s) {
    const FrameHeader& h = *c.header;
    const PictureGeometry& g = c.picture->geometry;
    const int valueBits = h.alphaChannelType == 2 ? 16 : 8;
    const int magnitudeBits = valueBits == 16 ? 6 : 3;
    const uint32_t mask = (uint32_t(1) << valueBits) - 1;
    const int width = macroblocks * 16;
    const int lines = std::min(16, g.height - 16 * row);
    const int total = lines * width;
    BitReader r{c.data + offset, 0};
    const uint64_t end = uint64_t(bytes) * 8;
    uint32_t value = mask;
    int i = 0;
    while (i < total) {
        if (end - r.pos < 1) return false;
        uint32_t diff;
        if (r.read(1)) {
            if (r.pos + uint64_t(valueBits) > end) return false;
            diff = r.read(valueBits);
        } else {
            if (r.pos + uint64_t(magnitudeBits) + 1 > end) return false;
            uint32_t magnitude = r.read(magnitudeBits) + 1;
            diff = r.read(1) ? uint32_t(0) - magnitude : magnitude;
        }
        value = (value + diff) & mask;
        s.alpha[i++] = uint16_t(value);
        if (i == total) break;
        if (end - r.pos < 1) return false;
        if (r.read(1)) continue;
        if (r.pos + 4 > end) return false;
        uint32_t repeats = r.read(4);
        if (repeats == 0) {
            if (r.pos + 11 > end) return false;
            repeats = r.read(11);
        }
        int n = int(std::min<uint32_t>(repeats, uint32_t(total - i)));
        std::fill(s.alpha + i, s.alpha + i + n, uint16_t(value));
        i += n;
    }
    const int b = c.bits;
    for (int k = 0; k < total; ++k) {
        uint32_t a = s.alpha[k];
        s.alpha[k] = uint16_t(valueBits == 16 ? a >> (16 - b) : (a << (b - 8)) | (a >> (16 - b)));
    }
    const int firstColumn = firstMacroblock * 16;
    const int columns = std::min(width, h.width - firstColumn);
    copyToPlane(s.alpha, width, lines, columns, c.out->alpha.data(), h.width, firstColumn, 16 * row, g);
    return true;
}

const char* decodeSlice(const PictureContext& c, int n) {
    const Picture& pic = *c.picture;
    const SliceInfo& info = pic.slices[size_t(n)];
    const int perRow = int(pic.row.size());
    const int row = n / perRow;
    const SliceSpan& span = pic.row[size_t(n % perRow)];
    SliceScratch& s = sliceScratch();
    static const char* const kMessages[3] = {"dati Y' non validi", "dati Cb non validi", "dati Cr non validi"};
    size_t offset = info.offset + size_t(info.headerSize);
    for (int component = 0; component < 3; ++component) {
        if (!decodeComponentInto(c, info, offset, component, span.width, row, span.firstColumn, s))
            return kMessages[component];
        offset += size_t(info.sizes[component]);
    }
    if (c.header->alphaChannelType != 0 && !c.out->alpha.empty()) {
        if (!decodeAlpha(c, offset, info.sizes[3], span.width, row, span.firstColumn, s)) return "dati alpha non validi";
    }
    return nullptr;
}

// The padded copy of the frame the bit reader works on; only grows.
std::vector<uint8_t>& frameCopy() {
    static thread_local std::vector<uint8_t> copy;
    return copy;
}

// The null check and the frame header, as both entry points start.
bool readHeader(const uint8_t* data, size_t size, FrameHeader& h, std::string* error) {
    if (!data) return fail(error, "nessun dato");
    std::string message;
    if (!readFrameHeader(data, size, h, message)) return fail(error, std::move(message));
    return true;
}

void fillInfo(const FrameHeader& h, int bits, std::string_view code, FrameInfo& info) {
    info.bitDepth = bits;
    info.profile = profileFromFourcc(code);
    info.width = h.width;
    info.height = h.height;
    info.chromaFormat = h.chromaFormat;
    info.interlaceMode = h.interlaceMode;
    info.alphaChannelType = h.alphaChannelType;
    info.bitstreamVersion = h.bitstreamVersion;
    info.colorPrimaries = h.colorPrimaries;
    info.transferCharacteristic = h.transferCharacteristic;
    info.matrixCoefficients = h.matrixCoefficients;
    info.aspectRatio = h.aspectRatio;
    info.frameRateCode = h.frameRateCode;
    info.encoderIdentifier.assign(h.encoderIdentifier.data(), 4);
}

}  // namespace

ProResDecoder::ProResDecoder(const Options& options)
    : options_(options), workers_(std::make_unique<SliceWorkers>(resolveThreads(options.threads) - 1)) {}

ProResDecoder::~ProResDecoder() = default;

int ProResDecoder::threadCount() const { return workers_->workerCount() + 1; }

void ProResDecoder::parallelFor(int count, const std::function<void(int)>& job) const { workers_->run(count, job); }

bool ProResDecoder::probeFrame(const uint8_t* data, size_t size, FrameInfo& info, std::string* error,
                               std::string_view code) const {
    FrameHeader h;
    if (!readHeader(data, size, h, error)) return false;
    fillInfo(h, h.chromaFormat == 3 ? 12 : 10, code, info);
    return true;
}

bool ProResDecoder::decodeFrame(const uint8_t* data, size_t size, PlanarFrame& out, std::string* error,
                                std::string_view code) const {
    FrameHeader h;
    if (!readHeader(data, size, h, error)) return false;
    const int bits = options_.outputBits == 10 || options_.outputBits == 12 ? options_.outputBits
                     : h.chromaFormat == 3                                  ? 12
                                                                            : 10;

    std::vector<uint8_t>& copy = frameCopy();
    if (copy.size() < size + kPadding) copy.resize(size + kPadding);
    std::memcpy(copy.data(), data, size);
    std::memset(copy.data() + size, 0, kPadding);

    const size_t first = h.firstPictureOffset();
    const size_t end = h.frameSize >= first && h.frameSize <= size ? h.frameSize : size;
    Picture pictures[2];
    std::string message;
    size_t offset = first;
    for (int p = 0; p < h.pictureCount(); ++p) {
        if (offset >= end) return fail(error, "picture mancante");
        if (!readPicture(copy.data(), offset, end, h, p, pictures[p], message)) return fail(error, std::move(message));
        offset += readBe32(copy.data() + offset + 1);
    }

    fillInfo(h, bits, code, out);
    const size_t lumaSize = size_t(h.width) * size_t(h.height);
    out.y.resize(lumaSize);
    out.cb.resize(size_t(out.chromaWidth()) * size_t(h.height));
    out.cr.resize(out.cb.size());
    out.alpha.resize(h.alphaChannelType != 0 ? lumaSize : 0);

    PictureContext c{};
    c.header = &h;
    c.data = copy.data();
    c.scan = (h.interlaceMode != 0 ? interlacedScan() : progressiveScan()).data();
    c.out = &out;
    c.bits = bits;
    c.low = options_.fullRange ? 0 : 1 << (bits - 8);
    c.high = options_.fullRange ? (1 << bits) - 1 : (1 << bits) - (1 << (bits - 8)) - 1;
    for (int p = 0; p < h.pictureCount(); ++p) {
        c.picture = &pictures[p];
        std::atomic<bool> failed{false};
        std::mutex errorLock;
        std::string sliceError;
        workers_->run(int(pictures[p].slices.size()), [&](int n) {
            if (failed.load(std::memory_order_relaxed)) return;
            if (const char* m = decodeSlice(c, n)) {
                std::lock_guard<std::mutex> lock(errorLock);
                if (!failed.exchange(true)) sliceError = sliceMessage(n, m);
            }
        });
        if (failed.load()) return fail(error, std::move(sliceError));
    }
    return true;
}

}  // namespace dravkit::prores
