#pragma once
// The six blend modes of clips, tracks and groups, by their project-file
// names, and the blending state each gives the GPU's video-plane draw and the
// 2D canvas. Pictures are premultiplied throughout.

#include <cstdint>
#include <string>

struct NVGcontext;

namespace quor {

enum BlendMode : int { blendNormal = 0, blendAdd = 1, blendScreen = 2, blendMultiply = 3, blendLighten = 4, blendDarken = 5 };

const char* blendModeName(int mode);
bool parseBlendMode(const std::string& name, int& mode);
int blendModeOf(const std::string& name);

// The GPU state words of a mode: its factor word or'ed with its equation word,
// and the equation word alone; 0 for a value that is no mode.
std::uint64_t blendStateOf(int mode);
std::uint64_t blendEquationOf(int mode);

void setBlendState(int mode);
void resetBlendState();
void setBlendEquation(int mode);
void setCanvasBlend(NVGcontext* canvas, int mode);

}  // namespace quor
