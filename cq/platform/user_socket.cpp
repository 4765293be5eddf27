#include "cq/platform/user_socket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace cq::platform {
namespace {

std::string systemText(int error) { return std::strerror(error); }

}  // namespace

bool checkSocketFolder(const std::string& folder, std::string& error) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        error = folder + ": " + systemText(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        error = folder + " belongs to another user";
        return false;
    }
    if ((st.st_mode & 0777) != 0700) {
        error = folder + " is open to other users (its mode is not 0700)";
        return false;
    }
    return true;
}

namespace {

bool addressOf(const std::string& path, sockaddr_un& address, std::string& error) {
    if (!fitsSocketAddress(path)) {
        error = path + ": the path is too long for a socket";
        return false;
    }
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int newSocket(std::string& error) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) error = "socket: " + systemText(errno);
    return fd;
}

}  // namespace

bool fitsSocketAddress(const std::string& path) { return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path); }

bool userSocketFolder(std::string& folder, std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        folder = runtime;
    } else {
        folder = "/tmp/cadrell-quor-" + std::to_string(::getuid());
        // An existing entry is checked below, never trusted or replaced.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = folder + ": " + systemText(errno);
            return false;
        }
    }
    return checkSocketFolder(folder, error);
}

bool peerUid(int fd, uid_t& uid) {
    ucred cred {};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return false;
    uid = cred.uid;
    return true;
}

int connectUserSocket(const std::string& path, uid_t expectedUid, std::string& error) {
    sockaddr_un address;
    if (!addressOf(path, address, error)) return -1;
    const int fd = newSocket(error);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = path + ": " + systemText(errno);
        ::close(fd);
        return -1;
    }
    uid_t uid = 0;
    if (!peerUid(fd, uid) || uid != expectedUid) {
        error = path + ": the listening process belongs to another user";
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenUserSocket(const std::string& path, std::string& error) {
    sockaddr_un address;
    if (!addressOf(path, address, error)) return -1;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        std::string ignored;
        const int live = connectUserSocket(path, ::getuid(), ignored);
        if (live >= 0) {
            ::close(live);
            error = path + ": another process listens there";
            return -1;
        }
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " is not a socket";
            return -1;
        }
        ::unlink(path.c_str());  // a leftover of a process that ended
    }
    const int fd = newSocket(error);
    if (fd < 0) return -1;
    auto fail = [&](const char* what) {
        error = std::string(what) + " " + path + ": " + systemText(errno);
        ::close(fd);
        return -1;
    };
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail("bind");
    // The umask is left alone (other threads run); the mode is set after.
    if (::chmod(path.c_str(), 0600) != 0) {
        const int result = fail("chmod");
        ::unlink(path.c_str());
        return result;
    }
    if (::listen(fd, 8) != 0) {
        const int result = fail("listen");
        ::unlink(path.c_str());
        return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

}  // namespace cq::platform
