#pragma once
// One GET request with libcurl, shared by the two HTTP families: http and
// https only (also on redirects), the program's user agent and time-outs, a
// service key kept to https and to its own host.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace cq::net::detail {

struct Transfer {
    std::string url;
    long receiveTimeoutMs = 60000;
    // The final answer's status and announced length (0 when none), before
    // its body.
    std::function<void(int status, std::int64_t length)> onAnswer;
    // Each body chunk of the final answer; false stops the transfer with
    // `stopError` as its message.
    std::function<bool(const char* data, std::size_t size)> onChunk;
    // Polled while the transfer runs; true cancels it.
    std::function<bool()> cancelled;

    // Results.
    int status = 0;
    std::string message;  // the failure in words; empty on success
    int code = 0;         // the library's error code for the message, 0 for none
    bool partial = false; // the connection ended before the announced length
};

// True when the transfer ran to the end of the answer.
bool run(Transfer& t);

// "message (curl error N)", cut to the given buffer size less its terminator.
std::string errorText(const std::string& message, int code, std::size_t bufferSize);

// Service keys handed out to requests; a URL holding one goes only over
// https and only to its own host.
void noteServiceKey(const std::string& key);
bool holdsServiceKey(const std::string& url);
// Why a URL holding a key may not be requested ("" when it may), given the
// host the key's request started with.
std::string keyRefusal(const std::string& url, const std::string& keyHost);

} // namespace cq::net::detail
