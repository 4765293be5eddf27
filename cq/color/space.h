#pragma once
// The colour science of the editor: the table of colour spaces with their
// primaries and transfer curves, the matrices between primaries with
// Bradford white adaptation, the scaling of HDR curves to one scene-linear
// range, highlight roll-off, transform keys and a CPU conversion of float
// pictures. The GPU passes feed these same numbers to their programs.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace dravkit::ui {
struct Lut;
}

namespace cq::color {

// CIE 1931 xy of red, green, blue and white.
struct Primaries {
  double v[8];
};

enum Curve : int32_t {
  Gamma24 = 0, SRGB = 1, DaVinciIntermediate = 2, SLog3 = 3, HLG = 4, PQ = 5, Linear = 6, Display1961 = 7,
  LogC3 = 8, LogC4 = 9, CanonLog2 = 10, CanonLog3 = 11, VLog = 12, FLog = 13, FLog2 = 14, NLog = 15, DLog = 16,
  Log3G10 = 17, AppleLog = 18, BmdFilm5 = 19, LLog = 20, ILog = 21, Gamma26 = 22, ACEScct = 23, Cineon = 24,
  CanonLog = 25, SLog2 = 26,
};

using Space = int32_t;
constexpr int32_t kSpaceCount = 40;

struct SpaceInfo {
  Space id;
  const char* key;
  const char* name;
  const Primaries* primaries;
  Curve curve;
  const char* maker;
};

// Row-major 3 x 3.
using Mat3 = std::array<double, 9>;

struct ToneCurve {
  double knee = 0, k = 0, peak = 0, inputMax = 0;
  double apply(double x) const;
};

struct PictureColour {
  int32_t input = 0;
  bool flag = false;
  std::shared_ptr<const dravkit::ui::Lut> lut;
  int32_t lutGamut = -1;
  int32_t working = 0;
  int32_t output = 0;
  int32_t toneTarget = 0;  // 0 none, 1 "1000", 2 "4000", 3 "soft"
};

const SpaceInfo& spaceInfo(Space space);  // row 0 for an unknown id
const char* spaceKey(Space space);
const char* spaceName(Space space);
const char* spaceMaker(Space space);
bool findSpace(const std::string& key, Space& out);
Curve curveOf(Space space);

double decode(int32_t kind, double code, double codeScale = 1, double codeOffset = 0);
double encode(int32_t kind, double linear);
std::pair<double, double> codeScale(const PictureColour& colour);
double hdrScale(Space space);
double toLinear(const PictureColour& colour, double code);
double fromLinear(Space space, double linear);
double middleGreyCode(Space space);
double linearCeiling(Space space);
int32_t displayCurve(Space space);
std::array<double, 3> lumaWeights(Space space);

Mat3 multiply(const Mat3& a, const Mat3& b);
Mat3 inverse(const Mat3& m);  // zero for a singular matrix
Mat3 identity();
Mat3 rgbToXyz(const Primaries& primaries);
Mat3 toXyzD65(Space space);
Mat3 gamutMatrix(Space from, Space to);

ToneCurve toneCurveFor(const PictureColour& colour);
bool parseToneMap(const std::string& text, int32_t& target);
const char* toneMapName(int32_t target);
std::string transformKey(const PictureColour& colour, Space destination);
void convertPixels(float* rgb, int32_t width, int32_t height, int32_t stride, const PictureColour& colour,
                   Space destination);

}  // namespace cq::color
