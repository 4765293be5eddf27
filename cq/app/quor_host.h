#pragma once
// The editor's application as the shell's window app: a host that owns the
// window's vector context and its quor::QuorApp, turns the shell's frames
// and input into the app's, and ends a scripted run.

#include <memory>
#include <string>

#include "cq/app/app_host.h"

namespace dravkit::ui {
struct KeyEvent;
}

namespace quor {
struct FramePalette;
}

namespace cq::app {

// The frame's colours from the interface's theme.
quor::FramePalette framePalette();

// The app's key event for a key of the shell (the modifier bits are the same).
dravkit::ui::KeyEvent toKeyEvent(const KeyPress& key);

// Null when the interface's text faces could not be loaded.
std::unique_ptr<AppHost> makeQuorHost(const quor::QuorOptions& options);

}  // namespace cq::app
