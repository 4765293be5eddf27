#include "cq/color/shaders.h"

namespace cq::color::shaders {

namespace {

// The transfer curves in single precision; the same formulas and constants
// as the CPU side.
const char kCurves[] = R"(
float lg10(float x) { return log2(x) * 0.30102999566398120; }
float ex10(float x) { return exp2(x * 3.3219280948873623); }
const float T7 = 0.05584876136661996;
const float A4 = 2231.8263090676883;
const float B4 = 0.9071358748778103;
const float C4 = 0.09286412512218964;
const float S4 = 0.1135972086105891;
const float T4 = -0.01805699611991131;
const float CK = 0.0107977516232771;

float cqDecode(int k, float v, float scale, float offs) {
  float e = max(v, 0.0);
  if (k == 0) return pow(e, 2.4);
  if (k == 1) return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
  if (k == 2) return v <= 0.02740668 ? v / 10.44426855 : exp2(v / 0.07329248 - 7.0) - 0.0075;
  if (k == 3) {
    float c = v * scale + offs;
    return c >= 171.2102946929 ? ex10((c - 420.0) / 261.5) * 0.19 - 0.01 : (c - 95.0) * 0.01125 / 76.2102946929;
  }
  if (k == 4) return e <= 0.5 ? e * e / 3.0 : (exp((e - 0.55991073) / 0.17883277) + 0.28466892) / 12.0;
  if (k == 5) {
    float p = pow(e, 1.0 / 78.84375);
    return pow(max(p - 0.8359375, 0.0) / (18.8515625 - 18.6875 * p), 1.0 / 0.1593017578125);
  }
  if (k == 6) return v;
  if (k == 7) return v < T7 ? e * 0.0625 : pow(v, 1.961);
  if (k == 8) return v > 0.149657834105 ? (ex10((v - 0.385537) / 0.24719) - 0.052272) / 5.555556 : (v - 0.092809) / 5.367655;
  if (k == 9) return v >= 0.0 ? (exp2(14.0 * (v - C4) / B4 + 6.0) - 64.0) / A4 : v * S4 + T4;
  if (k == 10) return v < 0.092864125 ? -(ex10((0.092864125 - v) / 0.24136077) - 1.0) / 87.09937546 * 0.9
                                      : (ex10((v - 0.092864125) / 0.24136077) - 1.0) / 87.09937546 * 0.9;
  if (k == 11) {
    if (v < 0.097465473) return -(ex10((0.12783901 - v) / 0.36726845) - 1.0) / 14.98325 * 0.9;
    if (v <= 0.15277891) return (v - 0.12512219) / 1.9754798 * 0.9;
    return (ex10((v - 0.12240537) / 0.36726845) - 1.0) / 14.98325 * 0.9;
  }
  if (k == 12) return v < 0.181 ? (v - 0.125) / 5.6 : ex10((v - 0.598206) / 0.241514) - 0.00873;
  if (k == 13) return v >= 0.100537775223865 ? ex10((v - 0.790453) / 0.344676) / 0.555556 - 0.009468 / 0.555556 : (v - 0.092864) / 8.735631;
  if (k == 14) return v >= 0.100686685370811 ? ex10((v - 0.384316) / 0.245281) / 5.555556 - 0.064829 / 5.555556 : (v - 0.092864) / 8.799461;
  if (k == 15) { float n = 1023.0 * v; return n < 452.0 ? pow(n / 650.0, 3.0) - 0.0075 : exp((n - 619.0) / 150.0); }
  if (k == 16) return v <= 0.14 ? (v - 0.0929) / 6.025 : (ex10(3.89616 * v - 2.27752) - 0.0108) / 0.9892;
  if (k == 17) return v < 0.0 ? v / 15.1927 - 0.01 : (ex10(v / 0.224282) - 1.0) / 155.975327 - 0.01;
  if (k == 18) {
    if (v >= 0.20855531595464202) return exp2((v - 0.69336945) / 0.08550479) - 0.00964052;
    if (v >= 0.0) return sqrt(v / 47.28711236) - 0.05641088;
    return -0.05641088;
  }
  if (k == 19) return v < 0.13388378308667 ? (v - 0.09246575342465753) / 8.283605932402494
                                           : exp((v - 0.5300133392291939) / 0.08692876065491224) - 0.005494072432257808;
  if (k == 20) return v <= 0.138 ? (v - 0.09) * 0.125 : (ex10((v - 0.6) / 0.27) - 0.0115) / 1.3;
  if (k == 21) return v < 0.154402 ? (v - 0.09055934) / 5.77837328 : ex10((v - 0.623992) / 0.280055) - 0.01;
  if (k == 22) return pow(e, 2.6);
  if (k == 23) return v <= 0.155251141552511 ? (v - 0.0729055341958355) / 10.5402377416545 : exp2(17.52 * v - 9.72);
  if (k == 24) { float n = 1023.0 * v; return (ex10((n - 685.0) * 0.0033333333333333335) - CK) / (1.0 - CK) * 0.9; }
  if (k == 25) return v < 0.12512248 ? -(ex10((0.12512248 - v) / 0.45310179) - 1.0) / 10.1596 * 0.9
                                     : (ex10((v - 0.12512248) / 0.45310179) - 1.0) / 10.1596 * 0.9;
  if (k == 26) {
    float n = (1023.0 * v - 64.0) / 876.0;
    return n >= 0.030001222851889303 ? (ex10((n - 0.646596) / 0.432699) - 0.037584) * 1.2716129032258063
                                     : (n - 0.030001222851889303) / 5.0 * 1.2716129032258063;
  }
  return v;
}

float cqEncode(int k, float L) {
  float b = max(L, 0.0);
  if (k == 0) return pow(b, 1.0 / 2.4);
  if (k == 1) return L <= 0.0031308 ? 12.92 * L : 1.055 * pow(L, 1.0 / 2.4) - 0.055;
  if (k == 2) return L <= 0.00262409 ? 10.44426855 * L : (log2(L + 0.0075) + 7.0) * 0.07329248;
  if (k == 3) return L >= 0.01125 ? (420.0 + 261.5 * lg10((L + 0.01) / 0.19)) / 1023.0 : (95.0 + L * 76.2102946929 / 0.01125) / 1023.0;
  if (k == 4) return b <= 1.0 / 12.0 ? sqrt(3.0 * b) : 0.17883277 * log(12.0 * b - 0.28466892) + 0.55991073;
  if (k == 5) {
    float p = pow(b, 0.1593017578125);
    return pow((18.8515625 * p + 0.8359375) / (18.6875 * p + 1.0), 78.84375);
  }
  if (k == 6) return L;
  if (k == 7) return L < T7 * 0.0625 ? 16.0 * b : pow(L, 0.5099439061703213);
  if (k == 8) return L > 0.010591 ? 0.24719 * lg10(5.555556 * L + 0.052272) + 0.385537 : 5.367655 * L + 0.092809;
  if (k == 9) return L >= T4 ? (log2(A4 * L + 64.0) - 6.0) / 14.0 * B4 + C4 : (L - T4) / S4;
  if (k == 10) { float x = L / 0.9; return x < 0.0 ? 0.092864125 - 0.24136077 * lg10(1.0 - 87.09937546 * x) : 0.24136077 * lg10(87.09937546 * x + 1.0) + 0.092864125; }
  if (k == 11) {
    float x = L / 0.9;
    if (x < -0.014) return 0.12783901 - 0.36726845 * lg10(1.0 - 14.98325 * x);
    if (x <= 0.014) return 1.9754798 * x + 0.12512219;
    return 0.36726845 * lg10(14.98325 * x + 1.0) + 0.12240537;
  }
  if (k == 12) return L < 0.01 ? 5.6 * L + 0.125 : 0.241514 * lg10(L + 0.00873) + 0.598206;
  if (k == 13) return L >= 0.00089 ? 0.344676 * lg10(0.555556 * L + 0.009468) + 0.790453 : 8.735631 * L + 0.092864;
  if (k == 14) return L >= 0.000889 ? 0.245281 * lg10(5.555556 * L + 0.064829) + 0.384316 : 8.799461 * L + 0.092864;
  if (k == 15) return L < 0.328 ? 650.0 * pow(L + 0.0075, 1.0 / 3.0) / 1023.0 : (150.0 * log(L) + 619.0) / 1023.0;
  if (k == 16) return L <= 0.0078 ? 6.025 * L + 0.0929 : 0.256663 * lg10(0.9892 * L + 0.0108) + 0.584555;
  if (k == 17) { float c = L + 0.01; return c < 0.0 ? 15.1927 * c : 0.224282 * lg10(155.975327 * c + 1.0); }
  if (k == 18) {
    if (L >= 0.01) return 0.08550479 * log2(L + 0.00964052) + 0.69336945;
    if (L >= -0.05641088) return 47.28711236 * (L + 0.05641088) * (L + 0.05641088);
    return 0.0;
  }
  if (k == 19) return L < 0.005 ? 8.283605932402494 * L + 0.09246575342465753 : 0.08692876065491224 * log(L + 0.005494072432257808) + 0.5300133392291939;
  if (k == 20) return L <= 0.006 ? 8.0 * L + 0.09 : 0.27 * lg10(1.3 * L + 0.0115) + 0.6;
  if (k == 21) return L <= 0.01104854 ? 5.77837328 * L + 0.09055934 : 0.280055 * lg10(L + 0.01) + 0.623992;
  if (k == 22) return pow(b, 1.0 / 2.6);
  if (k == 23) return L <= 0.0078125 ? 10.5402377416545 * L + 0.0729055341958355 : (log2(L) + 9.72) / 17.52;
  if (k == 24) { float w = (1.0 - CK) * L / 0.9 + CK; return (lg10(max(w, 1e-10)) / 0.0033333333333333335 + 685.0) / 1023.0; }
  if (k == 25) { float x = L / 0.9; return x < 0.0 ? 0.12512248 - 0.45310179 * lg10(1.0 - 10.1596 * x) : 0.45310179 * lg10(10.1596 * x + 1.0) + 0.12512248; }
  if (k == 26) {
    float x = L / 1.2716129032258063;
    return x >= 0.0 ? ((0.432699 * lg10(x + 0.037584) + 0.646596) * 876.0 + 64.0) / 1023.0
                    : ((5.0 * x + 0.030001222851889303) * 876.0 + 64.0) / 1023.0;
  }
  return L;
}
vec3 cqDecode3(int k, vec3 v, float s, float o) { return vec3(cqDecode(k, v.r, s, o), cqDecode(k, v.g, s, o), cqDecode(k, v.b, s, o)); }
vec3 cqEncode3(int k, vec3 v) { return vec3(cqEncode(k, v.r), cqEncode(k, v.g), cqEncode(k, v.b)); }
)";

// The grade block: density, then saturation and vibrance in OKLab with the
// gamut-aware chroma limit; linear RGB of the working space in and out.
const char kGradeBlock[] = R"(
#ifndef CQ_SPECIAL
#define SAT_ON (u_gradeFlags.x > 0.5)
#define WHEELS_ON (u_gradeFlags.y > 0.5)
#define DENSITY_ON (u_gradeFlags.z > 0.5)
#define POWER_ON (u_gradeFlags.w > 0.5)
#endif
uniform vec4 u_gradeFlags;
uniform vec4 u_gradeParams;
uniform vec4 u_gradeRange;
uniform vec4 u_gradeLuminance;
uniform vec4 u_gradeLift;
uniform vec4 u_gradeGain;
uniform vec4 u_gradePower;
uniform vec4 u_gradeOffset;
uniform vec4 u_gradeDensityLuma;
uniform vec4 u_gradeMats[18];

vec3 gradeMat(int m, vec3 v) {
  return vec3(dot(u_gradeMats[m * 3].xyz, v), dot(u_gradeMats[m * 3 + 1].xyz, v), dot(u_gradeMats[m * 3 + 2].xyz, v));
}
float maxOf(vec3 v) { return max(v.r, max(v.g, v.b)); }
float minOf(vec3 v) { return min(v.r, min(v.g, v.b)); }

vec3 gradeDensity(vec3 rgb) {
  vec3 p = gradeMat(3, rgb);
  vec3 q = gradeMat(4, p);
  if (u_gradeParams.z > 0.5) {
    float lo = minOf(q);
    if (lo < 0.0) {
      float y = dot(u_gradeDensityLuma.xyz, q);
      q = y <= 0.0 ? vec3(0.0) : y + (y / (y - lo)) * (q - y);
    }
    q = min(q, vec3(max(maxOf(p), 1.0)));
  }
  return gradeMat(5, q);
}

vec3 labFromLms(vec3 c) {
  return vec3(0.2104542553 * c.x + 0.7936177850 * c.y - 0.0040720468 * c.z,
              1.9779984951 * c.x - 2.4285922050 * c.y + 0.4505937099 * c.z,
              0.0259040371 * c.x + 0.7827717662 * c.y - 0.8086757660 * c.z);
}
vec3 rgbFromLab(vec3 lab) {
  vec3 c = vec3(lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z,
                lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z,
                lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z);
  return gradeMat(1, c * c * c);
}
float cbrtSigned(float v) { return sign(v) * pow(abs(v), 1.0 / 3.0); }

// The colour at chroma q along the hue, at luminance y; false when its
// luminance is not above 0.
bool atChroma(float L, vec2 dir, float q, float y, out vec3 rgb) {
  rgb = rgbFromLab(vec3(L, dir * q));
  float y2 = dot(u_gradeLuminance.xyz, rgb);
  if (!(y2 > 0.0)) return false;
  rgb *= y / y2;
  return true;
}
bool inGamut(float L, vec2 dir, float q, float y, float ceiling) {
  vec3 rgb;
  if (!atChroma(L, dir, q, y, rgb)) return false;
  vec3 o = gradeMat(2, rgb);
  return minOf(o) >= u_gradeRange.x && maxOf(o) <= ceiling;
}

vec3 gradeSaturation(vec3 rgb) {
  float sat = u_gradeParams.x, vib = u_gradeParams.y;
  float y = dot(u_gradeLuminance.xyz, rgb);
  vec3 lms = gradeMat(0, rgb);
  vec3 lab = labFromLms(vec3(cbrtSigned(lms.x), cbrtSigned(lms.y), cbrtSigned(lms.z)));
  float k = length(lab.yz);
  if (y <= 0.0 || k <= 1e-6) return rgb;
  vec2 dir = lab.yz / k;
  float L = lab.x;
  float ceiling = max(maxOf(gradeMat(2, rgb)), u_gradeRange.y);
  float kmax = -1.0;
  if (vib != 0.0 || sat > 1.0) {
    if (!inGamut(L, dir, k, y, ceiling)) {
      kmax = k;
    } else {
      float hi = vib != 0.0 ? max(5.0 * k, L) : 1.25 * k * sat;
      if (inGamut(L, dir, hi, y, ceiling)) {
        kmax = hi;
      } else {
        float lo = k;
        for (int i = 0; i < 16; ++i) {
          float mid = 0.5 * (lo + hi);
          if (inGamut(L, dir, mid, y, ceiling)) lo = mid; else hi = mid;
        }
        kmax = lo;
      }
    }
  }
  float t = min(k / max(kmax, 1e-9), 1.0);
  float room = 1.0 - t * t * (3.0 - 2.0 * t);
  float h = degrees(atan(lab.z, lab.y));
  float d = mod(h - 58.0 + 180.0, 360.0) - 180.0;
  float skin = 1.0 - 0.7 * exp(-d * d / (2.0 * 18.0 * 18.0));
  float s = vib != 0.0 ? sat * (1.0 + vib * room * skin) : sat;
  float k1 = k * s;
  float k2 = k1;
  float knee = max(k, 0.8 * kmax);
  if (s > 1.0 && kmax >= 0.0 && k1 > knee) {
    if (k < kmax) {
      float x = (k * s - knee) / max(kmax - knee, 1e-9);
      k2 = knee + (kmax - knee) * x / (1.0 + x);
    } else {
      k2 = k;
    }
  }
  vec3 outRgb;
  if (!atChroma(L, dir, k2, y, outRgb)) outRgb = vec3(y);
  return outRgb;
}

vec3 gradeBlock(vec3 rgb, vec3 luma) {
  if (DENSITY_ON) rgb = gradeDensity(rgb);
  if (SAT_ON) {
    rgb = gradeSaturation(rgb);
  } else {
    float y = dot(luma, rgb);
    rgb = y + u_gradeParams.x * (rgb - y);
  }
  return rgb;
}

vec3 gradeWheels(vec3 v) {
  v = u_gradeLift.rgb * (1.0 - v) + u_gradeGain.rgb * v;
  if (POWER_ON) v = sign(v) * pow(abs(v), u_gradePower.rgb);
  return v + u_gradeOffset.rgb;
}
)";

