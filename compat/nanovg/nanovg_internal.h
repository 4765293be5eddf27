// The context record shared by the drawing and text halves of the front end.
#pragma once

#include <vector>

#include "compat/nanovg/kept.h"
#include "compat/nanovg/nanovg.h"

namespace nvgi {

class Fonts;
struct Kept;

struct State {
  NVGcompositeOperationState composite;
  int shapeAntiAlias;
  NVGpaint fill;
  NVGpaint stroke;
  float strokeWidth;
  float miterLimit;
  int lineJoin;
  int lineCap;
  float alpha;
  float xform[6];
  NVGscissor scissor;
  float fontSize;
  float letterSpacing;
  float lineHeight;
  float fontBlur;
  int textAlign;
  int fontId;
};

struct Point {
  float x, y;
  float dx, dy;  // direction to the next point
  float len;     // length to the next point
  float dmx, dmy;  // averaged extrusion at this point
  unsigned char flags;
};

enum PointFlags { kCorner = 1, kLeft = 2, kBevel = 4, kInnerBevel = 8 };

constexpr int kMaxStates = 32;
constexpr int kMaxFontImages = 4;

}  // namespace nvgi

struct NVGcontext {
  NVGparams params;
  std::vector<float> commands;
  float commandX = 0, commandY = 0;
  nvgi::State states[nvgi::kMaxStates];
  int nstates = 0;
  // Path cache of the path being filled or stroked.
  std::vector<nvgi::Point> points;
  std::vector<NVGpath> paths;
  std::vector<NVGvertex> verts;
  float bounds[4] = {0, 0, 0, 0};
  float tessTol = 0.25f, distTol = 0.01f, fringeWidth = 1.0f, devicePxRatio = 1.0f;
  // Text.
  nvgi::Fonts* fonts = nullptr;
  int fontImages[nvgi::kMaxFontImages] = {0, 0, 0, 0};
  int fontImageIdx = 0;
  std::vector<NVGvertex> textVerts;
  // Kept drawings (compat/nanovg/kept.h), made on first use, and the back
  // end's entry for fills handed on together.
  nvgi::Kept* kept = nullptr;
  NVGrenderFills renderFills = nullptr;
};

namespace nvgi {
inline State* state(NVGcontext* ctx) { return &ctx->states[ctx->nstates - 1]; }
// Text half: made and freed with the context; end-of-frame atlas upkeep.
bool createFonts(NVGcontext* ctx);
void deleteFonts(NVGcontext* ctx);
void endFrameFonts(NVGcontext* ctx);
void flushTextTexture(NVGcontext* ctx);
void deleteKept(NVGcontext* ctx);
float averageScale(const float* t);
}  // namespace nvgi
