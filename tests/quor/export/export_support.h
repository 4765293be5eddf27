#pragma once
// Running export jobs to their end, and reading what they wrote back
// through ffprobe and ffmpeg.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dravkit/log.h"
#include "quor/export/exporter.h"

namespace quor::testing {

// A folder of its own under the temporary folder, removed at the end.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "cq-export-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path)) out.push_back(e.path().filename().string());
        return out;
    }
};

// Every log line while it lives, as "tag: text".
struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogLines() {
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            std::lock_guard<std::mutex> hold(mutex);
            lines.push_back(std::string(tag) + ": " + text);
        });
    }
    ~LogLines() { dravkit::setLogListener({}); }
    int count(const std::string& part) {
        std::lock_guard<std::mutex> hold(mutex);
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
};

// Waits until the job has ended; its state.
inline int finish(Exporter& job, double seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (job.state() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return job.state();
}

inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// "sample_rate,channels" of the first sound stream.
inline std::string soundFormat(const std::string& path) {
    std::string out = commandOutput("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels "
                                    "-of csv=p=0 '" + path + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The file's sound as interleaved stereo floats at 48 kHz.
inline std::vector<float> readSound(const std::string& path) {
    const std::string raw = commandOutput("ffmpeg -v error -i '" + path + "' -f f32le -ac 2 -ar 48000 -");
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

}  // namespace quor::testing
