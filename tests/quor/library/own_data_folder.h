#pragma once
// Gives a test binary a data folder of its own, made before any test reads
// the user's data folder, even outside ctest's scratch home: preview tests
// remove and replace the previews folder.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace previewtest {

struct OwnDataFolder {
    std::string folder = (std::filesystem::temp_directory_path() / "cq-previews-XXXXXX").string();
    bool made = false;
    OwnDataFolder() {
        made = ::mkdtemp(folder.data()) != nullptr;
        if (made) ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~OwnDataFolder() {
        std::error_code ec;
        if (made) std::filesystem::remove_all(folder, ec);
    }
};

inline const OwnDataFolder ownDataFolder;

}  // namespace previewtest
