#include "cq/image/icc_profile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "cq/media/file_publish.h"
#include "dravkit/ui/still_names.h"

namespace cq::image {
namespace {

enum class Curve { SRGB, BT709, PQ, HLG };

struct Primaries {
    double rx, ry, gx, gy, bx, by;
};
constexpr Primaries kBT709{0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
constexpr Primaries kP3{0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
constexpr Primaries kBT2020{0.708, 0.292, 0.170, 0.797, 0.131, 0.046};

struct Colour {
    const char* description;
    Primaries primaries;
    Curve curve;
    int entries;
    int cicpPrimaries, cicpTransfer;
};

Colour colourOf(int colour) {
    switch (colour) {
    case 1: return {"sRGB IEC61966-2.1", kBT709, Curve::SRGB, 1024, 1, 13};
    case 2: return {"Display P3", kP3, Curve::SRGB, 1024, 12, 13};
    case 3: return {"Rec. ITU-R BT.2020", kBT2020, Curve::BT709, 1024, 9, 1};
    case 4: return {"Rec. ITU-R BT.2100 PQ", kBT2020, Curve::PQ, 4096, 9, 16};
    case 5: return {"Rec. ITU-R BT.2100 HLG", kBT2020, Curve::HLG, 4096, 9, 18};
    default: return {"Rec. ITU-R BT.709", kBT709, Curve::BT709, 1024, 1, 1};
    }
}

// Encoded value (0..1) to linear light; PQ's 1.0 is 10,000 cd/m², HLG's the
// scene's peak.
double toLinear(Curve curve, double x) {
    switch (curve) {
    case Curve::SRGB: return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    case Curve::BT709: return x < 0.081 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 1 / 0.45);
    case Curve::PQ: {
        const double e = std::pow(x, 1 / 78.84375);
        return std::pow(std::max(e - 0.8359375, 0.0) / (18.8515625 - 18.6875 * e), 1 / 0.1593017578125);
    }
    case Curve::HLG: return x <= 0.5 ? x * x / 3 : (std::exp((x - 0.55991073) / 0.17883277) + 0.28466892) / 12;
    }
    return x;
}

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
}

Matrix inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cofactor of (j, i), the cyclic form keeps its sign.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            r[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    return r;
}

// Bradford adaptation from D65 to D50.
Matrix chromaticAdaptation() {
    const Matrix b{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Matrix scale{{{1.0582687808586553, 0, 0}, {0, 0.9807864586725552, 0}, {0, 0, 0.7513720430944661}}};
    return multiply(inverse(b), multiply(scale, b));
}

// RGB to XYZ for the primaries under D65.
Matrix rgbToXyz(const Primaries& p) {
    const double xy[3][2] = {{p.rx, p.ry}, {p.gx, p.gy}, {p.bx, p.by}};
    Matrix m{};
    for (int c = 0; c < 3; ++c) {
        m[0][c] = xy[c][0] / xy[c][1];
        m[1][c] = 1;
        m[2][c] = (1 - xy[c][0] - xy[c][1]) / xy[c][1];
    }
    const Matrix inv = inverse(m);
    const double white[3] = {0.95047, 1.0, 1.08883};
    for (int c = 0; c < 3; ++c) {
        const double s = inv[c][0] * white[0] + inv[c][1] * white[1] + inv[c][2] * white[2];
        for (int r = 0; r < 3; ++r) m[r][c] *= s;
    }
    return m;
}

struct Writer {
    std::vector<std::uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(std::uint8_t(v)); }
    void u16(unsigned v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void text(const char* s, std::size_t n) { bytes.insert(bytes.end(), s, s + n); }
    void tag(const char type[5]) {
        text(type, 4);
        u32(0);
    }
    // Nearest, halves away from zero.
    void fixed(double v) { u32(std::uint32_t(std::int32_t(std::llround(v * 65536)))); }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    void align() { zeros((4 - bytes.size() % 4) % 4); }
    void put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    }
};

// The ICC's own encoding of D50 (0.9642, 1.0, 0.8249): readers such as
// libpng refuse a profile whose connection-space white is anything else.
constexpr std::uint32_t kD50[3] = {0xF6D6, 0x10000, 0xD32D};

}  // namespace

const char* iccDescriptionOf(int colour) { return colourOf(colour).description; }

void cicpOf(int colour, int& primaries, int& transfer) {
    const Colour c = colourOf(colour);
    primaries = c.cicpPrimaries;
    transfer = c.cicpTransfer;
}

std::vector<std::uint8_t> buildIccProfile(int colour) {
    const Colour c = colourOf(colour);
    Writer w;
    w.zeros(128);
    w.put32(8, 0x02100000);
    std::memcpy(&w.bytes[12], "mntrRGB XYZ ", 12);
    const unsigned date[6] = {2026, 10, 27, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        w.bytes[24 + std::size_t(2 * i)] = std::uint8_t(date[i] >> 8);
        w.bytes[25 + std::size_t(2 * i)] = std::uint8_t(date[i]);
    }
    std::memcpy(&w.bytes[36], "acsp", 4);
    std::memcpy(&w.bytes[40], "MSFT", 4);
    for (int i = 0; i < 3; ++i) w.put32(68 + std::size_t(4 * i), kD50[i]);

    constexpr const char* kTags[10] = {"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "chad", "rTRC", "gTRC", "bTRC"};
    w.u32(10);
    const std::size_t table = w.bytes.size();
    w.zeros(10 * 12);
    std::size_t offsets[10] = {}, sizes[10] = {};
    auto begin = [&](int i) {
        w.align();
        offsets[i] = w.bytes.size();
    };
    auto end = [&](int i) { sizes[i] = w.bytes.size() - offsets[i]; };

    const std::size_t length = std::strlen(c.description);
    begin(0);
    w.tag("desc");
    w.u32(std::uint32_t(length + 1));
    w.text(c.description, length + 1);
    w.u32(0);  // Unicode language and count
    w.u32(0);
    w.u16(0);  // ScriptCode code and count
    w.u8(0);
    w.zeros(67);
    end(0);

    static const char kCopyright[] = "No copyright, use freely";
    begin(1);
    w.tag("text");
    w.text(kCopyright, sizeof kCopyright);
    end(1);

    begin(2);
    w.tag("XYZ ");
    for (std::uint32_t v : kD50) w.u32(v);
    end(2);

    const Matrix adapt = chromaticAdaptation();
    const Matrix colourants = multiply(adapt, rgbToXyz(c.primaries));
    for (int column = 0; column < 3; ++column) {
        begin(3 + column);
        w.tag("XYZ ");
        for (int row = 0; row < 3; ++row) w.fixed(colourants[row][column]);
        end(3 + column);
    }

    begin(6);
    w.tag("sf32");
    for (const auto& row : adapt)
        for (double v : row) w.fixed(v);
    end(6);

    begin(7);
    w.tag("curv");
    w.u32(std::uint32_t(c.entries));
    for (int i = 0; i < c.entries; ++i) {
        const double y = std::clamp(toLinear(c.curve, double(i) / (c.entries - 1)), 0.0, 1.0);
        w.u16(unsigned(std::llround(y * 65535)));
    }
    end(7);
    // The three curves share one table.
    for (int i = 8; i < 10; ++i) offsets[i] = offsets[7], sizes[i] = sizes[7];
    w.align();

    for (int i = 0; i < 10; ++i) {
        const std::size_t entry = table + std::size_t(12 * i);
        std::memcpy(&w.bytes[entry], kTags[i], 4);
        w.put32(entry + 4, std::uint32_t(offsets[i]));
        w.put32(entry + 8, std::uint32_t(sizes[i]));
    }
    w.put32(0, std::uint32_t(w.bytes.size()));
    return w.bytes;
}

std::uint32_t pngCrc(const std::uint8_t* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool insertCicpChunk(std::string& png, int primaries, int transfer) {
    static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (png.size() < 33 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(8, 8, std::string("\0\0\0\x0dIHDR", 8)))
        return false;
    std::uint8_t chunk[16] = {0, 0, 0, 4, 'c', 'I', 'C', 'P', std::uint8_t(primaries), std::uint8_t(transfer), 0, 1};
    const std::uint32_t crc = pngCrc(chunk + 4, 8);
    for (int i = 0; i < 4; ++i) chunk[12 + i] = std::uint8_t(crc >> (24 - 8 * i));
    png.insert(33, reinterpret_cast<const char*>(chunk), sizeof chunk);
    return true;
}

bool writePngColourTags(const std::string& path, int primaries, int transfer, std::string& error) {
    std::string png;
    {
        std::ifstream in(path, std::ios::binary);
        if (in) png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in || in.bad()) {
            error = "the PNG written cannot be read back for its colour tags";
            return false;
        }
    }
    if (!insertCicpChunk(png, primaries, transfer)) {
        error = "the PNG written is not as expected (no IHDR first)";
        return false;
    }
    const std::string temporary = cq::media::temporaryStem(path) + ".cqtmp";
    std::FILE* f = cq::media::createExclusive(temporary, "wb");
    bool written = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f) written = cq::media::closeDurably(f) && written;
    if (!written) {
        if (f) std::remove(temporary.c_str());
        error = "the PNG's colour tags could not be written";
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "the PNG's colour tags could not be written (" + std::generic_category().message(errno) + ")";
        std::remove(temporary.c_str());
        return false;
    }
    cq::media::syncFolderOf(path);
    return true;
}

std::string iccProfileName(std::string_view profile) { return dravkit::ui::iccDescription(profile); }

}  // namespace cq::image
