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

inline std::unique_ptr<Exporter> runningExport() {
    static std::atomic<int> made{0};
    Exporter::Settings s;
    s.path = (std::filesystem::temp_directory_path() /
              ("cq-running-" + std::to_string(getpid()) + "-" + std::to_string(made++) + ".mp4"))
                 .string();
    s.width = 64;
    s.height = 64;
    s.frameCount = 25;
    return std::make_unique<Exporter>(nullptr, s, std::vector<std::vector<Layer>>{}, nullptr);
}

}  // namespace quor::testing
