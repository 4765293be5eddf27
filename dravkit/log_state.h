#pragma once
// The log's process-wide state, for code that reads the history directly
// and for tests of the rotating file.

#include "dravkit/log.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace dravkit {

struct LogHistory {
    static constexpr std::size_t kLimit = 5000;
    std::mutex mutex;
    std::deque<LogEntry> entries;  // oldest first, at most kLimit
    std::uint64_t total = 0;
};

// The log file: opened at the first line, kept open, and moved aside to
// "cadrellquor.1.log" (replacing an older one) before a record would take it
// past 5 MiB. Callers hold `mutex` around every call.
struct LogFile {
    static constexpr std::uint64_t kLimit = 5242880;
    std::mutex mutex;
    int fd = -1;
    bool opened = false;  // the first open was tried
    std::uint64_t size = 0;
    std::string folder;

    void open();
    void rotate();
    // Rotates first when the record would pass the limit, then appends it.
    void write(const std::string& record);
};

}  // namespace dravkit
