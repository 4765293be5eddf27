#pragma once
// The GTK 3 shell: a window per document window with a menu bar and a
// drawing area presented through the device's EGL window surface. This
// header keeps GTK out of its includers.

#include <memory>
#include <string>

#include "cq/app/shell.h"

namespace cq::app {

class ShellRecords;

// Opens the display and starts the device on it; null with the reason when
// there is no display or the device cannot run there.
// `software` asks for the CPU's rasterizer (Mesa's llvmpipe).
std::unique_ptr<Shell> makeGtkShell(bool software, std::string& error);

// The refresh rate in hertz of the monitor that shows the window (the
// primary one without a window); 0 when unknown or not a GTK shell.
double gtkRefreshRate(Shell& shell, DocWindow* window);

// The records of a GTK shell's windows (null for another shell).
ShellRecords* gtkShellRecords(Shell& shell);

}  // namespace cq::app
