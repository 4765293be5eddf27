#pragma once
// Fake renderers for the render queue's tests and for the helper program
// that plays a second editor process.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "cadrell/render_queue.h"

namespace renderfakes {

// Writes `bytes` bytes to the path; false with the system's reason.
inline bool writeBytes(const std::string& path, std::size_t bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "could not create " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string block(4096, 'm');
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(fd, block.data(), std::min(block.size(), bytes - done));
        if (n <= 0) {
            error = "could not write " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += std::size_t(n);
    }
    if (::close(fd) != 0) {
        error = "could not write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

inline void fillReport(cadrell::RenderReport& report) {
    report.frames = 48;
    report.width = 1280;
    report.height = 720;
    report.zoom = 1.25;
    report.cropFeasible = 1;
    report.codec = "ProRes 422 Proxy";
}

}  // namespace renderfakes
