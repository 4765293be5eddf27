#pragma once
// What the shell adds to the GPU layer for its windows: the renderer choice
// of the settings, the X visual the device's window surfaces need, and
// letting go of the device's context between ticks.

#include <string>

namespace cq::app {

// The "cq_graphics_engine" setting: "d3d11" 1, "d3d12" 2, "warp" 3,
// anything else (capitals included) 0.
int rendererPreference(const std::string& setting);
// Whether the software renderer is wanted (the setting or CQ_DEV_WARP).
bool softwareWanted(int preference);
// The X visual id of the running device's window configuration; 0 when
// there is none.
unsigned long deviceVisualId();
// Leaves no GL context current, so the toolkit's own never meets the
// device's (X would end the run).
void releaseDeviceContext();

}  // namespace cq::app
