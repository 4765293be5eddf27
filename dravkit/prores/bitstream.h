#pragma once
// What the ProRes encoder and decoder share: profiles, the frame, picture and
// slice layouts, scan orders, the quantization scale and the entropy codes
// (SMPTE RDD 36). All multi-byte fields are big-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravkit::prores {

enum class Profile : int {
    Unknown = 0,
    Proxy = 1,
    Lt = 2,
    Standard = 3,
    Hq = 4,
    P4444 = 5,
    P4444Xq = 6,
};

// Exactly one of the six track codes ("apch" ...) gives its profile; anything
// else, other letter case included, is Unknown.
Profile profileFromFourcc(std::string_view code);
// Null, or an empty text, for Unknown and values outside the enum.
const char* profileFourcc(Profile profile);
const char* compressorName(Profile profile);

// Scan position to raster index, for progressive and interlaced frames.
const std::array<uint8_t, 64>& progressiveScan();
const std::array<uint8_t, 64>& interlacedScan();

// The scale of a quantization_index byte: 1 for 0, q up to 128, then steps of 4.
inline int quantScale(int q) { return q == 0 ? 1 : q <= 128 ? q : 4 * q - 384; }

inline uint16_t readBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t readBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr int kFrameHeaderMinSize = 20;   // frame_header_size without matrices
constexpr int kPictureHeaderMinSize = 8;  // picture_header_size
constexpr int kSliceHeaderSize = 6;       // slice_header_size without alpha
constexpr int kSliceHeaderSizeAlpha = 8;  // with coded_size_of_cr_data

// The frame header fields, read or to be written.
struct FrameHeader {
    uint32_t frameSize = 0;
    int headerSize = 0;  // frame_header_size
    int bitstreamVersion = 0;
    std::array<char, 4> encoderIdentifier{};
    int width = 0;
    int height = 0;
    int chromaFormat = 2;
    int interlaceMode = 0;
    int aspectRatio = 0;
    int frameRateCode = 0;
    int colorPrimaries = 0;
    int transferCharacteristic = 0;
    int matrixCoefficients = 0;
    int alphaChannelType = 0;
    bool lumaMatrixLoaded = false;
    bool chromaMatrixLoaded = false;
    std::array<uint8_t, 64> lumaMatrix{};    // raster order
    std::array<uint8_t, 64> chromaMatrix{};

    int pictureCount() const { return interlaceMode == 0 ? 1 : 2; }
    size_t firstPictureOffset() const { return 8 + size_t(headerSize); }
};

// Reads and checks the frame header; false with the refusal in message.
bool readFrameHeader(const uint8_t* data, size_t size, FrameHeader& header, std::string& message);

// One slice of a macroblock row.
struct SliceSpan {
    int firstColumn = 0;  // in macroblocks
    int width = 0;        // in macroblocks: 1, 2, 4 or 8
};

// The slices of every macroblock row: as many of the desired width as fit,
// then halving widths for the rest.
std::vector<SliceSpan> sliceRow(int macroblocksWide, int log2SliceSize);

// Geometry of picture p (0 or 1) of a frame.
struct PictureGeometry {
    int height = 0;  // lines of this picture
    int lineStep = 1;
    bool bottomField = false;
    int macroblocksWide = 0;
    int macroblockRows = 0;
};
PictureGeometry pictureGeometry(int width, int frameHeight, int interlaceMode, int picture);

// Blocks per macroblock of one chroma component.
inline int chromaBlocksPerMacroblock(int chromaFormat) { return chromaFormat == 3 ? 4 : 2; }

// The entropy code family of RDD 36: a Rice code of order `rice` for values
// whose leading-zero count is at most `switchBits`, an exponential-Golomb code
// of order `expOrder` (after switchBits + 1 zeros) above that.
struct Codebook {
    uint8_t rice;
    uint8_t expOrder;
    uint8_t switchBits;
};

// The first DC of a component: exponential-Golomb of order 5, in the form above.
constexpr Codebook kFirstDcCodebook{5, 6, 0};
// DC differences, by the previous difference's magnitude capped at 3.
constexpr std::array<Codebook, 4> kDcCodebooks{{{0, 1, 0}, {1, 2, 0}, {2, 3, 1}, {3, 4, 0}}};
// AC runs by the previous run capped at 15, levels by the previous magnitude capped at 9.
constexpr std::array<Codebook, 16> kRunCodebooks{{{0, 1, 2},
                                                  {0, 1, 2},
                                                  {0, 1, 1},
                                                  {0, 1, 1},
                                                  {0, 1, 0},
                                                  {1, 2, 1},
                                                  {1, 2, 1},
                                                  {1, 2, 1},
                                                  {1, 2, 1},
                                                  {1, 2, 0},
                                                  {1, 2, 0},
                                                  {1, 2, 0},
                                                  {1, 2, 0},
                                                  {1, 2, 0},
                                                  {1, 2, 0},
                                                  {2, 3, 0}}};
constexpr std::array<Codebook, 10> kLevelCodebooks{{{0, 1, 0},
                                                    {0, 2, 2},
                                                    {0, 1, 1},
                                                    {0, 1, 2},
                                                    {0, 1, 0},
                                                    {1, 2, 0},
                                                    {1, 2, 0},
                                                    {1, 2, 0},
                                                    {1, 2, 0},
                                                    {2, 3, 0}}};
constexpr int kFirstRunContext = 4;
constexpr int kFirstLevelContext = 2;
constexpr int kFirstDcContext = 3;

// Signed values as codes: 0, -1, 1, -2, 2 ... become 0, 1, 2, 3, 4 ...
inline uint32_t signedToCode(int32_t v) { return v < 0 ? uint32_t(-2 * int64_t(v) - 1) : uint32_t(2 * v); }
inline int64_t codeToSigned(uint64_t c) { return (c & 1) ? -int64_t((c + 1) >> 1) : int64_t(c >> 1); }

// The block (0..3) of a macroblock's luma at column x8 (0 or 8), line y8.
inline int lumaBlockX(int block) { return (block & 1) * 8; }
inline int lumaBlockY(int block) { return (block >> 1) * 8; }
// Chroma blocks: top then bottom in 4:2:2; TL, BL, TR, BR in 4:4:4.
inline int chromaBlockX(int block, int chromaFormat) { return chromaFormat == 3 ? (block >> 1) * 8 : 0; }
inline int chromaBlockY(int block, int chromaFormat) { return chromaFormat == 3 ? (block & 1) * 8 : block * 8; }

}  // namespace dravkit::prores
