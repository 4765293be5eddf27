#include "dravkit/log.h"

#include "dravkit/folders.h"
#include "dravkit/keynames.h"
#include "dravkit/log_state.h"
#include "dravkit/sys/shims.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravkit {
namespace {

// Everything below is made on first use and never destroyed, so that lines
// logged while static objects are torn down still go out.
struct ListenerSlot {
    std::mutex mutex;
    LogListener listener;
    std::atomic<bool> set{false};
};

ListenerSlot& listenerSlot() {
    static ListenerSlot* slot = new ListenerSlot;
    return *slot;
}

LogFile& logFile() {
    static LogFile* file = new LogFile;
    return *file;
}

std::string logText(const char* format, va_list args) {
    return windowsKeyNames(vformatString(format, args));
}

// mkdir -p; the data folder itself may not exist yet on a fresh account.
void makeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        ::mkdir(part.c_str(), 0700);  // existing folders are fine
        if (slash == std::string::npos) break;
    }
}

}  // namespace

std::string vformatString(const char* format, va_list args) {
    if (!format) return {};
    va_list measure;
    va_copy(measure, args);
    int count = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (count <= 0) return {};
    std::string out(static_cast<std::size_t>(count) + 1, '\0');
    va_list again;
    va_copy(again, args);
    std::vsnprintf(out.data(), out.size(), format, again);
    va_end(again);
    out.resize(static_cast<std::size_t>(count));
    return out;
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = vformatString(format, args);
    va_end(args);
    return out;
}

std::string& programName() {
    static std::string* name = new std::string("dravkit");
    return *name;
}

void setProgramName(const char* name) { programName() = name ? name : ""; }

// ---- history --------------------------------------------------------------

LogHistory& logHistory() {
    static LogHistory* history = new LogHistory;
    return *history;
}

void recordLog(const char* tag, const std::string& text, bool error) {
    LogEntry entry;
    entry.time = std::chrono::duration<double>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    entry.tag = tag ? tag : "";
    entry.text = text;
    entry.error = error;
    entry.mainThread = isMainThread();
    LogHistory& history = logHistory();
    std::lock_guard lock(history.mutex);
    history.entries.push_back(std::move(entry));
    ++history.total;
    while (history.entries.size() > LogHistory::kLimit) history.entries.pop_front();
}

std::uint64_t logCount() {
    LogHistory& history = logHistory();
    std::lock_guard lock(history.mutex);
    return history.total;
}

std::vector<LogEntry> logLinesSince(std::size_t count) {
    LogHistory& history = logHistory();
    std::lock_guard lock(history.mutex);
    std::size_t held = history.entries.size();
    std::size_t first = (count == 0 || count >= held) ? 0 : held - count;
    return std::vector<LogEntry>(history.entries.begin() + static_cast<std::ptrdiff_t>(first),
                                 history.entries.end());
}

// ---- listener -------------------------------------------------------------

LogListener& logListenerSlot() { return listenerSlot().listener; }
std::mutex& logListenerMutex() { return listenerSlot().mutex; }

void setLogListener(LogListener listener) {
    ListenerSlot& slot = listenerSlot();
    std::lock_guard lock(slot.mutex);
    slot.listener = std::move(listener);
    slot.set.store(static_cast<bool>(slot.listener));
}

void callLogListener(const char* tag, const std::string& text, bool error) {
    ListenerSlot& slot = listenerSlot();
    if (!slot.set.load()) return;  // no lock at all without a listener
    std::lock_guard lock(slot.mutex);
    if (slot.listener) slot.listener(tag, text, error);
}

// ---- log file -------------------------------------------------------------

std::string logFolder() {
    const std::string& data = localAppDataFolder();
    if (data.empty()) return {};
    return data + "/CadrellQuor/Logs";
}

std::string logFilePath() {
    std::string folder = logFolder();
    if (folder.empty()) return {};
    return folder + "/cadrellquor.log";
}

void LogFile::open() {
    if (folder.empty()) return;
    makeFolders(folder);
    std::string path = folder + "/cadrellquor.log";
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st;
    size = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void LogFile::rotate() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    std::string path = folder + "/cadrellquor.log";
    std::string previous = folder + "/cadrellquor.1.log";
    ::rename(path.c_str(), previous.c_str());  // on failure the open appends to the full file
    open();
}

void LogFile::write(const std::string& record) {
    if (fd >= 0 && size + record.size() > kLimit) rotate();
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < record.size()) {
        ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    size += done;
}

void writeLogFile(const std::string& line) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localTime(now.tv_sec, &local);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%5lu] ",
                  static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                  static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                  static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec),
                  static_cast<unsigned>(now.tv_nsec / 1000000),
                  static_cast<unsigned long>(::gettid()));
    std::string record;
    record.reserve(std::char_traits<char>::length(prefix) + line.size() + 2);
    record += prefix;
    record += line;
    record += "\r\n";

    LogFile& file = logFile();
    std::lock_guard lock(file.mutex);
    if (!file.opened) {
        file.opened = true;
        file.folder = logFolder();
        file.open();
    }
    file.write(record);
}

// ---- the two entry points -------------------------------------------------

void logMessage(const char* tag, const char* format, ...) {
    if (!tag) tag = "";
    va_list args;
    va_start(args, format);
    std::string text = logText(format, args);
    va_end(args);

    lockStream(stdout);
    std::fprintf(stdout, "[%s] %s\n", tag, text.c_str());
    std::fflush(stdout);
    unlockStream(stdout);

    std::string line;
    line.reserve(text.size() + std::char_traits<char>::length(tag) + 3);
    line += '[';
    line += tag;
    line += "] ";
    line += text;
    writeLogFile(line);
    recordLog(tag, text, false);
    callLogListener(tag, text, false);
}

void logError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = logText(format, args);
    va_end(args);

    const std::string& name = programName();
    std::fprintf(stderr, "%s: error: %s\n", name.c_str(), text.c_str());
    std::fflush(stderr);

    writeLogFile(name + ": error: " + text);
    recordLog("error", text, true);
    callLogListener("error", text, true);
}

}  // namespace dravkit
