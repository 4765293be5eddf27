#pragma once
// The measuring arithmetic of the video scopes: counting a small RGBA8
// picture into 16-bit tables and rendering the tables into a premultiplied
// RGBA image 256 rows high. Pure functions, safe on any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace quor {

// Any value other than 1, 2 or 3 behaves as the waveform.
enum ScopeKind : int { kWaveformScope = 0, kParadeScope = 1, kHistogramScope = 2, kVectorscope = 3 };

const char* scopeKindName(int kind);

struct ScopeStats {
    double meanRed = 0, meanGreen = 0, meanBlue = 0;  // percent of 255
    double overRed = 0, overGreen = 0, overBlue = 0;  // share of samples at 192 and above
    double meanChroma = 0;                            // vectorscope only
    double meanHue = 0;                               // degrees, vectorscope only
    double lit = 0;                                   // share of the image's pixels lit
    double white = 0;                                 // share of the lit pixels near white
    double meanLight = 0;
    double spare = 0;  // the summary puts the counts' fingerprint here
    double gain = 1;
    std::int32_t width = 0, height = 0;
};

// What one analysis leaves: counts (column-major, 768 a column: 256 red,
// 256 green, 256 blue; or 256 x 256 chroma bins for the vectorscope), their
// column count, their rows (samples a column, or the picture's pixels for
// the vectorscope), the image and its width.
struct ScopeResult {
    std::vector<std::uint16_t> counts;
    std::int32_t columns = 0;
    std::int64_t rows = 0;
    std::vector<std::uint8_t> image;
    std::int32_t textureWidth = 0;
    ScopeStats stats;
};

double clampScopeGain(double gain);
// Steps of a factor of the square root of two between 0.25 and 8.
double stepScopeGain(double gain, int steps);
std::string scopeGainLabel(double gain);

// Pixels are RGBA8 rows of width x 4 bytes (alpha not read).
void countLevels(const std::uint8_t* pixels, int width, int height, std::vector<std::uint16_t>& counts,
                 ScopeStats& stats);
// Level counts regrouped into three thirds: red, then green, then blue.
// Answers the column count (3c).
int countParade(const std::uint8_t* pixels, int width, int height, std::vector<std::uint16_t>& counts,
                std::int64_t& rows, ScopeStats& stats);
void countChroma(const std::uint8_t* pixels, int width, int height, std::vector<std::uint16_t>& counts,
                 ScopeStats& stats);

void renderWaveform(const std::vector<std::uint16_t>& counts, int columns, std::int64_t rows, double gain,
                    std::vector<std::uint8_t>& image, ScopeStats& stats);
void renderHistogram(const std::vector<std::uint16_t>& counts, int columns, double gain,
                     std::vector<std::uint8_t>& image, ScopeStats& stats);
void renderVectorscope(const std::vector<std::uint16_t>& counts, std::int64_t pixels, double gain,
                       std::vector<std::uint8_t>& image, ScopeStats& stats);
// Renders `result`'s counts into its image at `gain`; answers the texture width.
int renderScopeImage(int kind, ScopeResult& result, double gain);

// Counts and renders one picture; `result.stats` starts cleared.
void analyseScope(int kind, const std::uint8_t* pixels, int width, int height, double gain, ScopeResult& result);

// FNV-style fingerprint of the counts, for log lines (0 when there are none).
std::uint64_t countsFingerprint(const std::vector<std::uint16_t>& counts);

}  // namespace quor
