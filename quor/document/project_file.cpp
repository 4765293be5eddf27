#include "quor/document/project_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor {

namespace fs = std::filesystem;

std::string absolutePathOf(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(path), ec);
    return ec ? path : p.lexically_normal().string();
}

bool readFileText(const std::string& path, std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string s;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) text = std::move(s);
    return ok;
}

std::string lowerExtension(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    // "song.wav:meta" names a stream of song.wav.
    name.resize(std::min(name.size(), name.find(':')));
    if (name.size() <= 1 || name == "..") return {};
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool isCadrellProjectPath(const std::string& path) {
    std::string ext = lowerExtension(path);
    return ext == ".cadrell" || ext == ".tumbreo";
}

namespace {

bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool replaceFileWithText(const std::string& path, const std::string& text, std::string& why) {
    const std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = "cannot write " + tmp;
        return false;
    }
    // The new file keeps the permissions the old one had.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    // The data must be on disk before the rename, or a crash right after it
    // could leave an empty file under the real name.
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(tmp.c_str());  // a half-written copy is of no use to anyone
        why = "cannot write " + tmp;
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Make the rename itself durable; a failure here changes nothing written.
    std::string folder = fs::path(path).parent_path().string();
    int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace quor
