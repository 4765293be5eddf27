#include "dravkit/log.h"
#include "dravkit/log_state.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sends a standard stream's descriptor into a file while it lives.
class Capture {
public:
    Capture(int fd, std::FILE* stream) : fd_(fd), stream_(stream) {
        std::fflush(stream_);
        saved_ = ::dup(fd_);
        char name[] = "/tmp/cqcaptureXXXXXX";
        file_ = ::mkstemp(name);
        ::unlink(name);
        ::dup2(file_, fd_);
    }
    ~Capture() { finish(); }
    std::string finish() {
        if (saved_ < 0) return text_;
        std::fflush(stream_);
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
        ::lseek(file_, 0, SEEK_SET);
        char chunk[4096];
        for (ssize_t n; (n = ::read(file_, chunk, sizeof chunk)) > 0;) text_.append(chunk, n);
        ::close(file_);
        return text_;
    }

private:
    int fd_;
    std::FILE* stream_;
    int saved_ = -1;
    int file_ = -1;
    std::string text_;
};

struct Heard {
    std::string tag, text;
    bool error;
};

// Installs a listener that keeps what it hears; clears it at the end.
class Listening {
public:
    Listening() {
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool error) {
            heard.push_back({tag, text, error});
        });
    }
    ~Listening() { dravkit::setLogListener(nullptr); }
    std::vector<Heard> heard;
};

std::string unique(const char* what) {
    static int n = 0;
    return dravkit::formatString("%s-%d-%d", what, static_cast<int>(::getpid()), ++n);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Log, FormatStringMeasuresThenFormats) {
    EXPECT_EQ(dravkit::formatString("%d-%s %.2f", 5, "x", 0.5), "5-x 0.50");
    EXPECT_EQ(dravkit::formatString("%s", ""), "");
    std::string big(100000, 'q');
    EXPECT_EQ(dravkit::formatString("<%s>", big.c_str()), "<" + big + ">");
}

TEST(Log, LogFileLivesInTheDataFolder) {
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr) << "the test environment sets XDG_DATA_HOME";
    EXPECT_EQ(dravkit::logFolder(), std::string(data) + "/CadrellQuor/Logs");
    EXPECT_EQ(dravkit::logFilePath(), std::string(data) + "/CadrellQuor/Logs/cadrellquor.log");
}

TEST(Log, MessageReachesEverySinkWithKeyNames) {
    std::string token = unique("sinks");
    Listening listening;
    Capture out(1, stdout);
    dravkit::logMessage("keys", "%s: save with \xE2\x8C\x98S (%d)", token.c_str(), 7);
    std::string console = out.finish();
    std::string text = token + ": save with Ctrl+S (7)";

    EXPECT_EQ(console, "[keys] " + text + "\n");

    auto last = dravkit::logLinesSince(1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].tag, "keys");
    EXPECT_EQ(last[0].text, text);
    EXPECT_FALSE(last[0].error);
    EXPECT_TRUE(last[0].mainThread);
    double now = static_cast<double>(std::time(nullptr));
    EXPECT_NEAR(last[0].time, now, 5.0);

    ASSERT_EQ(listening.heard.size(), 1u);
    EXPECT_EQ(listening.heard[0].tag, "keys");
    EXPECT_EQ(listening.heard[0].text, text);
    EXPECT_FALSE(listening.heard[0].error);

    std::string file = readWhole(dravkit::logFilePath());
    std::regex record("(^|\n)\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[ *\\d+\\] \\[keys\\] " +
                      token + ": save with Ctrl\\+S \\(7\\)\r\n");
    EXPECT_TRUE(std::regex_search(file, record)) << file.substr(file.size() > 400 ? file.size() - 400 : 0);
}

TEST(Log, EmptyMessageIsStillLogged) {
    Capture out(1, stdout);
    dravkit::logMessage("quiet", "%s", "");
    EXPECT_EQ(out.finish(), "[quiet] \n");
    auto last = dravkit::logLinesSince(1);
    EXPECT_EQ(last.at(0).tag, "quiet");
    EXPECT_EQ(last.at(0).text, "");
    std::string file = readWhole(dravkit::logFilePath());
    EXPECT_EQ(file.substr(file.size() - 12), "] [quiet] \r\n");
}

TEST(Log, ErrorLinesNameTheProgram) {
    struct Case {
        const char* name;
        const char* prefix;
    } cases[] = {{nullptr, ": error: "}, {"cadrell-quor", "cadrell-quor: error: "},
                 {"dravkit", "dravkit: error: "}};
    ASSERT_EQ(dravkit::programName(), "dravkit");
    for (const auto& c : cases) {
        dravkit::setProgramName(c.name);
        std::string token = unique("broke");
        Listening listening;
        Capture err(2, stderr);
        dravkit::logError("%s with \xE2\x8C\xAB", token.c_str());
        std::string text = token + " with Backspace";
        EXPECT_EQ(err.finish(), c.prefix + text + "\n");
        auto last = dravkit::logLinesSince(1);
        EXPECT_EQ(last.at(0).tag, "error");
        EXPECT_EQ(last.at(0).text, text);
        EXPECT_TRUE(last.at(0).error);
        ASSERT_EQ(listening.heard.size(), 1u);
        EXPECT_EQ(listening.heard[0].tag, "error");
        EXPECT_TRUE(listening.heard[0].error);
        std::string file = readWhole(dravkit::logFilePath());
        EXPECT_NE(file.find(std::string("] ") + c.prefix + text + "\r\n"), std::string::npos);
    }
}

