#include "cq/color/space.h"

#include "dravkit/ui/lut.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace cq::color {

namespace {

const Primaries kRec709{{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329}};
const Primaries kWideGamut{{0.8, 0.313, 0.1682, 0.9877, 0.079, -0.1155, 0.3127, 0.329}};
const Primaries kSGamut3Cine{{0.766, 0.275, 0.225, 0.800, 0.089, -0.087, 0.3127, 0.329}};
const Primaries kSGamut3{{0.73, 0.28, 0.14, 0.855, 0.10, -0.05, 0.3127, 0.329}};
const Primaries kRec2020{{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.329}};
const Primaries kP3D65{{0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.329}};
const Primaries kAwg3{{0.684, 0.313, 0.221, 0.848, 0.0861, -0.102, 0.3127, 0.329}};
const Primaries kAwg4{{0.7347, 0.2653, 0.1424, 0.8576, 0.0991, -0.0308, 0.3127, 0.329}};
const Primaries kCinemaGamut{{0.74, 0.27, 0.17, 1.14, 0.08, -0.1, 0.3127, 0.329}};
const Primaries kVGamut{{0.730, 0.280, 0.165, 0.840, 0.100, -0.030, 0.3127, 0.329}};
const Primaries kDGamut{{0.71, 0.31, 0.21, 0.88, 0.09, -0.08, 0.3127, 0.329}};
const Primaries kRedWideGamut{{0.780308, 0.304253, 0.121595, 1.493994, 0.095612, -0.084589, 0.3127, 0.329}};
const Primaries kBmdWg5{{0.7177215, 0.3171181, 0.228041, 0.861569, 0.1005841, -0.0820452, 0.3127, 0.329}};
const Primaries kAppleWg{{0.725, 0.301, 0.221, 0.814, 0.068, -0.076, 0.3127, 0.329}};
const Primaries kP3Dci{{0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351}};
const Primaries kP3D60{{0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.32168, 0.33767}};
const Primaries kAp0{{0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.077, 0.32168, 0.33767}};
const Primaries kAp1{{0.713, 0.293, 0.165, 0.830, 0.128, 0.044, 0.32168, 0.33767}};

const SpaceInfo kSpaces[kSpaceCount] = {
    {0, "rec709", "Rec.709 (gamma 2.4)", &kRec709, Gamma24, ""},
    {1, "srgb", "sRGB", &kRec709, SRGB, ""},
    {2, "dwg", "Wide Gamut / Wide Gamut Log", &kWideGamut, DaVinciIntermediate, ""},
    {3, "slog3-sgamut3cine", "S-Log3 / S-Gamut3.Cine", &kSGamut3Cine, SLog3, "Sony"},
    {4, "slog3-sgamut3", "S-Log3 / S-Gamut3", &kSGamut3, SLog3, "Sony"},
    {5, "hlg", "HLG (Rec.2100)", &kRec2020, HLG, ""},
    {6, "pq", "PQ (Rec.2100)", &kRec2020, PQ, ""},
    {7, "linear", "Linear (Rec.709 primaries)", &kRec709, Linear, ""},
    {8, "p3d65", "P3-D65 (gamma 2.4)", &kP3D65, Gamma24, ""},
    {9, "rec2020", "Rec.2020 (gamma 2.4)", &kRec2020, Gamma24, ""},
    {10, "logc3-awg3", "ARRI LogC3 / ARRI Wide Gamut 3", &kAwg3, LogC3, "ARRI"},
    {11, "logc4-awg4", "ARRI LogC4 / ARRI Wide Gamut 4", &kAwg4, LogC4, "ARRI"},
    {12, "clog2-cinemagamut", "Canon Log 2 / Cinema Gamut", &kCinemaGamut, CanonLog2, "Canon"},
    {13, "clog3-cinemagamut", "Canon Log 3 / Cinema Gamut", &kCinemaGamut, CanonLog3, "Canon"},
    {14, "vlog-vgamut", "Panasonic V-Log / V-Gamut", &kVGamut, VLog, "Panasonic"},
    {15, "flog-fgamut", "Fujifilm F-Log / F-Gamut", &kRec2020, FLog, "Fujifilm"},
    {16, "flog2-fgamut", "Fujifilm F-Log2 / F-Gamut", &kRec2020, FLog2, "Fujifilm"},
    {17, "nlog-rec2020", "Nikon N-Log / Rec.2020", &kRec2020, NLog, "Nikon"},
    {18, "dlog-dgamut", "DJI D-Log / D-Gamut", &kDGamut, DLog, "DJI"},
    {19, "log3g10-rwg", "RED Log3G10 / REDWideGamutRGB", &kRedWideGamut, Log3G10, "RED"},
    {20, "applelog-rec2020", "Apple Log / Rec.2020", &kRec2020, AppleLog, "Apple"},
    {21, "bmdfilm5-bmdwg5", "Blackmagic Film Gen 5 / Wide Gamut Gen 5", &kBmdWg5, BmdFilm5, "Blackmagic"},
    {22, "llog-rec2020", "Leica L-Log / Rec.2020", &kRec2020, LLog, "Leica"},
    {23, "ilog-rec2020", "Insta360 I-Log / Rec.2020", &kRec2020, ILog, "Insta360"},
    {24, "applelog2-applewg", "Apple Log 2 / Apple Wide Gamut", &kAppleWg, AppleLog, "Apple"},
    {25, "p3d65-g26", "P3-D65 (gamma 2.6)", &kP3D65, Gamma26, ""},
    {26, "p3dci", "P3-DCI (gamma 2.6)", &kP3Dci, Gamma26, ""},
    {27, "p3d60-g26", "P3-D60 (gamma 2.6)", &kP3D60, Gamma26, ""},
    {28, "hlg-p3d65", "HLG (P3-D65 primaries)", &kP3D65, HLG, ""},
    {29, "pq-p3d65", "PQ (P3-D65 primaries)", &kP3D65, PQ, ""},
    {30, "linear-rec2020", "Linear (Rec.2020 primaries)", &kRec2020, Linear, ""},
    {31, "linear-cinemagamut", "Linear (Cinema Gamut)", &kCinemaGamut, Linear, ""},
    {32, "aces2065-1", "ACES2065-1 (AP0, linear)", &kAp0, Linear, ""},
    {33, "acescg", "ACEScg (AP1, linear)", &kAp1, Linear, ""},
    {34, "acescct", "ACEScct (AP1)", &kAp1, ACEScct, ""},
    {35, "cineon-cinemagamut", "Cineon / Cinema Gamut", &kCinemaGamut, Cineon, ""},
    {36, "flog-rec709", "Fujifilm F-Log / Rec.709", &kRec709, FLog, "Fujifilm"},
    {37, "flog2-rec709", "Fujifilm F-Log2 / Rec.709", &kRec709, FLog2, "Fujifilm"},
    {38, "clog-cinemagamut", "Canon Log / Cinema Gamut", &kCinemaGamut, CanonLog, "Canon"},
    {39, "slog2-sgamut", "S-Log2 / S-Gamut", &kSGamut3, SLog2, "Sony"},
};

constexpr double kPqScale = 49.26108374384236;  // 10000 / 203
constexpr double kHlgScale = 3.774118127505075;

// Constants worked out once.
const double kT7 = std::pow(0.0625, 1.0405827263267429);
const double kA4 = (std::pow(2.0, 18) - 16) / 117.45;
constexpr double kB4 = 0.9071358748778103;
constexpr double kC4 = 0.09286412512218964;
const double kS4 = std::pow(2.0, 5.566810344827586) * 7 * std::log(2.0) / (kA4 * kB4);
const double kT4 = (std::pow(2.0, 4.566810344827586) - 64) / kA4;
const double kCineonK = std::pow(10.0, -1.9666666666666666);

struct FLogConstants {
  double a, b, c, d, e, f, cut1, cut2;
};
constexpr FLogConstants kFLog{0.555556, 0.009468, 0.344676, 0.790453, 8.735631, 0.092864, 0.00089, 0.100537775223865};
constexpr FLogConstants kFLog2{5.555556, 0.064829, 0.245281, 0.384316, 8.799461, 0.092864, 0.000889,
                               0.100686685370811};

}  // namespace