const char kHead[] = R"(#version 330 core
uniform sampler2D s_picture;
in vec2 v_texcoord0;
out vec4 fragColor;
)";

const char kGrader[] = R"(
uniform vec4 u_cgParams;
uniform vec4 u_cgBalance;
void main() {
  vec4 src = texture(s_picture, v_texcoord0);
  vec3 c = src.a > 0.0 ? src.rgb / src.a : vec3(0.0);
  c = cqDecode3(1, c, 1.0, 0.0);
  c *= u_cgParams.x * u_cgBalance.rgb;
  c = clamp(gradeBlock(c, vec3(0.2126, 0.7152, 0.0722)), 0.0, 1.0);
  c = cqEncode3(1, c);
  c = (c - 0.5) * u_cgParams.y + 0.5;
  if (WHEELS_ON) c = gradeWheels(c);
  c = clamp(c, 0.0, 1.0);
  fragColor = vec4(c * src.a, src.a);
}
)";

const char kPipeline[] = R"(
#ifndef CQ_SPECIAL
#define IN_KIND int(u_cpIn.x)
#define WK_KIND int(u_cpCurves.x)
#define OUT_KIND int(u_cpCurves.y)
#define DISP_KIND int(u_cpCurves.z)
#define LUT_MODE int(u_cpMode.z)
#define DISPLAY_ON (u_cpMode.x > 0.5)
#define DISPLAY_HDR (u_cpMode.y > 0.5)
#define TONE_ON (u_cpTone.z > 0.0)
#define CONTRAST_ON (u_cpGrade.z != 1.0)
#define CORE_IDENTITY 0
#endif
uniform sampler3D s_lut3;
uniform sampler2D s_lut1;
uniform vec4 u_cpIn;
uniform vec4 u_cpCurves;
uniform vec4 u_cpTone;
uniform vec4 u_cpGrade;
uniform vec4 u_cpBalance;
uniform vec4 u_cpLuma;
uniform vec4 u_cpMode;
uniform vec4 u_cpLut3Min;
uniform vec4 u_cpLut3Scale;
uniform vec4 u_cpLut1Min;
uniform vec4 u_cpLut1Scale;
uniform vec4 u_cpMats[9];

