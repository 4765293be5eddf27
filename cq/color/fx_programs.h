#pragma once
// The table of effect fragment programs built into the editor, by exact
// name. Each program reads `s_input` (the previous pass), `s_source` (the
// current source picture), `s_lut`, `s_matte` and the uniforms `u_fx`,
// `u_fxMore` (4 vec4 each), `u_fxSize` and `u_fxTime`, with `v_texcoord0`
// from the shared vertex program.

#include <cstddef>
#include <string>

namespace cq::color {

// The GLSL 330 source of the named program, or none when the table has no
// such name.
const char* fxFragment(const std::string& name);
// Adds a program under a new name; false (and nothing changed) when the name
// is taken or either text is empty. Effects add theirs as they come.
bool addFxProgram(const std::string& name, const std::string& fragment);
size_t fxProgramCount();

}  // namespace cq::color
