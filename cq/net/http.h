#pragma once
// Blocking HTTP GET requests: into memory with a byte limit, or into a file
// written under the destination's name + ".part" and moved into place whole.
#include <cstdint>
#include <functional>
#include <string>

namespace cq::net {

struct DownloadProgress {
    bool ok = false;          // the file is in place
    bool cancelled = false;
    std::int64_t received = 0;
    std::string error;
};

// Bytes received so far and the announced total (0 when unknown); false
// cancels the download.
using ProgressCallback = std::function<bool(std::int64_t received, std::int64_t total)>;

bool get(const std::string& url, std::string& body, std::string& error, std::uint64_t limit);
bool download(const std::string& url, const std::string& destination, std::string& error);
DownloadProgress downloadWithProgress(const std::string& url, const std::string& destination,
                                      long receiveTimeoutMs, const ProgressCallback& progress);

} // namespace cq::net