vec3 cpMat(int m, vec3 v) {
  return vec3(dot(u_cpMats[m * 3].xyz, v), dot(u_cpMats[m * 3 + 1].xyz, v), dot(u_cpMats[m * 3 + 2].xyz, v));
}

vec3 lutShaper(vec3 v) {
  int n = int(u_cpLut1Min.w);
  int last = textureSize(s_lut1, 0).x - 1;
  vec3 u = clamp((v - u_cpLut1Min.xyz) * u_cpLut1Scale.xyz, 0.0, 1.0) * float(n - 1);
  vec3 r;
  for (int c = 0; c < 3; ++c) {
    int i = min(int(floor(u[c])), n - 2);
    float f = u[c] - float(i);
    float a = texelFetch(s_lut1, ivec2(min(i, last), 0), 0)[c];
    float b = texelFetch(s_lut1, ivec2(min(i + 1, last), 0), 0)[c];
    r[c] = mix(a, b, f);
  }
  return r;
}

vec3 lutTable(vec3 v) {
  int n = int(u_cpLut3Min.w);
  int last = textureSize(s_lut3, 0).x - 1;
  vec3 u = clamp((v - u_cpLut3Min.xyz) * u_cpLut3Scale.xyz, 0.0, 1.0) * float(n - 1);
  ivec3 i = min(ivec3(floor(u)), ivec3(n - 2));
  vec3 f = u - vec3(i);
  ivec3 j = min(i + 1, ivec3(last));
  i = min(i, ivec3(last));
  vec3 c000 = texelFetch(s_lut3, ivec3(i.x, i.y, i.z), 0).rgb;
  vec3 c100 = texelFetch(s_lut3, ivec3(j.x, i.y, i.z), 0).rgb;
  vec3 c010 = texelFetch(s_lut3, ivec3(i.x, j.y, i.z), 0).rgb;
  vec3 c110 = texelFetch(s_lut3, ivec3(j.x, j.y, i.z), 0).rgb;
  vec3 c001 = texelFetch(s_lut3, ivec3(i.x, i.y, j.z), 0).rgb;
  vec3 c101 = texelFetch(s_lut3, ivec3(j.x, i.y, j.z), 0).rgb;
  vec3 c011 = texelFetch(s_lut3, ivec3(i.x, j.y, j.z), 0).rgb;
  vec3 c111 = texelFetch(s_lut3, ivec3(j.x, j.y, j.z), 0).rgb;
  vec3 c0 = mix(mix(c000, c100, f.x), mix(c010, c110, f.x), f.y);
  vec3 c1 = mix(mix(c001, c101, f.x), mix(c011, c111, f.x), f.y);
  return mix(c0, c1, f.z);
}