TEST(Log, ClearedListenerHearsNothing) {
    std::vector<std::string> heard;
    dravkit::setLogListener([&](const char*, const std::string& text, bool) { heard.push_back(text); });
    Capture out(1, stdout);
    dravkit::logMessage("l", "one");
    dravkit::setLogListener(nullptr);
    dravkit::logMessage("l", "two");
    out.finish();
    EXPECT_EQ(heard, std::vector<std::string>{"one"});
}

TEST(Log, HistoryKeepsTheNewest5000Lines) {
    std::uint64_t before = dravkit::logCount();
    for (int i = 1; i <= 5001; ++i) dravkit::recordLog("h", "line " + std::to_string(i), false);
    EXPECT_EQ(dravkit::logCount(), before + 5001);

    auto all = dravkit::logLinesSince(0);
    ASSERT_EQ(all.size(), 5000u);
    EXPECT_EQ(all.front().text, "line 2");  // the 5001st line dropped the first
    EXPECT_EQ(all.back().text, "line 5001");
    EXPECT_EQ(dravkit::logLinesSince(5000).size(), 5000u);
    EXPECT_EQ(dravkit::logLinesSince(99999).size(), 5000u);

    auto three = dravkit::logLinesSince(3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].text, "line 4999");
    EXPECT_EQ(three[2].text, "line 5001");
}

TEST(Log, LinesFromManyThreadsArriveWholeEverywhere) {
    constexpr int kThreads = 8, kLines = 250;
    std::string token = unique("mt");
    std::atomic<int> heard{0};
    dravkit::setLogListener([&](const char* tag, const std::string&, bool) {
        if (std::string(tag) == "mt") ++heard;
    });
    std::uint64_t before = dravkit::logCount();
    Capture out(1, stdout);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < kLines; ++n)
                dravkit::logMessage("mt", "%s thread %d line %d \xE2\x87\xA7\xE2\x8C\x98Z", token.c_str(), t, n);
        });
    for (auto& th : threads) th.join();
    std::string console = out.finish();
    dravkit::setLogListener(nullptr);

    constexpr int kAll = kThreads * kLines;
    EXPECT_EQ(heard.load(), kAll);
    EXPECT_EQ(dravkit::logCount(), before + kAll);
    auto entries = dravkit::logLinesSince(kAll);
    for (const auto& e : entries) {
        EXPECT_EQ(e.tag, "mt");
        EXPECT_FALSE(e.mainThread);
    }

    // Every line exactly once and whole on the console and in the file.
    auto expectAllOnce = [&](const std::vector<std::string>& lines, const std::string& before,
                             const std::string& after) {
        std::set<std::string> seen;
        for (const auto& line : lines) {
            std::size_t at = line.find(before + token);
            if (at == std::string::npos) continue;
            EXPECT_TRUE(seen.insert(line.substr(at)).second) << line;
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(kAll));
        for (int t = 0; t < kThreads; ++t)
            for (int n = 0; n < kLines; ++n)
                EXPECT_TRUE(seen.count(dravkit::formatString("%s%s thread %d line %d Ctrl+Shift+Z%s",
                                                             before.c_str(), token.c_str(), t, n,
                                                             after.c_str())))
                    << t << " " << n;
    };
    std::vector<std::string> consoleLines = linesOf(console);
    EXPECT_EQ(consoleLines.size(), static_cast<std::size_t>(kAll));
    expectAllOnce(consoleLines, "[mt] ", "");
    // The file may have reached its size limit meanwhile (the folder outlives test runs):
    // earlier lines are then in the one before it.
    std::string path = dravkit::logFilePath();
    std::string rotated = path.substr(0, path.size() - 4) + ".1.log";
    expectAllOnce(linesOf(readWhole(rotated) + readWhole(path)), "[mt] ", "\r");
}

class LogFileTest : public testing::Test {
protected:
    ScratchDir dir;
    std::string folder = dir.path() + "/data/CadrellQuor/Logs";
    std::string current = folder + "/cadrellquor.log";
    std::string previous = folder + "/cadrellquor.1.log";

    static std::int64_t sizeOf(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
    }
};

TEST_F(LogFileTest, OpensInMissingFoldersAndAppends) {
    dravkit::LogFile file;
    file.folder = folder;
    file.open();
    ASSERT_GE(file.fd, 0);
    file.write("one\r\n");
    ::close(file.fd);

    dravkit::LogFile again;  // a later run appends
    again.folder = folder;
    again.open();
    EXPECT_EQ(again.size, 5u);
    again.write("two\r\n");
    ::close(again.fd);
    EXPECT_EQ(readWhole(current), "one\r\ntwo\r\n");
    struct stat st;
    ASSERT_EQ(::stat(current.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the log names the user's files
}

TEST_F(LogFileTest, RotatesOnlyWhenARecordWouldPassFiveMebibytes) {
    const std::size_t n = 10;
    dravkit::LogFile file;
    file.folder = folder;
    file.open();
    ASSERT_GE(file.fd, 0);
    file.write(std::string(dravkit::LogFile::kLimit - n, 'a'));
    ::close(::open(previous.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));

    file.write(std::string(n, 'b'));  // exactly 5 MiB: no rotation
    EXPECT_EQ(sizeOf(current), static_cast<std::int64_t>(dravkit::LogFile::kLimit));
    EXPECT_EQ(sizeOf(previous), 0);

    file.write("c");  // one byte more: the full file moves aside first
    EXPECT_EQ(sizeOf(previous), static_cast<std::int64_t>(dravkit::LogFile::kLimit));
    EXPECT_EQ(readWhole(current), "c");
    EXPECT_EQ(file.size, 1u);
    ::close(file.fd);
}

TEST_F(LogFileTest, NoFolderMeansNoFile) {
    dravkit::LogFile file;
    file.open();
    EXPECT_LT(file.fd, 0);
    file.write("lost\r\n");
    EXPECT_EQ(file.size, 0u);
}

}  // namespace
