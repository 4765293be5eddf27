#include "cq/media/file_publish.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace cq::media {

std::string temporaryStem(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::FILE* createExclusive(const std::string& path, const char* mode) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

void syncFolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool closeDurably(std::FILE* f) {
    // errno is the first failure's: later steps would overwrite the cause.
    int first = 0;
    auto step = [&](bool ok) {
        if (!ok && first == 0) first = errno;
        return ok;
    };
    bool ok = step(std::fflush(f) == 0);
    ok = step(::fsync(::fileno(f)) == 0) && ok;
    ok = step(std::fclose(f) == 0) && ok;
    if (!ok) errno = first;
    return ok;
}

bool syncFileAt(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace cq::media
