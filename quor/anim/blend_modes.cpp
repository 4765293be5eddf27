#include "quor/anim/blend_modes.h"

#include "compat/nanovg/nanovg.h"
#include "quor/anim/blend_state.h"

namespace quor {

namespace {

struct ModeRow {
    const char* name;
    std::uint64_t factors;
    std::uint64_t equation;
    int canvas[4];  // colour source, colour destination, alpha source, alpha destination
};

// Lighten and darken add on the canvas; their max and min come from the
// equation override set around the canvas flush.
const ModeRow kModes[6] = {
    {"normal", 0x6262000, 0, {NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA}},
    {"add", 0x6222000, 0, {NVG_ONE, NVG_ONE, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA}},
    {"screen", 0x6242000, 0, {NVG_ONE, NVG_ONE_MINUS_SRC_COLOR, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA}},
    {"multiply", 0x6269000, 0, {NVG_DST_COLOR, NVG_ONE_MINUS_SRC_ALPHA, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA}},
    {"lighten", 0x2222000, 0x240000000, {NVG_ONE, NVG_ONE, NVG_ONE, NVG_ONE}},
    {"darken", 0x2222000, 0x230000000, {NVG_ONE, NVG_ONE, NVG_ONE, NVG_ONE}},
};

const ModeRow* rowOf(int mode) { return mode >= 0 && mode < 6 ? &kModes[mode] : nullptr; }

}  // namespace

const char* blendModeName(int mode) {
    const ModeRow* row = rowOf(mode);
    return row ? row->name : "normal";
}

bool parseBlendMode(const std::string& name, int& mode) {
    for (int m = 0; m < 6; ++m) {
        if (name == kModes[m].name) {
            mode = m;
            return true;
        }
    }
    return false;
}

int blendModeOf(const std::string& name) {
    int mode = blendNormal;
    parseBlendMode(name, mode);
    return mode;
}

std::uint64_t blendStateOf(int mode) {
    const ModeRow* row = rowOf(mode);
    return row ? row->factors | row->equation : 0;
}

std::uint64_t blendEquationOf(int mode) {
    const ModeRow* row = rowOf(mode);
    return row ? row->equation : 0;
}

void setBlendState(int mode) { setBlendStateWord(blendStateOf(mode)); }
void resetBlendState() { setBlendStateWord(kNormalBlendState); }
void setBlendEquation(int mode) { setBlendEquationWord(blendEquationOf(mode)); }

void setCanvasBlend(NVGcontext* canvas, int mode) {
    const ModeRow* row = rowOf(mode);
    if (!canvas || !row) return;
    nvgGlobalCompositeBlendFuncSeparate(canvas, row->canvas[0], row->canvas[1], row->canvas[2], row->canvas[3]);
}

}  // namespace quor
