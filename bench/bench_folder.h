#pragma once
// A scratch folder of one benchmark program, removed when it ends.

#include <filesystem>
#include <string>

#include <unistd.h>

namespace bench {

inline const std::filesystem::path& scratchFolder(const std::string& name = {}) {
    static const std::filesystem::path dir = [&] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / ("cq-bench-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Made at start-up after the folder's path, so it is destroyed before it.
struct ScratchCleanup {
    explicit ScratchCleanup(const std::string& name) { scratchFolder(name); }
    ~ScratchCleanup() { std::filesystem::remove_all(scratchFolder()); }
};

}  // namespace bench
