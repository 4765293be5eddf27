#include "dravkit/sys/shims.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sodium.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravkit {

int errnoFromWin32(std::uint32_t code) {
    switch (code) {
    case 2: case 3: case 123: errno = ENOENT; break;
    case 5: case 32: errno = EACCES; break;
    case 6: errno = EBADF; break;
    case 8: case 14: errno = ENOMEM; break;
    case 33: case 997: errno = EWOULDBLOCK; break;
    case 80: case 183: errno = EEXIST; break;
    default: errno = EIO; break;
    }
    return -1;
}

// ---- text conversion ------------------------------------------------------

std::string toUtf8(const char16_t* text) {
    std::string out;
    if (!text) return out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF) {
            char32_t low = p[1];
            if (low < 0xDC00 || low > 0xDFFF) return {};
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++p;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {};
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string toWide(const char* text) {
    std::u16string out;
    if (!text) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char b = *p;
        char32_t c;
        int more;
        char32_t least;
        if (b < 0x80) { c = b; more = 0; least = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; more = 1; least = 0x80; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; more = 2; least = 0x800; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; more = 3; least = 0x10000; }
        else return {};
        ++p;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return {};  // also stops at the terminator
            c = (c << 6) | (*p & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// ---- program and folders --------------------------------------------------

int executablePath(char* buffer, std::uint32_t* size) {
    std::vector<char> path(260);
    ssize_t n;
    for (;;) {
        n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return -1;
        if (static_cast<std::size_t>(n) < path.size()) break;
        path.resize(path.size() * 2);
    }
    std::uint32_t needed = static_cast<std::uint32_t>(n) + 1;
    if (!buffer) {
        if (size) *size = needed;
        return -1;
    }
    if (!size) return -1;
    if (*size < needed) {
        *size = needed;
        return -1;
    }
    std::memcpy(buffer, path.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return 0;
}

std::size_t systemString(int name, char* buffer, std::size_t length) {
    if (name != kTemporaryFolder) {
        errno = EINVAL;
        return 0;
    }
    const char* env = std::getenv("TMPDIR");
    std::string folder = (env && env[0] == '/') ? env : "/tmp";
    if (folder.size() > 260) return 0;
    if (folder.back() != '/') folder += '/';
    if (buffer && length > 0) {
        std::size_t n = std::min(folder.size(), length - 1);
        std::memcpy(buffer, folder.data(), n);
        buffer[n] = '\0';
    }
    return folder.size() + 1;
}

// ---- locks and processes --------------------------------------------------

int lockFile(int fd, int operation) {
    int op;
    if (operation & kLockUnlock) {
        op = LOCK_UN;
    } else {
        op = (operation & kLockExclusive) ? LOCK_EX : LOCK_SH;
        if (operation & kLockNoWait) op |= LOCK_NB;
    }
    int rc;
    do rc = ::flock(fd, op);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : -1;
}

void lockStream(std::FILE* stream) { ::flockfile(stream); }
void unlockStream(std::FILE* stream) { ::funlockfile(stream); }

int pageSize() { return static_cast<int>(::sysconf(_SC_PAGESIZE)); }

namespace {

// A process that has ended but was not yet reaped still answers kill(pid, 0);
// it no longer runs, so it counts as gone.
bool isZombie(int pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    const char* close = std::strrchr(text, ')');  // the name may hold spaces
    return close && close[1] == ' ' && close[2] == 'Z';
}

}  // namespace

int signalProcess(int pid, int signal) {
    if (pid <= 0) {
        errno = EINVAL;
        return -1;
    }
    if (::kill(pid, 0) != 0) return -1;  // ESRCH, or EPERM for another user's
    if (signal == 0) {
        if (isZombie(pid)) {
            errno = ESRCH;
            return -1;
        }
        return 0;
    }
    if (signal == 9) return ::kill(pid, SIGKILL) == 0 ? 0 : -1;
    errno = EINVAL;
    return -1;
}

std::tm* localTime(std::int64_t seconds, std::tm* out) {
    if (!out) return nullptr;
    std::time_t t = static_cast<std::time_t>(seconds);
    return ::localtime_r(&t, out);
}

int relieveMemoryPressure(void*) {
    ::malloc_trim(0);
    return 0;
}

// ---- pages ----------------------------------------------------------------

namespace {

// The mappings mapPages made, by base address, so that freePages can tell
// a whole mapping from pages inside one, and a fixed mapping stays inside
// memory that is ours.
struct Mappings {
    std::mutex mutex;
    std::map<std::uintptr_t, std::size_t> byBase;

    // The mapping that holds [address, address + length), or end().
    std::map<std::uintptr_t, std::size_t>::iterator holding(std::uintptr_t address,
                                                             std::size_t length) {
        auto it = byBase.upper_bound(address);
        if (it == byBase.begin()) return byBase.end();
        --it;
        if (address + length > it->first + it->second || address + length < address)
            return byBase.end();
        return it;
    }
};

Mappings& mappings() {
    static Mappings* m = new Mappings;  // outlives static destructors
    return *m;
}

int protectionOf(int bits) {
    if (bits & kPageWrite) return PROT_READ | PROT_WRITE;
    if (bits & kPageRead) return PROT_READ;
    return PROT_NONE;
}

}  // namespace

void* mapPages(void* address, std::size_t length, int protection, int flags, int fd,
               std::int64_t) {
    if (!(flags & kMapAnonymous) || fd != -1 || length == 0) {
        errno = (flags & kMapAnonymous) ? EINVAL : ENOSYS;
        return mapFailed();
    }
    int prot = protectionOf(protection);
    Mappings& m = mappings();
    std::lock_guard lock(m.mutex);
    if (!(flags & kMapFixed)) {
        void* p = ::mmap(nullptr, length, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            errno = ENOMEM;
            return mapFailed();
        }
        m.byBase[reinterpret_cast<std::uintptr_t>(p)] = length;
        return p;
    }
    if (!address) {
        errno = EINVAL;
        return mapFailed();
    }
    // Never place pages over memory that is not one of our mappings.
    if (m.holding(reinterpret_cast<std::uintptr_t>(address), length) == m.byBase.end()) {
        errno = EIO;
        return mapFailed();
    }
    void* p = ::mmap(address, length, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return p == MAP_FAILED ? mapFailed() : p;
}

int freePages(void* address, std::size_t length) {
    if (!address || length == 0) {
        errno = EINVAL;
        return -1;
    }
    auto base = reinterpret_cast<std::uintptr_t>(address);
    Mappings& m = mappings();
    std::lock_guard lock(m.mutex);
    auto whole = m.byBase.find(base);
    if (whole != m.byBase.end()) {
        if (::munmap(address, whole->second) != 0) return -1;
        m.byBase.erase(whole);
        return 0;
    }
    if (m.holding(base, length) != m.byBase.end()) {
        // Give the pages back but keep the range reserved for the mapping.
        void* p = ::mmap(address, length, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
        return p == MAP_FAILED ? -1 : 0;
    }
    return ::munmap(address, length);
}

void populatePages(void* memory, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const auto page = std::uintptr_t(pageSize());
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (begin + page - 1) / page * page, last = (begin + bytes) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

// ---- file status ----------------------------------------------------------

namespace {

PreciseTime preciseTime(std::int64_t sec, std::int64_t nsec) {
    if (sec < 0) return {};
    return {sec, nsec};
}

void fillStatus(const struct stat& st, FileStatus* out) {
    *out = FileStatus{};
    out->dev = st.st_dev;
    out->ino = st.st_ino;
    out->mode = st.st_mode;
    out->nlink = st.st_nlink;
    out->uid = st.st_uid;
    out->gid = st.st_gid;
    out->rdev = st.st_rdev;
    out->size = st.st_size;
    out->atime = st.st_atime;
    out->mtime = st.st_mtime;
    out->ctime = st.st_ctime;
    out->atim = preciseTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    out->mtim = preciseTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    out->ctim = preciseTime(st.st_ctime, 0);  // until the creation time is known
}

// The creation time, where the file system records one.
void fillBirth(int dirfd, const char* path, int flags, FileStatus* out) {
    struct statx sx;
    if (::statx(dirfd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        out->ctim = preciseTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
}

}  // namespace

int fileStatusOf(int fd, FileStatus* status) {
    struct stat st;
    if (!status) {
        errno = EINVAL;
        return -1;
    }
    if (::fstat(fd, &st) != 0) return -1;
    fillStatus(st, status);
    fillBirth(fd, "", AT_EMPTY_PATH, status);
    return 0;
}

int fileStatus(const char* path, FileStatus* status) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    if (!status) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (::stat(path, &st) != 0) return -1;
    fillStatus(st, status);
    fillBirth(AT_FDCWD, path, 0, status);
    return 0;
}

// ---- renames and reads ----------------------------------------------------

int renameFile(const char* from, const char* to) {
    if (!from || !*from || !to || !*to) {
        errno = ENOENT;
        return -1;
    }
    return ::rename(from, to) == 0 ? 0 : -1;
}

int renameExclusive(const char* from, const char* to, unsigned flags) {
    if (flags != kRenameExclusive) {
        errno = EINVAL;
        return -1;
    }
    if (!from || !*from || !to || !*to) {
        errno = ENOENT;
        return -1;
    }
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without no-replace renames: a hard link fails when the
    // target exists, then the old name goes.
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    return 0;
}

std::int64_t readAt(int fd, void* buffer, std::uint64_t length, std::int64_t offset) {
    constexpr std::uint64_t kMaxChunk = 0x40000000;  // 1 GiB per read
    std::uint64_t total = 0;
    auto* out = static_cast<char*>(buffer);
    while (total < length) {
        std::uint64_t want = std::min(length - total, kMaxChunk);
        ssize_t n = ::pread(fd, out + total, want, offset + static_cast<std::int64_t>(total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(total);
}

// ---- threads --------------------------------------------------------------

// The first thread of a Linux process has the process id as its thread id.
bool isMainThread() { return ::gettid() == ::getpid(); }

int setThreadQos(int serviceClass, int) {
    int nice;
    switch (serviceClass) {
    case 9: nice = 10; break;
    case 17: nice = 5; break;
    case 25: nice = -5; break;
    case 33: nice = -10; break;
    default: nice = 0; break;
    }
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice) != 0) return EINVAL;
    return 0;
}

char* resolvePath(const char* path, char* buffer) {
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    char* resolved = ::realpath(path, nullptr);
    if (!resolved) return nullptr;
    if (!buffer) return resolved;
    std::size_t n = std::strlen(resolved);
    if (n + 1 > 4096) {
        std::free(resolved);
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(buffer, resolved, n + 1);
    std::free(resolved);
    return buffer;
}

// ---- environment ----------------------------------------------------------

namespace {
bool badName(const char* name) { return !name || !*name || std::strchr(name, '='); }
}  // namespace

int setEnv(const char* name, const char* value, int overwrite) {
    if (badName(name)) {
        errno = EINVAL;
        return -1;
    }
    const char* current = std::getenv(name);
    if (!overwrite && current && *current) return 0;
    return ::setenv(name, value ? value : "", 1) == 0 ? 0 : -1;
}

int unsetEnv(const char* name) {
    if (badName(name)) {
        errno = EINVAL;
        return -1;
    }
    return ::unsetenv(name) == 0 ? 0 : -1;
}

// ---- memory counters ------------------------------------------------------

namespace {

struct ProcessCounters {
    std::uint64_t resident = 0, peakResident = 0, privateBytes = 0;
};

// VmRSS and VmHWM for the working set; RssAnon + VmSwap for private bytes.
bool readCounters(ProcessCounters& out) {
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    char chunk[2048];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    auto kib = [&](const char* key, std::uint64_t& value) {
        std::size_t at = text.find(key);
        if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return false;
        value = std::strtoull(text.c_str() + at + std::strlen(key), nullptr, 10) * 1024;
        return true;
    };
    std::uint64_t anon = 0, swap = 0;
    if (!kib("VmRSS:", out.resident) || !kib("VmHWM:", out.peakResident) ||
        !kib("RssAnon:", anon))
        return false;
    kib("VmSwap:", swap);
    out.privateBytes = anon + swap;
    return true;
}

}  // namespace

int processMemoryInfo(int task, int flavour, void* record, std::uint32_t* capacity) {
    if (task != kCurrentTask || (flavour != kBasicInfo && flavour != kVmInfo) || !record ||
        !capacity || *capacity < kMemoryInfoWords)
        return kMemoryInfoBadArgument;
    std::memset(record, 0, kMemoryInfoWords * 4);
    ProcessCounters c;
    if (!readCounters(c)) return kMemoryInfoUnreadable;
    // The kernel keeps no peak of private bytes: keep the highest seen.
    static std::atomic<std::uint64_t> peakPrivate{0};
    std::uint64_t peak = peakPrivate.load(std::memory_order_relaxed);
    while (c.privateBytes > peak &&
           !peakPrivate.compare_exchange_weak(peak, c.privateBytes, std::memory_order_relaxed)) {
    }
    peak = std::max(peak, c.privateBytes);
    if (flavour == kBasicInfo) {
        auto* info = static_cast<BasicMemoryInfo*>(record);
        info->virtualBytes = c.privateBytes;
        info->residentBytes = c.resident;
        info->peakResidentBytes = c.peakResident;
    } else {
        auto* info = static_cast<VmMemoryInfo*>(record);
        info->virtualBytes = c.privateBytes;
        info->pageSize = static_cast<std::uint32_t>(pageSize());
        info->residentBytes = c.resident;
        info->peakResidentBytes = c.peakResident;
        info->footprintBytes = c.privateBytes;
        info->peakFootprintBytes = peak;
    }
    *capacity = kMemoryInfoWords;
    return 0;
}

// ---- UUIDs ----------------------------------------------------------------

int newUuid(std::uint8_t uuid[16]) {
    static const int ready = ::sodium_init();  // thread-safe, once
    if (ready < 0) {
        std::memset(uuid, 0, 16);
        return -1;
    }
    ::randombytes_buf(uuid, 16);
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);  // version 4
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return 0;
}

void uuidToText(const std::uint8_t uuid[16], char* out, const char* digits) {
    char* p = out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = '-';
        *p++ = digits[uuid[i] >> 4];
        *p++ = digits[uuid[i] & 0x0F];
    }
    *p = '\0';
}

void uuidText(const std::uint8_t uuid[16], char* out) {
    uuidToText(uuid, out, "0123456789ABCDEF");
}

}  // namespace dravkit