vec3 cpPixel(vec4 src) {
  vec3 c = src.a > 0.0 ? src.rgb / src.a : vec3(0.0);
#if CORE_IDENTITY
  // One curve in, through and out with nothing between: the steps give the
  // code back, clamped.
  vec3 encoded = clamp(c, 0.0, 1.0);
#else
  int lutMode = LUT_MODE;
  if (lutMode == 1 || lutMode == 3) c = lutShaper(c);
  if (lutMode >= 2) c = lutTable(c);
  c = cqDecode3(IN_KIND, c, u_cpIn.z, u_cpIn.w) * u_cpIn.y;
  c = max(cpMat(0, c), 0.0);
  c *= u_cpGrade.x * u_cpBalance.rgb;
  c = clamp(gradeBlock(c, u_cpLuma.xyz), 0.0, u_cpBalance.w);
  float contrast = u_cpGrade.z, mid = u_cpGrade.w;
  if (WHEELS_ON) {
    c = cqEncode3(WK_KIND, c);
    if (CONTRAST_ON) c = (c - mid) * contrast + mid;
    c = gradeWheels(c);
    c = clamp(cqDecode3(WK_KIND, max(c, 0.0), 1.0, 0.0), 0.0, u_cpBalance.w);
  } else if (CONTRAST_ON) {
    c = cqEncode3(WK_KIND, c);
    c = (c - mid) * contrast + mid;
    c = cqDecode3(WK_KIND, c, 1.0, 0.0);
  }
  c = max(cpMat(1, c), 0.0);
  float m = maxOf(c);
  if (TONE_ON && m > u_cpTone.x) {
    float knee = u_cpTone.x, k = u_cpTone.y;
    float m2 = m >= u_cpTone.w ? u_cpTone.z : knee + k * (m - knee) / (k + m - knee);
    c *= m2 / m;
  }
  vec3 encoded = cqEncode3(OUT_KIND, c * u_cpCurves.w);
#endif
  if (!DISPLAY_ON) return clamp(encoded, 0.0, 1.0);
  if (!DISPLAY_HDR) {
    vec3 lin = cqDecode3(DISP_KIND, clamp(encoded, 0.0, 1.0), 1.0, 0.0);
    return clamp(cqEncode3(1, clamp(cpMat(2, lin), 0.0, 1.0)), 0.0, 1.0);
  }
  vec3 d = max(cpMat(2, c), 0.0);
  float dm = maxOf(d);
  if (dm > 0.8) d *= (0.8 + 0.2 * (1.0 - exp(-5.0 * (dm - 0.8)))) / dm;
  return clamp(cqEncode3(1, min(d, 1.0)), 0.0, 1.0);
}
)";