const SpaceInfo& spaceInfo(Space space) {
  return space >= 0 && space < kSpaceCount ? kSpaces[space] : kSpaces[0];
}
const char* spaceKey(Space space) { return spaceInfo(space).key; }
const char* spaceName(Space space) { return spaceInfo(space).name; }
const char* spaceMaker(Space space) { return spaceInfo(space).maker; }
Curve curveOf(Space space) { return spaceInfo(space).curve; }

bool findSpace(const std::string& key, Space& out) {
  for (const SpaceInfo& s : kSpaces)
    if (key == s.key) {
      out = s.id;
      return true;
    }
  return false;
}

double decode(int32_t kind, double v, double codeScale, double codeOffset) {
  const double e = std::max(v, 0.0);
  switch (kind) {
    case Gamma24: return std::pow(e, 2.4);
    case SRGB: return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    case DaVinciIntermediate: return v <= 0.02740668 ? v / 10.44426855 : std::exp2(v / 0.07329248 - 7) - 0.0075;
    case SLog3: {
      double c = v * codeScale + codeOffset;
      return c >= 171.2102946929 ? std::pow(10.0, (c - 420) / 261.5) * 0.19 - 0.01
                                 : (c - 95) * 0.01125 / 76.2102946929;
    }
    case HLG: return e <= 0.5 ? e * e / 3 : (std::exp((e - 0.55991073) / 0.17883277) + 0.28466892) / 12;
    case PQ: {
      double p = std::pow(e, 1 / 78.84375);
      return std::pow(std::max(p - 0.8359375, 0.0) / (18.8515625 - 18.6875 * p), 1 / 0.1593017578125);
    }
    case Linear: return v;
    case Display1961: return v < kT7 ? e * 0.0625 : std::pow(v, 1.961);
    case LogC3:
      return v > 0.149657834105 ? (std::pow(10.0, (v - 0.385537) / 0.24719) - 0.052272) / 5.555556
                                : (v - 0.092809) / 5.367655;
    case LogC4: return v >= 0 ? (std::exp2(14 * (v - kC4) / kB4 + 6) - 64) / kA4 : v * kS4 + kT4;
    case CanonLog2:
      return v < 0.092864125 ? -(std::pow(10.0, (0.092864125 - v) / 0.24136077) - 1) / 87.09937546 * 0.9
                             : (std::pow(10.0, (v - 0.092864125) / 0.24136077) - 1) / 87.09937546 * 0.9;
    case CanonLog3:
      if (v < 0.097465473) return -(std::pow(10.0, (0.12783901 - v) / 0.36726845) - 1) / 14.98325 * 0.9;
      if (v <= 0.15277891) return (v - 0.12512219) / 1.9754798 * 0.9;
      return (std::pow(10.0, (v - 0.12240537) / 0.36726845) - 1) / 14.98325 * 0.9;
    case VLog: return v < 0.181 ? (v - 0.125) / 5.6 : std::pow(10.0, (v - 0.598206) / 0.241514) - 0.00873;
    case FLog:
    case FLog2: {
      const FLogConstants& k = kind == FLog ? kFLog : kFLog2;
      return v >= k.cut2 ? std::pow(10.0, (v - k.d) / k.c) / k.a - k.b / k.a : (v - k.f) / k.e;
    }
    case NLog: {
      double n = 1023 * v;
      return n < 452 ? std::pow(n / 650, 3) - 0.0075 : std::exp((n - 619) / 150);
    }
    case DLog: return v <= 0.14 ? (v - 0.0929) / 6.025 : (std::pow(10.0, 3.89616 * v - 2.27752) - 0.0108) / 0.9892;
    case Log3G10: return v < 0 ? v / 15.1927 - 0.01 : (std::pow(10.0, v / 0.224282) - 1) / 155.975327 - 0.01;
    case AppleLog:
      if (v >= 0.20855531595464202) return std::exp2((v - 0.69336945) / 0.08550479) - 0.00964052;
      if (v >= 0) return std::sqrt(v / 47.28711236) - 0.05641088;
      return -0.05641088;
    case BmdFilm5:
      return v < 0.13388378308667 ? (v - 0.09246575342465753) / 8.283605932402494
                                  : std::exp((v - 0.5300133392291939) / 0.08692876065491224) - 0.005494072432257808;
    case LLog: return v <= 0.138 ? (v - 0.09) * 0.125 : (std::pow(10.0, (v - 0.6) / 0.27) - 0.0115) / 1.3;
    case ILog: return v < 0.154402 ? (v - 0.09055934) / 5.77837328 : std::pow(10.0, (v - 0.623992) / 0.280055) - 0.01;
    case Gamma26: return std::pow(e, 2.6);
    case ACEScct:
      return v <= 0.155251141552511 ? (v - 0.0729055341958355) / 10.5402377416545 : std::exp2(17.52 * v - 9.72);
    case Cineon: {
      double n = 1023 * v;
      return (std::pow(10.0, (n - 685) * 0.0033333333333333335) - kCineonK) / (1 - kCineonK) * 0.9;
    }
    case CanonLog:
      return v < 0.12512248 ? -(std::pow(10.0, (0.12512248 - v) / 0.45310179) - 1) / 10.1596 * 0.9
                            : (std::pow(10.0, (v - 0.12512248) / 0.45310179) - 1) / 10.1596 * 0.9;
    case SLog2: {
      double n = (1023 * v - 64) / 876;
      return n >= 0.030001222851889303
                 ? (std::pow(10.0, (n - 0.646596) / 0.432699) - 0.037584) * 1.2716129032258063
                 : (n - 0.030001222851889303) / 5 * 1.2716129032258063;
    }
    default: return v;
  }
}

