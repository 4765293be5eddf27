#pragma once
// Texts of the source page's rows and its once-a-run timecode line.
#include <string>

#include "dravkit/ui/media_timecode.h"
#include "quor/stabilize/stabilization.h"

namespace quor {

// "44.1 kHz, mono", "48 kHz, 6 channels".
std::string soundText(double sampleRate, int channels);
// The timecode and its rate, or "none (from 00:00:00:00)".
std::string timecodeRowText(const dravkit::ui::MediaTimecode& timecode);
// Logs a source's timecode line the first time its row is drawn in the run.
void logSourceTimecode(const std::string& path, const std::string& name, const dravkit::ui::MediaTimecode& timecode);
// The status beside the Stabilize button: "not in this build", "queued",
// "rendering 40%", "ready", "failed: ..." or nothing.
std::string stabilizationStatusLine(const StabilizationStatus& status);

}  // namespace quor
