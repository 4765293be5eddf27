#pragma once
// Runs the built program on a fixture project and reads what it left: its
// exit code and output, and a PNG's pixels through ffmpeg.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "automation_support.h"

namespace automationtest {

struct ProgramRun {
    int code = -1;
    std::string output;  // stdout and stderr
};

inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string captured(const std::string& command, int* code = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int status = pclose(p);
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// The program with these arguments; `environment` goes before it ("A=1 ").
inline ProgramRun runProgram(const std::vector<std::string>& args, const std::string& environment = "") {
    std::string command = environment + quoted(CQ_APP_EXE);
    for (const std::string& a : args) command += " " + quoted(a);
    ProgramRun run;
    run.output = captured(command + " 2>&1", &run.code);
    return run;
}

inline int countLines(const std::string& text, const std::string& head) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find("\n" + head, at)) != std::string::npos; ++at) ++n;
    return n;
}

// The fixture of loadThreeTracks written as a project file.
inline void writeFixture(const std::string& path) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    loadThreeTracks(*app);
    std::string why;
    if (!app->document.write(path, why)) throw std::runtime_error(why);
}

// A PNG's pixels as RGB bytes, decoded by ffmpeg; empty when it cannot.
inline std::vector<unsigned char> pngPixels(const std::string& path) {
    const std::string raw = captured("ffmpeg -v error -i " + quoted(path) + " -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    return {raw.begin(), raw.end()};
}

}  // namespace automationtest