double encode(int32_t kind, double L) {
  const double b = std::max(L, 0.0);
  switch (kind) {
    case Gamma24: return std::pow(b, 1 / 2.4);
    case SRGB: return L <= 0.0031308 ? 12.92 * L : 1.055 * std::pow(L, 1 / 2.4) - 0.055;
    case DaVinciIntermediate: return L <= 0.00262409 ? 10.44426855 * L : (std::log2(L + 0.0075) + 7) * 0.07329248;
    case SLog3:
      return L >= 0.01125 ? (420 + 261.5 * std::log10((L + 0.01) / 0.19)) / 1023
                          : (95 + L * 76.2102946929 / 0.01125) / 1023;
    case HLG: return b <= 1.0 / 12 ? std::sqrt(3 * b) : 0.17883277 * std::log(12 * b - 0.28466892) + 0.55991073;
    case PQ: {
      double p = std::pow(b, 0.1593017578125);
      return std::pow((18.8515625 * p + 0.8359375) / (18.6875 * p + 1), 78.84375);
    }
    case Linear: return L;
    case Display1961: return L < kT7 * 0.0625 ? 16 * b : std::pow(L, 0.5099439061703213);
    case LogC3:
      return L > 0.010591 ? 0.24719 * std::log10(5.555556 * L + 0.052272) + 0.385537 : 5.367655 * L + 0.092809;
    case LogC4: return L >= kT4 ? (std::log2(kA4 * L + 64) - 6) / 14 * kB4 + kC4 : (L - kT4) / kS4;
    case CanonLog2: {
      double x = L / 0.9;
      return x < 0 ? 0.092864125 - 0.24136077 * std::log10(1 - 87.09937546 * x)
                   : 0.24136077 * std::log10(87.09937546 * x + 1) + 0.092864125;
    }
    case CanonLog3: {
      double x = L / 0.9;
      if (x < -0.013999999898758771) return 0.12783901 - 0.36726845 * std::log10(1 - 14.98325 * x);
      if (x <= 0.014000001417377185) return 1.9754798 * x + 0.12512219;
      return 0.36726845 * std::log10(14.98325 * x + 1) + 0.12240537;
    }
    case VLog: return L < 0.01 ? 5.6 * L + 0.125 : 0.241514 * std::log10(L + 0.00873) + 0.598206;
    case FLog:
    case FLog2: {
      const FLogConstants& k = kind == FLog ? kFLog : kFLog2;
      return L >= k.cut1 ? k.c * std::log10(k.a * L + k.b) + k.d : k.e * L + k.f;
    }
    case NLog: return L < 0.328 ? 650 * std::cbrt(L + 0.0075) / 1023 : (150 * std::log(L) + 619) / 1023;
    case DLog: return L <= 0.0078 ? 6.025 * L + 0.0929 : 0.256663 * std::log10(0.9892 * L + 0.0108) + 0.584555;
    case Log3G10: {
      double c = L + 0.01;
      return c < 0 ? 15.1927 * c : 0.224282 * std::log10(155.975327 * c + 1);
    }
    case AppleLog:
      if (L >= 0.01) return 0.08550479 * std::log2(L + 0.00964052) + 0.69336945;
      if (L >= -0.05641088) return 47.28711236 * (L + 0.05641088) * (L + 0.05641088);
      return 0;
    case BmdFilm5:
      return L < 0.005 ? 8.283605932402494 * L + 0.09246575342465753
                       : 0.08692876065491224 * std::log(L + 0.005494072432257808) + 0.5300133392291939;
    case LLog: return L <= 0.006 ? 8 * L + 0.09 : 0.27 * std::log10(1.3 * L + 0.0115) + 0.6;
    case ILog: return L <= 0.01104854 ? 5.77837328 * L + 0.09055934 : 0.280055 * std::log10(L + 0.01) + 0.623992;
    case Gamma26: return std::pow(b, 1 / 2.6);
    case ACEScct:
      return L <= 1.0 / 128 ? 10.5402377416545 * L + 0.0729055341958355 : (std::log2(L) + 9.72) / 17.52;
    case Cineon: {
      double w = (1 - kCineonK) * L / 0.9 + kCineonK;
      return (std::log10(std::max(w, 1e-10)) / 0.0033333333333333335 + 685) / 1023;
    }
    case CanonLog: {
      double x = L / 0.9;
      return x < 0 ? 0.12512248 - 0.45310179 * std::log10(1 - 10.1596 * x)
                   : 0.45310179 * std::log10(10.1596 * x + 1) + 0.12512248;
    }
    case SLog2: {
      double x = L / 1.2716129032258063;
      return x >= 0 ? ((0.432699 * std::log10(x + 0.037584) + 0.646596) * 876 + 64) / 1023
                    : ((5 * x + 0.030001222851889303) * 876 + 64) / 1023;
    }
    default: return L;
  }
}

