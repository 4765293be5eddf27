#pragma once
// Asynchronous HTTP GET: each request runs on a thread of its own and fills a
// shared result that the caller polls. Also the process-wide lookup of the
// user's music service keys, and the cancel watcher of blocking requests.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quor::fetch {

struct Result {
    // Written last by the worker (release); read it (acquire) before any
    // other field.
    std::atomic<bool> done{false};
    int status = 0;
    std::string body;
    std::string error;
    std::int64_t bytes = 0;
};

struct Job {
    std::shared_ptr<Result> result;
    std::string url;
    std::string path; // empty for a GET into memory
};

// Starts a GET into memory (empty path) or a download to `path`. Throws
// std::system_error when no thread can be started.
std::shared_ptr<Result> start(const std::string& url, const std::string& path);

std::string keyFor(const std::string& name);
void setKeyLookup(std::function<std::string(const std::string&)> lookup);

// The body of one request (what the worker thread runs); exposed for tests.
void run(Job& job);

} // namespace quor::fetch

namespace quor {

// Shared by a thread making a blocking request and its watcher: when the
// cancel test answers true, the watcher sets `cancelled` and drops the
// request in flight, whose transfer then ends at its next progress check.
struct CancelWatch {
    std::mutex mutex;
    void* request = nullptr; // the request in flight; null between requests
    bool finished = false;
    std::atomic<bool> cancelled{false};
};

struct CancelWatchRecord {
    CancelWatch* watch = nullptr;
    std::function<bool()>* cancelTest = nullptr;
};

// Thread entry; deletes the record when it ends.
void cancelWatchThread(CancelWatchRecord* record);

} // namespace quor
