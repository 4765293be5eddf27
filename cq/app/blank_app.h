#pragma once
// The window's application until the editor's own is plugged in: it clears
// the window to the background colour, redraws when asked and lets the
// window close. It opens no file and runs no command.

#include <memory>

#include "cq/app/app_host.h"

namespace cq::app {

constexpr unsigned kBlankBackground = 0x1E1E1EFFu;  // 0xRRGGBBAA

std::unique_ptr<AppHost> makeBlankApp(const quor::QuorOptions& options);

}  // namespace cq::app