const char kPipelineMain[] = R"(
void main() {
  vec4 src = texture(s_picture, v_texcoord0);
  vec3 c = cpPixel(src);
  fragColor = vec4(c * src.a, src.a);
}
)";

// 16-bit codes: half-float precision first (as a half target would hold the
// value), then the nearest k / 65535 with ties to even.
const char kPipeline16Main[] = R"(
float toHalf(float v) {
  if (v < 0.00006103515625) return floor(v * 16777216.0) / 16777216.0;
  return uintBitsToFloat(floatBitsToUint(v) & 0xffffe000u);
}
float toCode(float v) {
  float x = toHalf(clamp(v, 0.0, 1.0)) * 65535.0;
  float r = floor(x + 0.5);
  if (r - x == 0.5 && mod(r, 2.0) == 1.0) r -= 1.0;
  return r / 65535.0;
}
void main() {
  vec4 src = texture(s_picture, v_texcoord0);
  vec3 c = cpPixel(src) * src.a;
  fragColor = vec4(toCode(c.r), toCode(c.g), toCode(c.b), toCode(src.a));
}
)";

const char kBelow[] = R"(#version 330 core
uniform sampler2D s_source;
uniform vec4 u_bwModes;
uniform vec4 u_bwCurves;
uniform vec4 u_bwGains;
uniform vec4 u_bwMats[6];
in vec2 v_texcoord0;
out vec4 fragColor;
)";