std::pair<double, double> codeScale(const PictureColour& colour) {
  if (curveOf(colour.input) == SLog3 && !colour.lut) return {1023, 0};
  return {1, 0};
}

double hdrScale(Space space) {
  switch (curveOf(space)) {
    case PQ: return kPqScale;
    case HLG: return kHlgScale;
    default: return 1;
  }
}

double toLinear(const PictureColour& colour, double code) {
  auto [scale, offset] = codeScale(colour);
  return decode(curveOf(colour.input), code, scale, offset) * hdrScale(colour.input);
}

double fromLinear(Space space, double linear) { return encode(curveOf(space), linear / hdrScale(space)); }

double middleGreyCode(Space space) { return encode(curveOf(space), 0.18 / hdrScale(space)); }

double linearCeiling(Space space) {
  switch (curveOf(space)) {
    case Gamma24:
    case SRGB:
    case Gamma26: return 1;
    case DaVinciIntermediate: return 100;
    default: return 1000000;
  }
}

int32_t displayCurve(Space space) { return space == 1 ? SRGB : Display1961; }

Mat3 identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

Mat3 multiply(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  return r;
}

Mat3 inverse(const Mat3& m) {
  const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (det == 0) return Mat3{};
  const double d = 1 / det;
  return {c00 * d,
          (m[2] * m[7] - m[1] * m[8]) * d,
          (m[1] * m[5] - m[2] * m[4]) * d,
          c01 * d,
          (m[0] * m[8] - m[2] * m[6]) * d,
          (m[2] * m[3] - m[0] * m[5]) * d,
          c02 * d,
          (m[1] * m[6] - m[0] * m[7]) * d,
          (m[0] * m[4] - m[1] * m[3]) * d};
}

