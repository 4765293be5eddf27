// Small fixed drawings (icons, badges) kept once tessellated and drawn again
// moved: a frame that draws the same few shapes hundreds of times skips the
// path work for all but the first. Not part of nanovg's own interface.
#pragma once

#include <cstdint>

#include "compat/nanovg/nanovg.h"

// Draws the drawing kept under `key` with its origin at (x, y); false when
// none is kept for this key with the current transform's scale and turn,
// alpha, pixel ratio, line joins, caps, miter limit and anti-aliasing.
bool nvgDrawKept(NVGcontext* ctx, uint64_t key, float x, float y);

// Between these, fills and strokes are drawn as usual and kept under `key`
// with its origin at (x, y). A drawing that draws text or images is drawn
// but not kept (the glyph atlas and images change).
void nvgKeepBegin(NVGcontext* ctx, uint64_t key, float x, float y);
void nvgKeepEnd(NVGcontext* ctx);

// A back end's way to take fills that were separate calls together: each
// path filled on its own, as its own call would fill it (overlaps blend
// twice). Kept drawings hand their fills in a row with one paint on so;
// without it, each goes to renderFill.
using NVGrenderFills = void (*)(void* uptr, NVGpaint* paint, NVGcompositeOperationState compositeOperation,
                                NVGscissor* scissor, float fringe, const NVGpath* paths, int npaths);
void nvgSetRenderFills(NVGcontext* ctx, NVGrenderFills fills);
