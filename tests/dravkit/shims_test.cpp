#include "dravkit/sys/shims.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dravkit;

TEST(Shims, Win32ErrorsMapToErrno) {
    struct Case {
        std::uint32_t win32;
        int err;
    } cases[] = {{2, ENOENT},   {3, ENOENT},       {123, ENOENT}, {5, EACCES}, {32, EACCES},
                 {6, EBADF},    {8, ENOMEM},       {14, ENOMEM},  {33, EWOULDBLOCK},
                 {997, EWOULDBLOCK}, {80, EEXIST}, {183, EEXIST}, {87, EIO},  {0, EIO}};
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(errnoFromWin32(c.win32), -1);
        EXPECT_EQ(errno, c.err) << c.win32;
    }
}

TEST(Shims, TextConversionRoundTripsAndRejectsMalformedInput) {
    const char* samples[] = {"plain", "Größe ✂ 編集", "emoji 😀 and 𝄞", "\x7F"};
    for (const char* s : samples) {
        std::u16string wide = toWide(s);
        EXPECT_FALSE(wide.empty()) << s;
        EXPECT_EQ(toUtf8(wide.c_str()), s);
    }
    EXPECT_EQ(toWide("😀"), std::u16string(u"\xD83D\xDE00"));

    const char* badUtf8[] = {"\xC0\x80",          // overlong zero
                             "a\x80",             // stray continuation byte
                             "\xE2\x8C",          // cut short
                             "\xED\xA0\x80",      // an encoded surrogate
                             "\xF4\x90\x80\x80",  // above U+10FFFF
                             "\xFF"};
    for (const char* s : badUtf8) EXPECT_TRUE(toWide(s).empty()) << s;
    EXPECT_TRUE(toWide(nullptr).empty());
    EXPECT_TRUE(toWide("").empty());

    const char16_t loneHigh[] = {u'a', 0xD800, u'b', 0};
    const char16_t loneLow[] = {0xDC00, 0};
    EXPECT_TRUE(toUtf8(loneHigh).empty());
    EXPECT_TRUE(toUtf8(loneLow).empty());
    EXPECT_TRUE(toUtf8(nullptr).empty());
}

TEST(Shims, ExecutablePathReportsTheSizeItNeeds) {
    std::uint32_t size = 0;
    EXPECT_EQ(executablePath(nullptr, &size), -1);
    ASSERT_GT(size, 1u);
    std::vector<char> small(size - 1);
    std::uint32_t tooSmall = size - 1;
    EXPECT_EQ(executablePath(small.data(), &tooSmall), -1);
    EXPECT_EQ(tooSmall, size);
    std::vector<char> exact(size);
    EXPECT_EQ(executablePath(exact.data(), nullptr), -1);
    ASSERT_EQ(executablePath(exact.data(), &size), 0);
    std::string path(exact.data());
    EXPECT_EQ(path.size() + 1, size);
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("test_dravkit"), std::string::npos);
}

TEST(Shims, TemporaryFolderEndsInSlashAndReportsItsFullLength) {
    char buffer[512];
    std::size_t needed = systemString(kTemporaryFolder, buffer, sizeof buffer);
    ASSERT_GT(needed, 1u);
    EXPECT_EQ(std::strlen(buffer) + 1, needed);
    EXPECT_EQ(buffer[needed - 2], '/');

    char one[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(systemString(kTemporaryFolder, one, 1), needed);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], 'x');
    EXPECT_EQ(systemString(kTemporaryFolder, nullptr, 0), needed);

    errno = 0;
    EXPECT_EQ(systemString(1, buffer, sizeof buffer), 0u);
    EXPECT_EQ(errno, EINVAL);
}

