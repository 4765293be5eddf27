#include "dravkit/prores/bitstream.h"

#include <cstring>

namespace dravkit::prores {

namespace {

struct ProfileRow {
    Profile profile;
    const char* fourcc;
    const char* name;
};

constexpr ProfileRow kProfiles[] = {
    {Profile::Proxy, "apco", "Apple ProRes 422 Proxy"},
    {Profile::Lt, "apcs", "Apple ProRes 422 LT"},
    {Profile::Standard, "apcn", "Apple ProRes 422"},
    {Profile::Hq, "apch", "Apple ProRes 422 HQ"},
    {Profile::P4444, "ap4h", "Apple ProRes 4444"},
    {Profile::P4444Xq, "ap4x", "Apple ProRes 4444 XQ"},
};

const ProfileRow* rowOf(Profile p) {
    for (const auto& row : kProfiles)
        if (row.profile == p) return &row;
    return nullptr;
}

// The standard gives the scans as raster index to scan position.
constexpr uint8_t kProgressiveRasterToScan[64] = {
    0,  1,  4,  5,  16, 17, 21, 22, 2,  3,  6,  7,  18, 20, 23, 28,  //
    8,  9,  12, 13, 19, 24, 27, 29, 10, 11, 14, 15, 25, 26, 30, 31,  //
    32, 33, 37, 38, 45, 46, 53, 54, 34, 36, 39, 44, 47, 52, 55, 60,  //
    35, 40, 43, 48, 51, 56, 59, 61, 41, 42, 49, 50, 57, 58, 62, 63,
};
constexpr uint8_t kInterlacedRasterToScan[64] = {
    0,  2,  8,  10, 32, 34, 35, 41, 1,  3,  9,  11, 33, 36, 40, 42,  //
    4,  6,  12, 14, 37, 39, 43, 49, 5,  7,  13, 15, 38, 44, 48, 50,  //
    16, 18, 19, 25, 45, 47, 51, 57, 17, 20, 24, 26, 46, 52, 56, 58,  //
    21, 23, 27, 30, 53, 55, 59, 62, 22, 28, 29, 31, 54, 60, 61, 63,
};

std::array<uint8_t, 64> invert(const uint8_t (&rasterToScan)[64]) {
    std::array<uint8_t, 64> scanToRaster{};
    for (int raster = 0; raster < 64; ++raster) scanToRaster[rasterToScan[raster]] = uint8_t(raster);
    return scanToRaster;
}

}  // namespace

Profile profileFromFourcc(std::string_view code) {
    if (code.size() != 4) return Profile::Unknown;
    for (const auto& row : kProfiles)
        if (code == row.fourcc) return row.profile;
    return Profile::Unknown;
}

const char* profileFourcc(Profile profile) {
    const ProfileRow* row = rowOf(profile);
    return row ? row->fourcc : nullptr;
}

const char* compressorName(Profile profile) {
    const ProfileRow* row = rowOf(profile);
    return row ? row->name : "";
}

const std::array<uint8_t, 64>& progressiveScan() {
    static const std::array<uint8_t, 64> table = invert(kProgressiveRasterToScan);
    return table;
}

const std::array<uint8_t, 64>& interlacedScan() {
    static const std::array<uint8_t, 64> table = invert(kInterlacedRasterToScan);
    return table;
}

bool readFrameHeader(const uint8_t* data, size_t size, FrameHeader& h, std::string& message) {
    if (size <= 27) {
        message = "frame troppo corto";
        return false;
    }
    if (std::memcmp(data + 4, "icpf", 4) != 0) {
        message = "frame_identifier diverso da 'icpf'";
        return false;
    }
    h.frameSize = readBe32(data);
    h.headerSize = readBe16(data + 8);
    if (h.headerSize < kFrameHeaderMinSize || size < size_t(h.headerSize) + 8) {
        message = "frame_header_size non valido";
        return false;
    }
    h.bitstreamVersion = data[11];
    if (h.bitstreamVersion > 1) {
        message = "bitstream_version " + std::to_string(h.bitstreamVersion) + " non supportata";
        return false;
    }
    std::memcpy(h.encoderIdentifier.data(), data + 12, 4);
    h.width = readBe16(data + 16);
    h.height = readBe16(data + 18);
    if (h.width == 0 || h.height == 0) {
        message = "dimensioni nulle";
        return false;
    }
    h.chromaFormat = data[20] >> 6;
    h.interlaceMode = (data[20] >> 2) & 3;
    h.aspectRatio = data[21] >> 4;
    h.frameRateCode = data[21] & 15;
    h.colorPrimaries = data[22];
    h.transferCharacteristic = data[23];
    h.matrixCoefficients = data[24];
    h.alphaChannelType = data[25] & 15;
    h.lumaMatrixLoaded = (data[27] & 2) != 0;
    h.chromaMatrixLoaded = (data[27] & 1) != 0;
    if (h.chromaFormat < 2) {
        message = "chroma_format riservato";
        return false;
    }
    if (h.interlaceMode == 3) {
        message = "interlace_mode riservato";
        return false;
    }
    if (h.alphaChannelType > 2) {
        message = "alpha_channel_type riservato";
        return false;
    }
    int matrices = int(h.lumaMatrixLoaded) + int(h.chromaMatrixLoaded);
    if (h.headerSize < kFrameHeaderMinSize + 64 * matrices) {
        message = "frame header più corto delle matrici";
        return false;
    }
    const uint8_t* m = data + 28;
    h.lumaMatrix.fill(4);
    if (h.lumaMatrixLoaded) {
        std::memcpy(h.lumaMatrix.data(), m, 64);
        m += 64;
    }
    h.chromaMatrix = h.lumaMatrix;
    if (h.chromaMatrixLoaded) std::memcpy(h.chromaMatrix.data(), m, 64);
    return true;
}

std::vector<SliceSpan> sliceRow(int macroblocksWide, int log2SliceSize) {
    std::vector<SliceSpan> row;
    int column = 0;
    for (int width = 1 << log2SliceSize; width > 0; width >>= 1) {
        while (macroblocksWide - column >= width) {
            row.push_back({column, width});
            column += width;
        }
    }
    return row;
}

PictureGeometry pictureGeometry(int width, int frameHeight, int interlaceMode, int picture) {
    PictureGeometry g;
    if (interlaceMode == 0) {
        g.height = frameHeight;
    } else {
        g.bottomField = (interlaceMode == 1) == (picture == 1);
        g.height = g.bottomField ? frameHeight / 2 : (frameHeight + 1) / 2;
        g.lineStep = 2;
    }
    g.macroblocksWide = (width + 15) / 16;
    g.macroblockRows = (g.height + 15) / 16;
    return g;
}

}  // namespace dravkit::prores