// The composite under a clip back into the clip's own codes: the colour
// pass's output steps (and, for display codes, its display step) undone.
const char kBelowMain[] = R"(
vec3 bwMat(int first, vec3 c) {
  return vec3(dot(u_bwMats[first].xyz, c), dot(u_bwMats[first + 1].xyz, c), dot(u_bwMats[first + 2].xyz, c));
}
void main() {
  vec4 src = texture(s_source, v_texcoord0);
  vec3 c = src.rgb;
  float a = src.a;
  if (u_bwModes.w >= 0.0) {
    c += (1.0 - a) * u_bwModes.w;
    a = 1.0;
  } else {
    c = a > 0.0 ? c / a : vec3(0.0);
  }
  if (u_bwModes.x > 0.5) {
    int outKind = int(u_bwCurves.y);
    // S-Log3 is decoded from 10-bit code values.
    float outScale = outKind == 3 ? 1023.0 : 1.0;
    vec3 lin;
    if (u_bwModes.y > 0.5 && u_bwModes.z > 0.5) {
      vec3 d = cqDecode3(1, c, 1.0, 0.0);
      float m = max(d.r, max(d.g, d.b));
      if (m > 0.8) {
        float t = min(max(5.0 * (m - 0.8), 0.0), 0.99999);
        d *= (0.8 - 0.2 * log(1.0 - t)) / m;
      }
      lin = bwMat(0, d);
    } else if (u_bwModes.y > 0.5) {
      vec3 d = bwMat(0, cqDecode3(1, c, 1.0, 0.0));
      lin = cqDecode3(outKind, cqEncode3(int(u_bwCurves.x), d), outScale, 0.0) / u_bwGains.x;
    } else {
      lin = cqDecode3(outKind, c, outScale, 0.0) / u_bwGains.x;
    }
    c = cqEncode3(int(u_bwCurves.z), bwMat(3, lin) / u_bwGains.y);
  }
  fragColor = vec4(c * a, a);
}
)";

}  // namespace

const std::string& belowFragment() {
  static const std::string s = std::string(kBelow) + kCurves + kBelowMain;
  return s;
}

std::string graderFragment(const std::string& defines) {
  return std::string(kHead) + defines + kCurves + kGradeBlock + kGrader;
}

std::string pipelineFragment(const std::string& defines, bool codes16) {
  return std::string(kHead) + defines + kCurves + kGradeBlock + kPipeline + (codes16 ? kPipeline16Main : kPipelineMain);
}

}  // namespace cq::color::shaders
