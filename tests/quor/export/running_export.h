#pragma once
// A movie export that runs until it is cancelled or deleted: its writer
// waits for frames that never come, and its file goes with it.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "quor/export/exporter.h"

namespace quor::testing {

inline std::string runningExportPath(const char* extension) {
    static std::atomic<int> made{0};
    return (std::filesystem::temp_directory_path() /
            ("cq-running-" + std::to_string(getpid()) + "-" + std::to_string(made++) + extension))
        .string();
}

inline std::unique_ptr<Exporter> runningExport() {
    Exporter::Settings s;
    s.path = runningExportPath(".mp4");
    s.width = 64;
    s.height = 64;
    s.frameCount = 25;
    return std::make_unique<Exporter>(nullptr, s, std::vector<std::vector<Layer>>{}, nullptr);
}

// A sound-only export of ten hours of silence as AAC: encoding it takes far
// longer than a test looks at it, and a cancel removes the little written.
inline std::unique_ptr<Exporter> runningSoundExport() {
    Exporter::Settings s;
    s.path = runningExportPath(".m4a");
    s.soundOnly = 3;
    s.frameCount = 10 * 3600 * 25;
    return std::make_unique<Exporter>(nullptr, s, std::vector<std::vector<Layer>>{}, nullptr);
}

}  // namespace quor::testing
