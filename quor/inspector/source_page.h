#pragma once
// Texts of the source page's rows and its once-a-run timecode line.
#include <functional>
#include <set>
#include <string>

#include "dravkit/ui/media_timecode.h"
#include "quor/stabilize/stabilization.h"

namespace quor {

// The seconds of the selected sources: 5 for a still, else what durationOf
// knows of the file, nothing when it does not.
double selectionSeconds(const std::set<std::string>& paths,
                        const std::function<bool(const std::string& path, double& seconds)>& durationOf);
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