namespace {

std::array<double, 3> whiteXyz(double x, double y) { return {x / y, 1, (1 - x - y) / y}; }

std::array<double, 3> mulVec(const Mat3& m, const std::array<double, 3>& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Mat3 bradford(double xs, double ys, double xd, double yd) {
  const Mat3 b{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
  auto s = mulVec(b, whiteXyz(xs, ys));
  auto d = mulVec(b, whiteXyz(xd, yd));
  Mat3 scaled = b;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) scaled[i * 3 + j] *= d[i] / s[i];
  return multiply(inverse(b), scaled);
}

}  // namespace

Mat3 rgbToXyz(const Primaries& p) {
  Mat3 cols{};
  for (int c = 0; c < 3; ++c) {
    auto xyz = whiteXyz(p.v[c * 2], p.v[c * 2 + 1]);
    for (int r = 0; r < 3; ++r) cols[r * 3 + c] = xyz[r];
  }
  auto s = mulVec(inverse(cols), whiteXyz(p.v[6], p.v[7]));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) cols[r * 3 + c] *= s[c];
  return cols;
}

Mat3 toXyzD65(Space space) {
  const Primaries& p = *spaceInfo(space).primaries;
  Mat3 m = rgbToXyz(p);
  if (p.v[6] == 0.3127 && p.v[7] == 0.329) return m;
  return multiply(bradford(p.v[6], p.v[7], 0.3127, 0.329), m);
}

