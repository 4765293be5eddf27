#pragma once
// The log: every subsystem reports through logMessage (a line under a short
// tag) and logError. Each line, with its shortcut glyphs rewritten to key
// names, goes to the console, the log file, the in-memory history and the
// listener, in that order. Any thread may log at any time, also during
// start-up and while static objects are torn down.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace dravkit {

struct LogEntry {
    double time = 0;  // seconds since 1970-01-01 00:00 UTC
    std::string tag;  // "error" for error lines
    std::string text;
    bool error = false;
    bool mainThread = false;
};

struct LogHistory;  // dravkit/log_state.h

// Runs on the logging thread with the listener's mutex held: it must not
// log, nor install or clear a listener.
using LogListener = std::function<void(const char* tag, const std::string& text, bool error)>;

void logMessage(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf into a string; empty when the text is empty or cannot be formatted.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformatString(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The name error lines begin with: "dravkit" until the program sets its own
// once, early in start-up (neither call is locked).
std::string& programName();
void setProgramName(const char* name);

// The history of the newest 5000 lines.
void recordLog(const char* tag, const std::string& text, bool error);
LogHistory& logHistory();
std::uint64_t logCount();  // every line ever recorded
// The newest count lines, oldest first; all of them for 0 or more than held.
std::vector<LogEntry> logLinesSince(std::size_t count);

// One listener per process; an empty function clears it.
void setLogListener(LogListener listener);
void callLogListener(const char* tag, const std::string& text, bool error);
LogListener& logListenerSlot();
std::mutex& logListenerMutex();

// Writes one line, with the time and thread id in front, to the log file.
void writeLogFile(const std::string& line);

// <data folder>/CadrellQuor/Logs and the file "cadrellquor.log" in it;
// empty when the data folder is unknown.
std::string logFolder();
std::string logFilePath();

}  // namespace dravkit
