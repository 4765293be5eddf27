#include "cq/net/fetch.h"

#include "cq/net/transfer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace quor::fetch {
namespace {

constexpr std::uint64_t kBodyLimit = 33554432; // 32 MiB
constexpr std::size_t kErrorBuffer = 128;

struct Lookup {
    std::mutex mutex;
    std::function<std::string(const std::string&)> function;
};
Lookup& lookup() {
    static Lookup* l = new Lookup; // lives until the process ends
    return *l;
}

std::string errorText(const cq::net::detail::Transfer& t) {
    if (t.code <= 0) return t.message;
    return cq::net::detail::errorText(t.message, t.code, kErrorBuffer);
}

// "cannot move the download to PATH (reason)", cut as every error text is.
std::string moveError(const std::string& path, const std::string& reason) {
    std::string e = "cannot move the download to " + path + " (" + reason + ")";
    if (e.size() > kErrorBuffer - 1) e.resize(kErrorBuffer - 1);
    return e;
}

void getInto(Result& r, const std::string& url) {
    cq::net::detail::Transfer t;
    t.url = url;
    t.onChunk = [&](const char* data, std::size_t size) {
        if (r.body.size() + size > kBodyLimit) return false;
        r.body.append(data, size);
        return true;
    };
    if (!cq::net::detail::run(t)) r.error = t.code == -1 ? "too long an answer" : errorText(t);
    r.status = t.status;
}

// Returns whether the transfer ran to its end; `writesOk` whether every write
// to the file succeeded.
bool streamTo(Result& r, const std::string& url, std::FILE* file, std::int64_t& written, bool& writesOk) {
    cq::net::detail::Transfer t;
    t.url = url;
    int status = 0;
    t.onAnswer = [&](int s, std::int64_t) { status = s; };
    t.onChunk = [&](const char* data, std::size_t size) {
        if (status < 200 || status > 299) return true; // read and dropped
        if (std::fwrite(data, 1, size, file) != size) {
            writesOk = false;
            return false;
        }
        written += std::int64_t(size);
        return true;
    };
    bool ok = cq::net::detail::run(t);
    r.status = t.status;
    if (!ok) r.error = t.code == -1 ? "the disk is full or cannot be written" : errorText(t);
    return ok;
}

} // namespace

void run(Job& job) {
    Result& r = *job.result;
    if (job.path.empty()) {
        getInto(r, job.url);
    } else {
        const std::string part = job.path + ".part";
        std::FILE* file = std::fopen(part.c_str(), "wb");
        if (!file) {
            r.error = "cannot write " + part;
        } else {
            std::int64_t written = 0;
            bool writesOk = true;
            bool ok = streamTo(r, job.url, file, written, writesOk);
            if (std::fclose(file) != 0) writesOk = false;
            if (ok && writesOk && (r.status < 200 || r.status > 299)) r.error = "HTTP " + std::to_string(r.status);
            if (ok && writesOk && r.error.empty()) {
                std::error_code ec;
                std::filesystem::rename(part, job.path, ec);
                if (!ec) r.bytes = written;
                else r.error = moveError(job.path, ec.message());
            } else if (r.error.empty()) {
                r.error = "the download failed";
            }
            std::error_code ec;
            std::filesystem::remove(part, ec);
        }
    }
    r.done.store(true, std::memory_order_release);
}

std::shared_ptr<Result> start(const std::string& url, const std::string& path) {
    auto result = std::make_shared<Result>();
    auto* job = new Job{result, url, path};
    try {
        std::thread([job] {
            run(*job);
            delete job;
        }).detach();
    } catch (...) {
        delete job;
        throw;
    }
    return result;
}

std::string keyFor(const std::string& name) {
    std::lock_guard<std::mutex> lock(lookup().mutex);
    if (!lookup().function) return {};
    std::string key = lookup().function(name);
    // Requests that carry this key stay on https and on their own host.
    cq::net::detail::noteServiceKey(key);
    return key;
}

void setKeyLookup(std::function<std::string(const std::string&)> function) {
    std::lock_guard<std::mutex> lock(lookup().mutex);
    lookup().function = std::move(function);
}

} // namespace quor::fetch

namespace quor {

void cancelWatchThread(CancelWatchRecord* record) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::unique_lock<std::mutex> lock(record->watch->mutex);
        if (record->watch->finished) break;
        if (!(*record->cancelTest)()) continue;
        record->watch->cancelled.exchange(true);
        record->watch->request = nullptr;
        break;
    }
    delete record;
}

} // namespace quor
