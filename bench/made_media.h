#pragma once
// Media the benchmarks decode, made once by the ffmpeg command line in the
// temporary folder and kept there for later runs.

#include <cstdlib>
#include <filesystem>
#include <string>

// The file `name` in the temporary folder, made from ffmpeg's `arguments`
// (inputs and coding, without the output) when it is not there yet; empty
// when ffmpeg failed.
inline std::string madeMedia(const std::string& name, const std::string& arguments) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    if (std::filesystem::exists(path)) return path;
    // Made under another name first: an interrupted run leaves no half file.
    const std::string part = path + ".part" + std::filesystem::path(path).extension().string();
    if (std::system(("ffmpeg -nostdin -v error -y " + arguments + " " + part).c_str()) != 0) return {};
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    return ec ? std::string() : path;
}
