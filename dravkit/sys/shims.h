#pragma once
// The engine's system calls: small POSIX-shaped functions for files, locks,
// processes, memory, text conversion and the main thread. Each keeps the
// POSIX contract: 0 (or the documented value) on success, -1 (or the
// documented failure value) with errno set on failure. None logs or throws.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace dravkit {

// Sets errno from a Win32 error code (files that carry such codes, e.g.
// reports from other machines) and returns -1.
int errnoFromWin32(std::uint32_t code);

// UTF-16 <-> UTF-8. Both answer an empty string for a null or empty input
// and for input that is not well formed (lone surrogates, bad UTF-8).
std::string toUtf8(const char16_t* text);
std::u16string toWide(const char* text);

// The program file's full path. With a null buffer, or a size smaller than
// the path plus its zero, stores the size needed and returns -1; else copies
// the path and returns 0.
int executablePath(char* buffer, std::uint32_t* size);

// systemString serves one name: the user's temporary folder, always ending
// in "/". Returns the bytes the full text needs with its zero (copying at
// most length - 1 bytes and a zero), or 0 on failure.
constexpr int kTemporaryFolder = 65537;
std::size_t systemString(int name, char* buffer, std::size_t length);

// Whole-file advisory locks.
constexpr int kLockShared = 1;
constexpr int kLockExclusive = 2;
constexpr int kLockNoWait = 4;
constexpr int kLockUnlock = 8;
int lockFile(int fd, int operation);

// The stream's own lock, so that a whole line reaches the console at once.
void lockStream(std::FILE* stream);
void unlockStream(std::FILE* stream);

int pageSize();

// Signal 0 tests whether a process lives; 9 ends it; any other is EINVAL.
int signalProcess(int pid, int signal);

std::tm* localTime(std::int64_t seconds, std::tm* out);

// Gives the heap's free memory back to the system; always 0.
int relieveMemoryPressure(void* unused);

// Anonymous pages. Protection and flag bits as the engine passes them.
constexpr int kPageRead = 1;
constexpr int kPageWrite = 2;
constexpr int kMapFixed = 0x10;
constexpr int kMapAnonymous = 0x1000;
inline void* mapFailed() { return reinterpret_cast<void*>(~std::uintptr_t{0}); }
// Without kMapFixed: new zeroed pages anywhere. With it: the pages at the
// address (which must lie in pages this call made) come back zeroed.
void* mapPages(void* address, std::size_t length, int protection, int flags, int fd,
               std::int64_t offset);
// At the start of a mapping: releases all of it. Inside one: gives back the
// given pages but keeps the address range reserved.
int freePages(void* address, std::size_t length);
// Maps the whole pages within [memory, memory + bytes) at once: memory about
// to be written whole spares a fault a page (costly under a hypervisor).
// Older kernels refuse the advice and fault them in as they are written.
void populatePages(void* memory, std::size_t bytes);

struct PreciseTime {
    std::int64_t sec = 0;   // since 1970-01-01 00:00 UTC; {0, 0} before that
    std::int64_t nsec = 0;
};

struct FileStatus {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint32_t mode = 0;
    std::uint64_t nlink = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint64_t rdev = 0;
    std::int64_t size = 0;
    std::int64_t atime = 0;
    std::int64_t mtime = 0;
    std::int64_t ctime = 0;
    PreciseTime atim;  // last access
    PreciseTime mtim;  // last write
    PreciseTime ctim;  // creation, where the file system keeps it
};
int fileStatusOf(int fd, FileStatus* status);
int fileStatus(const char* path, FileStatus* status);

// renameFile replaces an existing target; renameExclusive (flags must be
// kRenameExclusive) never does and fails with EEXIST.
constexpr unsigned kRenameExclusive = 4;
int renameFile(const char* from, const char* to);
int renameExclusive(const char* from, const char* to, unsigned flags);

// Reads up to length bytes at the offset, looping over short reads; the
// descriptor's own position does not move. Returns the count read (short
// at the end of the file) or -1.
std::int64_t readAt(int fd, void* buffer, std::uint64_t length, std::int64_t offset);

bool isMainThread();

// Service classes: 9 background, 17 utility, 25 user initiated, 33 user
// interactive; others normal. Returns 0, or EINVAL's value when the
// priority cannot be set (raising needs rights most users lack).
int setThreadQos(int serviceClass, int relativePriority);

// The canonical absolute path of an existing file or folder, into the
// buffer (at least 4096 bytes) or, when it is null, a malloc'd copy the
// caller frees. Null with errno on failure.
char* resolvePath(const char* path, char* buffer);

int setEnv(const char* name, const char* value, int overwrite);
int unsetEnv(const char* name);

// Memory counters of the current process (task 1).
constexpr int kCurrentTask = 1;
constexpr int kBasicInfo = 20;
constexpr int kVmInfo = 22;
constexpr std::uint32_t kMemoryInfoWords = 12;
constexpr int kMemoryInfoBadArgument = 4;
constexpr int kMemoryInfoUnreadable = 5;
struct BasicMemoryInfo {
    std::uint64_t virtualBytes;   // private (anonymous + swapped) bytes
    std::uint64_t residentBytes;
    std::uint64_t peakResidentBytes;
    std::uint32_t unused[6];
};
struct VmMemoryInfo {
    std::uint64_t virtualBytes;   // private bytes
    std::uint32_t regionCount;    // always 0
    std::uint32_t pageSize;
    std::uint64_t residentBytes;
    std::uint64_t peakResidentBytes;
    std::uint64_t footprintBytes;  // private bytes
    std::uint64_t peakFootprintBytes;
};
static_assert(sizeof(BasicMemoryInfo) == kMemoryInfoWords * 4);
static_assert(sizeof(VmMemoryInfo) == kMemoryInfoWords * 4);
// 0, kMemoryInfoBadArgument or kMemoryInfoUnreadable. The capacity is in
// 32-bit words; it becomes 12 on success.
int processMemoryInfo(int task, int flavour, void* record, std::uint32_t* capacity);

// Random (version 4) UUIDs. newUuid answers 0, or non-zero with the 16
// bytes zeroed. The text form needs 37 bytes (36 characters and a zero).
int newUuid(std::uint8_t uuid[16]);
void uuidToText(const std::uint8_t uuid[16], char* out, const char* digits);
void uuidText(const std::uint8_t uuid[16], char* out);

}  // namespace dravkit