std::array<double, 3> lumaWeights(Space space) {
  Mat3 m = rgbToXyz(*spaceInfo(space).primaries);
  return {m[3], m[4], m[5]};
}

Mat3 gamutMatrix(Space from, Space to) {
  const Primaries& a = *spaceInfo(from).primaries;
  const Primaries& b = *spaceInfo(to).primaries;
  if (&a == &b) return identity();
  Mat3 m = rgbToXyz(a);
  if (a.v[6] != b.v[6] || a.v[7] != b.v[7]) m = multiply(bradford(a.v[6], a.v[7], b.v[6], b.v[7]), m);
  return multiply(inverse(rgbToXyz(b)), m);
}

double ToneCurve::apply(double x) const {
  if (!(peak > 0)) return x;
  if (x <= knee) return x;
  if (x >= inputMax) return peak;
  return knee + k * (x - knee) / (k + x - knee);
}

ToneCurve toneCurveFor(const PictureColour& colour) {
  const Curve out = curveOf(colour.output);
  double knee = 0, peak = 0;
  if (out == PQ || out == HLG) {
    if (colour.toneTarget == 1 || colour.toneTarget == 2)
      peak = out == HLG ? hdrScale(colour.output) : (colour.toneTarget == 1 ? 1000.0 : 4000.0) / 203.0;
    if (!(peak > 1) || peak >= kPqScale) return {};
    knee = 1;
  } else if ((out == Gamma24 || out == SRGB) && colour.toneTarget == 3) {
    Curve w = curveOf(colour.working);
    if (w == Gamma24 || w == SRGB || w == Gamma26) return {};
    knee = 0.8;
    peak = 1;
  } else {
    return {};
  }
  return {knee, (peak - knee) * (kPqScale - knee) / (kPqScale - peak), peak, kPqScale};
}

