// A second launch meeting the running instance: real processes over the
// real socket. The second process is this test binary again, running only
// the disabled Peer test below.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cq/app/doc_window.h"
#include "cq/app/settings_file.h"
#include "cq/app/single_instance.h"
#include "cq/platform/user_socket.h"
#include "dravkit/log.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/cq/app/headless_windows.h"

extern char** environ;

using namespace cq::app;
namespace fs = std::filesystem;

namespace {

constexpr int kFirstCode = 10;
constexpr int kAloneCode = 11;

// The second launch: hands CQ_HANDOVER_FILE to the instance in
// CQ_HANDOVER_FOLDER and exits with what came of it.
TEST(HandoverPeer, DISABLED_Launch) {
    const char* folder = std::getenv("CQ_HANDOVER_FOLDER");
    const char* file = std::getenv("CQ_HANDOVER_FILE");
    ASSERT_TRUE(folder && file);
    std::string error;
    const Handover h = handOver(folder, handoverText(file), error);
    std::exit(h == Handover::HandedOver ? 0 : h == Handover::Failed ? 1 : h == Handover::First ? kFirstCode : kAloneCode);
}

class Handovers : public cq::app::testing::HeadlessWindows {
protected:
    void SetUp() override {
        HeadlessWindows::SetUp();
        automationRun() = false;
        char pattern[] = "/tmp/cq-instance-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::create_directory(folder + "/work");
        std::string error;
        ASSERT_EQ(handOver(folder, "", error), Handover::First) << error;
        restartLog();
    }
    void TearDown() override {
        listener.reset();
        HeadlessWindows::TearDown();
        fs::remove_all(folder);
    }
    void listen(uid_t uid = ::getuid()) {
        listener = std::make_unique<InstanceListener>(instanceSocketPath(folder), receiveHandover, uid);
        std::string error;
        ASSERT_TRUE(listener->start(error)) << error;
    }
    pid_t launch(const std::string& file) {
        char self[4096] = {};
        EXPECT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        std::vector<std::string> env = {"CQ_HANDOVER_FOLDER=" + folder, "CQ_HANDOVER_FILE=" + file};
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=HandoverPeer.DISABLED_Launch";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {self, filter.data(), disabled.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, (folder + "/work").c_str());
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, self, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // Runs the main context and the shell's ticks until `done` or 20 s.
    template <class Done>
    bool pump(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    int finish(pid_t pid) {
        int status = -1;
        pump([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        pump([] { return true; });
        tick();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<std::string> lines() { return tap->lines(); }
    // Lines from now on only.
    void restartLog() {
        tap.reset();  // one listener at a time
        tap = std::make_unique<apptest::LogTap>("app");
    }
    bool logged(const std::string& text) {
        const std::vector<std::string> l = lines();
        return std::find(l.begin(), l.end(), text) != l.end();
    }

    std::string folder;
    std::unique_ptr<apptest::LogTap> tap;
    std::unique_ptr<InstanceListener> listener;
};

TEST_F(Handovers, RelativePathArrivesAbsoluteAndOpens) {
    listen();
    ASSERT_NE(openWindow("", true), nullptr);
    EXPECT_EQ(finish(launch("clips/../take 1.cquor")), 0);
    EXPECT_TRUE(logged("another instance handed over 1 file(s)"));
    EXPECT_EQ(documentWindows().size(), 2u);
    ASSERT_FALSE(settings().recent.empty());
    EXPECT_EQ(settings().recent.front(), folder + "/work/take 1.cquor");
}

TEST_F(Handovers, NoFileOnlyFocusesTheCurrentWindow) {
    listen();
    DocWindow* first = openWindow("", true);
    ASSERT_NE(first, nullptr);
    const std::vector<std::string> recent = settings().recent;
    EXPECT_EQ(finish(launch("")), 0);
    EXPECT_TRUE(logged("another instance handed over 0 file(s)"));
    EXPECT_EQ(documentWindows().size(), 1u);
    EXPECT_EQ(currentWindow(), first);
    EXPECT_EQ(settings().recent, recent);
}

TEST_F(Handovers, WaitsWhileTheFirstWindowIsBeingMade) {
    listen();
    const pid_t pid = launch("later.cquor");
    // The window's app is made while the handover arrives.
    const AppFactory fake = cq::app::testing::fakeFactory(log, behaviour);
    setAppFactory([&](const quor::QuorOptions& options) {
        EXPECT_TRUE(pump([&] { return logged("another instance handed over 1 file(s)"); }));
        return fake(options);
    });
    ASSERT_NE(openWindow("", true), nullptr);
    setAppFactory(fake);
    EXPECT_TRUE(logged("a window is being made: the handover waits for it"));
    EXPECT_EQ(documentWindows().size(), 1u);
    EXPECT_EQ(finish(pid), 0);
    EXPECT_EQ(documentWindows().size(), 2u);
    ASSERT_FALSE(settings().recent.empty());
    EXPECT_EQ(settings().recent.front(), folder + "/work/later.cquor");
}

TEST_F(Handovers, WithoutTheSocketTheSecondRunsAloneAfterItsSearch) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(finish(launch("x.cquor")), kAloneCode);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
}

TEST_F(Handovers, AnotherUsersPeerOpensNothing) {
    listen(::getuid() + 1);
    ASSERT_NE(openWindow("", true), nullptr);
    EXPECT_EQ(finish(launch("x.cquor")), 1);  // refused, so never acknowledged
    EXPECT_TRUE(logged("a handover from another user's process was refused: nothing opened"));
    EXPECT_EQ(documentWindows().size(), 1u);
}

TEST_F(Handovers, AnInstanceThatNeverAnswersFailsTheLaunch) {
    std::string error;
    const int silent = cq::platform::listenUserSocket(instanceSocketPath(folder), error);  // never read
    ASSERT_GE(silent, 0) << error;
    EXPECT_EQ(finish(launch("x.cquor")), 1);
    ::close(silent);
}

// Raw peers in this process: what reaches the listener byte for byte.
TEST_F(Handovers, MessagesAreSplitBoundedAndWhole) {
    listen();
    ASSERT_NE(openWindow("", true), nullptr);
    auto frame = [](std::uint32_t n, const std::string& body) {
        return std::string{char(n >> 24), char(n >> 16 & 255), char(n >> 8 & 255), char(n & 255)} + body;
    };
    struct Case {
        std::string bytes;
        std::string line;
        bool acknowledged;
        std::size_t windows;
    };
    const Case cases[] = {
        {frame(7, "\n\n/a.cq"), "another instance handed over 1 file(s)", true, 2},
        {frame(2, "\n\n"), "another instance handed over 0 file(s)", true, 2},
        {frame(70000, "x"), "a handover of 70000 bytes was refused (at most 65536): nothing opened", false, 2},
        {frame(10, "/cut"), "a handover ended before its message was whole: nothing opened", false, 2},
        {frame(3, "\xff\xfe/"), "a handover that is not UTF-8 text was refused: nothing opened", false, 2},
    };
    for (const Case& c : cases) {
        restartLog();
        std::string error;
        const int fd = cq::platform::connectUserSocket(instanceSocketPath(folder), ::getuid(), error);
        ASSERT_GE(fd, 0) << error;
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), ssize_t(c.bytes.size()));
        ::shutdown(fd, SHUT_WR);
        EXPECT_TRUE(pump([&] { return logged(c.line); })) << c.line;
        pump([] { return true; });
        char ack = 0;
        EXPECT_EQ(::recv(fd, &ack, 1, MSG_DONTWAIT) == 1, c.acknowledged) << c.line;
        ::close(fd);
        EXPECT_EQ(documentWindows().size(), c.windows) << c.line;
    }
}

TEST_F(Handovers, AHandoverDuringADialogWaitsForIt) {
    ASSERT_NE(openWindow("", true), nullptr);
    {
        ModalScope dialog;
        receiveHandover("/tmp/after-the-dialog.cquor");
        tick();
        EXPECT_EQ(documentWindows().size(), 1u);
    }
    tick();
    EXPECT_EQ(documentWindows().size(), 2u);
}

TEST(UserSocket, FolderAndAddressChecks) {
    char pattern[] = "/tmp/cq-socket-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    EXPECT_FALSE(cq::platform::fitsSocketAddress(base + "/" + std::string(120, 'x')));
    std::string error;
    fs::create_directory(base + "/open");
    fs::permissions(base + "/open", fs::perms(0755));
    fs::create_symlink(base, base + "/link");
    std::ofstream(base + "/file") << "x";
    const std::pair<std::string, bool> folders[] = {
        {base, true}, {base + "/open", false}, {base + "/link", false}, {base + "/file", false}, {base + "/none", false}};
    for (const auto& [folder, usable] : folders) EXPECT_EQ(cq::platform::checkSocketFolder(folder, error), usable) << folder;
    EXPECT_EQ(cq::platform::listenUserSocket(base + "/" + std::string(120, 'x'), error), -1);
    // A planted regular file is never replaced by the listener.
    std::ofstream(base + "/plain") << "x";
    EXPECT_EQ(cq::platform::listenUserSocket(base + "/plain", error), -1);
    EXPECT_TRUE(fs::exists(base + "/plain"));
    // A leftover socket nobody listens on is taken over.
    int fd = cq::platform::listenUserSocket(base + "/s", error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(fs::status(base + "/s").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(cq::platform::listenUserSocket(base + "/s", error), -1);  // live: refused
    ::close(fd);
    fd = cq::platform::listenUserSocket(base + "/s", error);
    EXPECT_GE(fd, 0) << error;
    ::close(fd);
    fs::remove_all(base);
}

}  // namespace
