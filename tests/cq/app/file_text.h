#pragma once
// Whole files as text for the shell's file tests.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace cq::app::testing {

inline void writeText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace cq::app::testing