bool parseToneMap(const std::string& text, int32_t& target) {
  static const char* const names[] = {"1000", "4000", "soft"};
  for (int i = 0; i < 3; ++i)
    if (text == names[i]) {
      target = i + 1;
      return true;
    }
  return false;
}

const char* toneMapName(int32_t target) {
  switch (target) {
    case 1: return "1000";
    case 2: return "4000";
    case 3: return "soft";
    default: return "";
  }
}

std::string transformKey(const PictureColour& colour, Space destination) {
  if (destination == colour.input && !colour.lut && colour.lutGamut < 0) return {};
  std::string key;
  // The LUT's content goes into the key with its name, so a LUT edited on
  // disk or another of the same name never reuses cached pictures.
  if (colour.lut) key += "lut(" + colour.lut->name + "#" + colour.lut->contentKey() + ")>";
  key += spaceKey(colour.input);
  if (colour.lutGamut >= 0) key += std::string("@") + spaceKey(colour.lutGamut);
  if (curveOf(colour.input) == SLog3 && !colour.lut) key += "/full";
  key += ">";
  key += spaceKey(destination);
  return key;
}

void convertPixels(float* rgb, int32_t width, int32_t height, int32_t stride, const PictureColour& colour,
                   Space destination) {
  if (!rgb || width <= 0 || height <= 0 || transformKey(colour, destination).empty()) return;
  const Space gamut = colour.lutGamut >= 0 ? colour.lutGamut : colour.input;
  const Mat3 m = gamutMatrix(gamut, destination);
  const bool lutIsFinal =
      destination == colour.input && (colour.lutGamut < 0 || colour.lutGamut == destination);
  const Curve inCurve = curveOf(colour.input), outCurve = curveOf(destination);
  const double inScale = hdrScale(colour.input), outScale = hdrScale(destination);
  const double codeMul = codeScale(colour).first;
  const float step = 1.0f / 255.0f;
  double table[256];
  for (int i = 0; i < 256; ++i) table[i] = decode(inCurve, double(float(i) * step), codeMul, 0) * inScale;

  struct Entry {
    uint32_t key[3];
    bool valid;
    float out[3];
  };
  std::vector<Entry> cache(65536);
  auto linearise = [&](float v) {
    if (v >= 0 && v <= 1) {
      int k = int(std::lround(v * 255.0f));
      if (float(k) * step == v) return table[k];
    }
    return decode(inCurve, v, codeMul, 0) * inScale;
  };
  for (int32_t y = 0; y < height; ++y) {
    float* row = rgb + size_t(y) * size_t(stride) * 3;
    for (int32_t x = 0; x < width; ++x) {
      float* px = row + size_t(x) * 3;
      uint32_t bits[3];
      std::memcpy(bits, px, sizeof bits);
      uint32_t h = bits[0] * 0xCC042811u - bits[2] * 0x61C8864Fu - bits[1] * 0x0019339Fu;
      Entry& e = cache[h >> 16];
      if (e.valid && e.key[0] == bits[0] && e.key[1] == bits[1] && e.key[2] == bits[2]) {
        std::memcpy(px, e.out, sizeof e.out);
        continue;
      }
      float in[3] = {px[0], px[1], px[2]};
      if (colour.lut) colour.lut->apply(in);
      float out[3];
      if (colour.lut && lutIsFinal) {
        std::memcpy(out, in, sizeof out);
      } else {
        const double lin[3] = {linearise(in[0]), linearise(in[1]), linearise(in[2])};
        for (int c = 0; c < 3; ++c)
          out[c] = float(encode(outCurve, (m[c * 3] * lin[0] + m[c * 3 + 1] * lin[1] + m[c * 3 + 2] * lin[2]) / outScale));
      }
      std::memcpy(e.key, bits, sizeof bits);
      std::memcpy(e.out, out, sizeof out);
      e.valid = true;
      std::memcpy(px, out, sizeof out);
    }
  }
}

}  // namespace cq::color
