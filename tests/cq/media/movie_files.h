#pragma once
// Helpers of the movie tests: a scratch folder, command output, whole files
// and a walk over the atoms of a movie held in memory.

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <csignal>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace movie_test {

namespace fs = std::filesystem;

struct ScratchFolder {
    fs::path dir;
    explicit ScratchFolder(const std::string& name) {
        dir = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~ScratchFolder() { fs::remove_all(dir); }
    std::string path(const std::string& file) const { return (dir / file).string(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        return out;
    }
};

// Standard output of a shell command (its standard error goes along when
// the command says 2>&1).
inline std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::uint32_t u32(const std::string& b, std::size_t at) {
    auto c = [&](std::size_t i) { return std::uint32_t(std::uint8_t(b[at + i])); };
    return c(0) << 24 | c(1) << 16 | c(2) << 8 | c(3);
}
inline std::uint64_t u64(const std::string& b, std::size_t at) {
    return std::uint64_t(u32(b, at)) << 32 | u32(b, at + 4);
}

// One atom: where it starts, where its payload starts and where it ends.
struct Atom {
    std::size_t start = 0, payload = 0, end = 0;
    bool found = false;
    std::size_t size() const { return end - start; }
};

// The n-th child atom of the given type inside [from, to) (32-bit sizes).
inline Atom child(const std::string& b, std::size_t from, std::size_t to, const std::string& type, int n = 0) {
    for (std::size_t p = from; p + 8 <= to;) {
        std::size_t size = u32(b, p);
        if (size < 8 || p + size > to) break;
        if (b.compare(p + 4, 4, type) == 0 && n-- == 0) return {p, p + 8, p + size, true};
        p += size;
    }
    return {};
}
inline Atom child(const std::string& b, const Atom& parent, const std::string& type, int n = 0) {
    return parent.found ? child(b, parent.payload, parent.end, type, n) : Atom{};
}

// Follows a path of types from the top of the file, e.g.
// {"moov", "trak#1", "mdia"}; "#n" picks the n-th of that type.
inline Atom atomAt(const std::string& b, std::initializer_list<std::string> path, std::size_t from = 0) {
    Atom at{0, from, b.size(), true};
    for (const std::string& step : path) {
        std::string type = step.substr(0, 4);
        int n = step.size() > 5 ? std::stoi(step.substr(5)) : 0;
        at = child(b, at, type, n);
    }
    return at;
}

// Runs `body` in a child process whose files may grow to at most `limit`
// bytes, writes past it failing as on a full disk; answers its exit code.
inline int withFileSizeLimit(std::uint64_t limit, const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A picture with detail everywhere that moves from frame to frame: a
// texture of random values slid by a few pixels, over gradients.
inline std::vector<std::uint8_t> detailedFrame(int w, int h, int index, bool deep) {
    static std::vector<std::uint32_t> texture = [] {
        std::vector<std::uint32_t> t(512 * 512);
        std::uint32_t s = 12345;
        for (auto& v : t) v = (s = s * 1664525u + 1013904223u) >> 8;
        return t;
    }();
    std::vector<std::uint8_t> out(std::size_t(w) * h * (deep ? 8 : 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t t = texture[std::size_t((y + index) & 511) * 512 + ((x + 3 * index) & 511)];
            const int r = int((t & 0x7F) + x * 128 / w), g = int(((t >> 8) & 0x7F) + y * 128 / h),
                      b = int(((t >> 16) & 0x7F) + (index * 4 & 127));
            if (deep) {
                auto* p = reinterpret_cast<std::uint16_t*>(out.data()) + (std::size_t(y) * w + x) * 4;
                p[0] = std::uint16_t(r * 257), p[1] = std::uint16_t(g * 257), p[2] = std::uint16_t(b * 257), p[3] = 65535;
            } else {
                std::uint8_t* p = out.data() + (std::size_t(y) * w + x) * 4;
                p[0] = std::uint8_t(b), p[1] = std::uint8_t(g), p[2] = std::uint8_t(r), p[3] = 255;
            }
        }
    return out;
}

inline std::string probe(const std::string& what, const std::string& path) {
    return run("ffprobe -v error " + what + " -of default=nw=1 '" + path + "' 2>&1");
}

// ffmpeg decodes the whole file and has nothing to say.
inline void expectCleanDecode(const std::string& path) {
    EXPECT_EQ(run("ffmpeg -nostdin -v error -xerror -i '" + path + "' -f null - 2>&1"), "") << path;
}

}  // namespace movie_test
