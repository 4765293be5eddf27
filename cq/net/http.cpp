#include "cq/net/http.h"

#include "cq/net/transfer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace cq::net {
namespace {

constexpr std::size_t kErrorBuffer = 96;
constexpr std::size_t kKeptErrorBody = 400;

bool is2xx(int status) { return status >= 200 && status <= 299; }

std::string errorText(const detail::Transfer& t) {
    if (t.code <= 0) return t.message;
    return detail::errorText(t.message, t.code, kErrorBuffer);
}

// The message of a transfer that ran to its end with another status than 2xx.
std::string statusError(int status, const std::string& kept) {
    std::string e = "HTTP " + std::to_string(status);
    if (!kept.empty()) e += ": " + kept;
    return e;
}

void keepErrorBody(std::string& kept, const char* data, std::size_t size) {
    if (kept.size() < kKeptErrorBody) kept.append(data, std::min(size, kKeptErrorBody - kept.size()));
}

// Streams the answer into an open file. Returns true when the whole 2xx
// answer is written; `error`, `received`, `cancelled` and `expected` report.
bool streamFile(const std::string& url, std::FILE* file, long receiveTimeoutMs, const ProgressCallback* progress,
                std::int64_t& received, bool& cancelled, std::int64_t& expected, bool& partial, std::string& error) {
    detail::Transfer t;
    t.url = url;
    t.receiveTimeoutMs = receiveTimeoutMs > 0 ? receiveTimeoutMs : 60000;
    int status = 0;
    std::string kept;
    std::string ownError;
    t.onAnswer = [&](int s, std::int64_t length) {
        status = s;
        expected = length;
    };
    t.onChunk = [&](const char* data, std::size_t size) {
        if (!is2xx(status)) {
            keepErrorBody(kept, data, size);
            return true;
        }
        if (std::fwrite(data, 1, size, file) != size) {
            ownError = "the disk is full or cannot be written";
            return false;
        }
        received += std::int64_t(size);
        if (progress && *progress && !(*progress)(received, expected)) {
            cancelled = true;
            ownError = "cancelled";
            return false;
        }
        return true;
    };
    bool ok = detail::run(t);
    partial = t.partial;
    if (!ok) {
        error = t.code == -1 ? ownError : errorText(t);
        return false;
    }
    if (!is2xx(t.status)) {
        error = statusError(t.status, kept);
        return false;
    }
    return true;
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

bool moveIntoPlace(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return !ec;
}

// Makes the destination's folders (failures ignored; the open reports them)
// and opens the part file for writing.
std::FILE* openPartFile(const std::string& destination, const std::string& part, std::string& error) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(destination).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) error = "cannot write " + part;
    return file;
}

} // namespace

bool get(const std::string& url, std::string& body, std::string& error, std::uint64_t limit) {
    body.clear();
    error.clear();
    detail::Transfer t;
    t.url = url;
    int status = 0;
    std::string kept;
    t.onAnswer = [&](int s, std::int64_t) { status = s; };
    t.onChunk = [&](const char* data, std::size_t size) {
        if (!is2xx(status)) {
            keepErrorBody(kept, data, size);
            return true;
        }
        if (body.size() + size > limit) return false;
        body.append(data, size);
        return true;
    };
    if (!detail::run(t)) {
        error = t.code == -1 ? "too long an answer" : errorText(t);
        if (t.code == -1) body.clear();
        return false;
    }
    if (!is2xx(t.status)) {
        error = statusError(t.status, kept);
        return false;
    }
    return true;
}

DownloadProgress downloadWithProgress(const std::string& url, const std::string& destination,
                                      long receiveTimeoutMs, const ProgressCallback& progress) {
    DownloadProgress r;
    const std::string part = destination + ".part";
    std::FILE* file = openPartFile(destination, part, r.error);
    if (!file) return r;
    std::int64_t expected = 0;
    bool partial = false;
    bool streamed = streamFile(url, file, receiveTimeoutMs, &progress, r.received, r.cancelled, expected, partial,
                               r.error);
    bool closed = std::fclose(file) == 0;
    if (!closed && streamed) {
        streamed = false;
        r.error = "the disk is full or cannot be written";
    }
    if (!streamed && partial && !r.cancelled && expected != 0 && expected != r.received) {
        // The connection ended before the announced length: say how far it got.
        streamed = true;
        r.error.clear();
    }
    if (streamed && !r.cancelled) {
        if (expected != 0 && expected != r.received) {
            r.error = "the download stopped at " + std::to_string(r.received) + " of " + std::to_string(expected) +
                      " bytes";
            removeFile(part);
        } else if (moveIntoPlace(part, destination)) {
            r.ok = true;
        } else {
            r.error = "cannot move the download to " + destination;
            removeFile(part);
        }
        return r;
    }
    removeFile(part);
    if (r.error.empty()) r.error = "the download failed";
    return r;
}

bool download(const std::string& url, const std::string& destination, std::string& error) {
    error.clear();
    const std::string part = destination + ".part";
    std::FILE* file = openPartFile(destination, part, error);
    if (!file) return false;
    std::int64_t received = 0, expected = 0;
    bool cancelled = false, partial = false;
    bool streamed = streamFile(url, file, 0, nullptr, received, cancelled, expected, partial, error);
    if (std::fclose(file) != 0 && streamed) {
        streamed = false;
        error = "the disk is full or cannot be written";
    }
    if (streamed && moveIntoPlace(part, destination)) return true;
    if (streamed) error = "cannot move the download to " + destination;
    removeFile(part);
    return false;
}

} // namespace cq::net