TEST(Shims, ExclusiveLockWithoutWaitFailsAtOnceWhileHeld) {
    ScratchDir dir;
    std::string path = dir.write("lock", "x");
    int a = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    int b = ::open(path.c_str(), O_RDWR | O_CLOEXEC);  // a second holder
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(lockFile(a, kLockExclusive | kLockNoWait), 0);
    errno = 0;
    EXPECT_EQ(lockFile(b, kLockExclusive | kLockNoWait), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(lockFile(b, kLockShared | kLockNoWait), -1);
    EXPECT_EQ(lockFile(a, kLockUnlock), 0);
    EXPECT_EQ(lockFile(b, kLockShared | kLockNoWait), 0);
    EXPECT_EQ(lockFile(a, kLockShared | kLockNoWait), 0);  // shared locks coexist
    ::close(a);
    ::close(b);
    errno = 0;
    EXPECT_EQ(lockFile(a, kLockExclusive), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(Shims, SignalProcessTestsAndEndsProcesses) {
    struct Case {
        int pid;
        int signal;
        int result;
        int err;
    } cases[] = {
        {::getpid(), 0, 0, 0},
        {::getpid(), 15, -1, EINVAL},  // only 0 and 9 are served
        {0, 0, -1, EINVAL},
        {-5, 9, -1, EINVAL},
        {INT_MAX, 0, -1, ESRCH},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(signalProcess(c.pid, c.signal), c.result) << c.pid << " " << c.signal;
        if (c.result != 0) {
            EXPECT_EQ(errno, c.err) << c.pid << " " << c.signal;
        }
    }

    // A child that ended but was not reaped yet no longer counts as living.
    pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT), 0);
    errno = 0;
    EXPECT_EQ(signalProcess(ended, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    ::waitpid(ended, nullptr, 0);

    pid_t living = ::fork();
    ASSERT_GE(living, 0);
    if (living == 0) {
        ::pause();
        ::_exit(0);
    }
    EXPECT_EQ(signalProcess(living, 0), 0);
    EXPECT_EQ(signalProcess(living, 9), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(living, &status, 0), living);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(Shims, LocalTimeFailsForUnrepresentableSeconds) {
    std::tm tm{};
    ASSERT_EQ(localTime(86400 * 365, &tm), &tm);
    EXPECT_EQ(tm.tm_year, 71);
    EXPECT_EQ(localTime(INT64_MAX, &tm), nullptr);
}

TEST(Shims, MapPagesServesOnlyAnonymousMappings) {
    errno = 0;
    EXPECT_EQ(mapPages(nullptr, 4096, kPageRead, kMapAnonymous, 3, 0), mapFailed());
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(mapPages(nullptr, 4096, kPageRead, 0, 3, 0), mapFailed());
    EXPECT_EQ(errno, ENOSYS);
    errno = 0;
    EXPECT_EQ(mapPages(nullptr, 0, kPageRead, kMapAnonymous, -1, 0), mapFailed());
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(mapPages(nullptr, 4096, kPageRead, kMapAnonymous | kMapFixed, -1, 0), mapFailed());
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(freePages(nullptr, 4096), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(Shims, FixedMappingZeroesPagesAndInnerFreeKeepsTheRange) {
    const std::size_t page = static_cast<std::size_t>(pageSize());
    const int rw = kPageRead | kPageWrite;
    auto* base = static_cast<unsigned char*>(mapPages(nullptr, 4 * page, rw, kMapAnonymous, -1, 0));
    ASSERT_NE(static_cast<void*>(base), mapFailed());
    std::memset(base, 0xAB, 4 * page);

    // Fixed over committed pages: same address, pages zeroed, neighbours kept.
    void* again = mapPages(base + page, page, rw, kMapAnonymous | kMapFixed, -1, 0);
    EXPECT_EQ(again, base + page);
    EXPECT_EQ(base[page], 0);
    EXPECT_EQ(base[2 * page - 1], 0);
    EXPECT_EQ(base[0], 0xAB);
    EXPECT_EQ(base[2 * page], 0xAB);

    // Freeing pages inside the mapping keeps the range ours: they can be
    // committed again at the same address, and the rest stays intact.
    EXPECT_EQ(freePages(base + 2 * page, page), 0);
    EXPECT_EQ(mapPages(base + 2 * page, page, rw, kMapAnonymous | kMapFixed, -1, 0), base + 2 * page);
    EXPECT_EQ(base[2 * page], 0);
    EXPECT_EQ(base[3 * page], 0xAB);

    EXPECT_EQ(freePages(base, page), 0);  // the base releases the whole mapping
    errno = 0;
    EXPECT_EQ(mapPages(base, page, rw, kMapAnonymous | kMapFixed, -1, 0), mapFailed());
    EXPECT_EQ(errno, EIO);  // no longer ours: nothing is placed there
}

TEST(Shims, ReadAtReadsToTheEndWithoutMovingThePosition) {
    ScratchDir dir;
    std::string path = dir.write("ten", "0123456789");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
    char buffer[100] = {};
    EXPECT_EQ(readAt(fd, buffer, 100, 4), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2);
    EXPECT_EQ(readAt(fd, buffer, 5, 20), 0);
    ::close(fd);
    errno = 0;
    EXPECT_EQ(readAt(fd, buffer, 5, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(Shims, RenamesReplaceOrRefuseAsAsked) {
    ScratchDir dir;
    std::string a = dir.write("a", "A"), b = dir.write("b", "B");

    errno = 0;
    EXPECT_EQ(renameExclusive(a.c_str(), b.c_str(), 0), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(renameExclusive(a.c_str(), b.c_str(), kRenameExclusive), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readWhole(a), "A");
    EXPECT_EQ(readWhole(b), "B");

    std::string c = dir.file("c");
    EXPECT_EQ(renameExclusive(a.c_str(), c.c_str(), kRenameExclusive), 0);
    EXPECT_EQ(readWhole(c), "A");
    EXPECT_EQ(::access(a.c_str(), F_OK), -1);

    EXPECT_EQ(renameFile(c.c_str(), b.c_str()), 0);
    EXPECT_EQ(readWhole(b), "A");

    errno = 0;
    EXPECT_EQ(renameFile("", b.c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(renameExclusive(b.c_str(), "", kRenameExclusive), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(Shims, FileStatusGivesSizeModeAndPreciseTimes) {
    ScratchDir dir;
    std::string path = dir.write("f", "hello");
    struct timespec times[2] = {{1000, 5}, {2000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    FileStatus byPath, byFd;
    ASSERT_EQ(fileStatus(path.c_str(), &byPath), 0);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(fileStatusOf(fd, &byFd), 0);
    ::close(fd);
    for (const FileStatus* s : {&byPath, &byFd}) {
        EXPECT_EQ(s->size, 5);
        EXPECT_TRUE(S_ISREG(s->mode));
        EXPECT_EQ(s->mtime, 2000);
        EXPECT_EQ(s->mtim.sec, 2000);
        EXPECT_EQ(s->mtim.nsec, 123456789);
        EXPECT_EQ(s->atim.sec, 1000);
        EXPECT_EQ(s->atim.nsec, 5);
        EXPECT_GT(s->ctim.sec, 0);
    }
    EXPECT_EQ(byPath.ino, byFd.ino);

    // A time before 1970 reads as {0, 0}.
    struct timespec early[2] = {{-100, 0}, {-100, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), early, 0) == 0) {
        ASSERT_EQ(fileStatus(path.c_str(), &byPath), 0);
        EXPECT_EQ(byPath.mtim.sec, 0);
        EXPECT_EQ(byPath.mtim.nsec, 0);
    }

    errno = 0;
    EXPECT_EQ(fileStatus("", &byPath), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(fileStatus(dir.file("missing").c_str(), &byPath), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(Shims, ResolvePathGivesTheCanonicalPath) {
    ScratchDir dir;
    std::string target = dir.write("target", "x");
    std::string link = dir.file("link");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    char* canonicalDir = ::realpath(dir.path().c_str(), nullptr);
    std::string expected = std::string(canonicalDir) + "/target";
    std::free(canonicalDir);

    char* owned = resolvePath((dir.path() + "/./link").c_str(), nullptr);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(std::string(owned), expected);
    std::free(owned);

    std::vector<char> buffer(4096);
    EXPECT_EQ(resolvePath(link.c_str(), buffer.data()), buffer.data());
    EXPECT_EQ(std::string(buffer.data()), expected);

    errno = 0;
    EXPECT_EQ(resolvePath("", nullptr), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(resolvePath(dir.file("missing").c_str(), nullptr), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(Shims, ResolvePathIntoABufferStopsAt4096Bytes) {
    ScratchDir dir;
    char* canonicalDir = ::realpath(dir.path().c_str(), nullptr);
    std::string deep = canonicalDir;
    std::free(canonicalDir);
    while (deep.size() < 3990) {  // folders up to 3990 bytes, then short file names
        std::size_t length = std::min<std::size_t>(200, 3990 - deep.size() - 1);
        deep += '/';
        deep.append(length, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    char* home = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(deep.c_str()), 0);  // name the files relative to stay short
    auto fileOfLength = [&](std::size_t total) {
        std::string name(total - deep.size() - 1, 'f');
        ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        return name;
    };
    std::string fits = fileOfLength(4095), tooLong = fileOfLength(4096);
    std::vector<char> buffer(4096);
    EXPECT_EQ(resolvePath(fits.c_str(), buffer.data()), buffer.data());
    EXPECT_EQ(std::strlen(buffer.data()), 4095u);
    errno = 0;
    char* r = resolvePath(tooLong.c_str(), buffer.data());
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(::chdir(home), 0);
    std::free(home);
}

TEST(Shims, EnvironmentCallsRefuseBadNamesAndKeepValuesUnlessAsked) {
    const char* bad[] = {nullptr, "", "A=B"};
    for (const char* name : bad) {
        errno = 0;
        EXPECT_EQ(setEnv(name, "v", 1), -1);
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_EQ(unsetEnv(name), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    const char* name = "CQ_SHIMS_TEST_VARIABLE";
    ASSERT_EQ(setEnv(name, "first", 0), 0);
    EXPECT_STREQ(std::getenv(name), "first");
    EXPECT_EQ(setEnv(name, "second", 0), 0);
    EXPECT_STREQ(std::getenv(name), "first");
    EXPECT_EQ(setEnv(name, nullptr, 1), 0);
    EXPECT_STREQ(std::getenv(name), "");
    EXPECT_EQ(setEnv(name, "third", 0), 0);  // an empty value counts as none
    EXPECT_STREQ(std::getenv(name), "third");
    EXPECT_EQ(unsetEnv(name), 0);
    EXPECT_EQ(std::getenv(name), nullptr);
}

TEST(Shims, MemoryCountersCheckArgumentsAndReadTheProcess) {
    BasicMemoryInfo basic{};
    struct Case {
        int task;
        int flavour;
        std::uint32_t capacity;
    } bad[] = {{kCurrentTask, kBasicInfo, 11}, {kCurrentTask, 21, 12}, {2, kBasicInfo, 12}};
    for (auto c : bad) EXPECT_EQ(processMemoryInfo(c.task, c.flavour, &basic, &c.capacity), 4);
    std::uint32_t capacity = 12;
    EXPECT_EQ(processMemoryInfo(kCurrentTask, kBasicInfo, nullptr, &capacity), 4);
    EXPECT_EQ(processMemoryInfo(kCurrentTask, kBasicInfo, &basic, nullptr), 4);

    capacity = 40;
    ASSERT_EQ(processMemoryInfo(kCurrentTask, kBasicInfo, &basic, &capacity), 0);
    EXPECT_EQ(capacity, 12u);
    EXPECT_GT(basic.residentBytes, 0u);
    EXPECT_GE(basic.peakResidentBytes, basic.residentBytes);
    EXPECT_GT(basic.virtualBytes, 0u);
    EXPECT_EQ(basic.residentBytes % 1024, 0u);

    // Touching 64 MiB of private memory shows in the footprint.
    VmMemoryInfo before{}, after{};
    capacity = 12;
    ASSERT_EQ(processMemoryInfo(kCurrentTask, kVmInfo, &before, &capacity), 0);
    std::vector<char> block(64 << 20, 1);
    capacity = 12;
    ASSERT_EQ(processMemoryInfo(kCurrentTask, kVmInfo, &after, &capacity), 0);
    EXPECT_EQ(after.pageSize, static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(after.regionCount, 0u);
    EXPECT_GE(after.footprintBytes, before.footprintBytes + (48u << 20));
    EXPECT_GE(after.peakFootprintBytes, after.footprintBytes);
    EXPECT_EQ(block[12345], 1);
}

TEST(Shims, UuidsAreVersionFourWithTheirText) {
    std::uint8_t a[16], b[16];
    ASSERT_EQ(newUuid(a), 0);
    ASSERT_EQ(newUuid(b), 0);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    char text[37];
    uuidText(a, text);
    std::string s(text);
    ASSERT_EQ(s.size(), 36u);
    EXPECT_EQ(s[14], '4');
    EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos);
    for (int dash : {8, 13, 18, 23}) EXPECT_EQ(s[dash], '-');

    const std::uint8_t known[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    uuidToText(known, text, "0123456789abcdef");
    EXPECT_STREQ(text, "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(Shims, MainThreadIsTheFirstThread) {
    EXPECT_TRUE(isMainThread());
    bool other = true;
    std::thread([&] { other = isMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(Shims, ThreadServiceClassLowersThePriority) {
    int result = -1, nice = 0;
    std::thread([&] {
        result = setThreadQos(9, 0);
        errno = 0;
        nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    }).join();
    EXPECT_EQ(result, 0);
    EXPECT_GT(nice, 0);
    std::thread([&] {
        result = setThreadQos(33, 0);  // needs rights a user may lack
        nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    }).join();
    EXPECT_TRUE(result == EINVAL || (result == 0 && nice < 0)) << result;
}

}  // namespace
