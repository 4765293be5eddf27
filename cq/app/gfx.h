#pragma once
// The few GPU calls the shell makes: the one device (on the X display of the
// windows, or surfaceless without a display), a swap chain per window or an
// offscreen frame buffer standing in for it, frames cleared to a colour, the
// present and the read-back of a frame buffer. UI thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace cq::app::gfx {

struct Target;

// Renderer preference from the "cq_graphics_engine" setting: "d3d11" 1,
// "d3d12" 2, "warp" 3, anything else (capitals included) 0.
int rendererPreference(const std::string& setting);
void setRendererPreference(int preference);
// CQ_DEV_WARP forces the software renderer: a value of 1 to 7 characters
// beginning with "1".
bool warpForcedBy(const char* value);

// Whether the software renderer will be asked for (preference 3 or
// CQ_DEV_WARP).
bool softwareWanted();
// Starts the device once: on the X11 display given, else surfaceless.
bool start(void* x11Display);
bool isRunning();
bool isSoftware();
const std::string& lastError();
// The X visual id of the device's window configuration (0 headless).
unsigned long windowVisualId();

Target* windowTarget(unsigned long xid, int width, int height);
Target* offscreenTarget(int width, int height);
void resizeTarget(Target* target, int width, int height);
void releaseTarget(Target* target);
bool useTarget(Target* target);
// A frame on the current target, cleared to 0xRRGGBBAA.
void beginFrame(int width, int height, std::uint32_t rgba);
void endFrame();
void present();
// Reads an offscreen target back as RGBA rows, top row first.
bool readTarget(Target* target, std::vector<std::uint8_t>& rgba, int& width, int& height);
// Lets go of the device at the end of a tick, so the toolkit's own GL never
// meets it current.
void releaseContext();
void shutdown();

}  // namespace cq::app::gfx
