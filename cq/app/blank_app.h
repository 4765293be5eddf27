#pragma once
// The window's application until the editor's own is plugged in: it clears
// the window to the background colour, redraws when asked and lets the
// window close. It opens no file and runs no command.

#include <memory>

#include "cq/app/app_host.h"

namespace cq::app {

constexpr int kBlankGrey = 30;  // the window background, red, green and blue alike

std::unique_ptr<AppHost> makeBlankApp(const quor::QuorOptions& options);

}  // namespace cq::app
