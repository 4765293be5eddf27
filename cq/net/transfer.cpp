#include "cq/net/transfer.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <strings.h>
#include <cstdio>
#include <mutex>
#include <set>

#include <curl/curl.h>

namespace cq::net::detail {
namespace {

constexpr const char* kUserAgent = "CadrellQuor (Music & Sounds)";
constexpr long kResolveAndConnectMs = 10000 + 15000;
constexpr int kMaxRedirects = 10;

struct UrlParts {
    std::string scheme, host, path, query;
};

bool splitUrl(const std::string& url, UrlParts& parts) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    auto part = [&](CURLUPart which, std::string& out, bool required) {
        char* s = nullptr;
        CURLUcode rc = curl_url_get(u, which, &s, 0);
        if (rc == CURLUE_OK && s) out = s;
        curl_free(s);
        return rc == CURLUE_OK || !required;
    };
    ok = ok && part(CURLUPART_SCHEME, parts.scheme, true) && part(CURLUPART_HOST, parts.host, true) &&
         part(CURLUPART_PATH, parts.path, false) && part(CURLUPART_QUERY, parts.query, false);
    curl_url_cleanup(u);
    for (char& c : parts.scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : parts.host) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ok && (parts.scheme == "http" || parts.scheme == "https") && !parts.host.empty() &&
           parts.host.size() <= 256 && parts.path.size() <= 4096 && parts.query.size() <= 4096;
}

struct Keys {
    std::mutex mutex;
    std::set<std::string> values;
};
Keys& keys() {
    static Keys* k = new Keys;
    return *k;
}

using Clock = std::chrono::steady_clock;

// The state of one hop (one request and its answer).
struct Hop {
    Transfer* t = nullptr;
    long status = 0;
    bool answered = false;   // the status line arrived
    bool redirect = false;   // a 3xx answer with a Location
    bool deliverBody = false;
    bool stoppedByCaller = false;
    bool cancelled = false;
    bool stalled = false;
    std::int64_t length = 0;
    Clock::time_point lastData = Clock::now();
};

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
    Hop& h = *static_cast<Hop*>(user);
    const std::size_t len = size * n;
    std::string line(data, len);
    h.lastData = Clock::now();
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new status line (e.g. after "100 Continue") starts the answer over.
        h.answered = true;
        h.redirect = false;
        h.length = 0;
        std::size_t sp = line.find(' ');
        h.status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
    } else if (line.size() > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
        h.length = std::strtoll(line.c_str() + 15, nullptr, 10);
        if (h.length < 0) h.length = 0;
    } else if (line.size() > 9 && strncasecmp(line.c_str(), "Location:", 9) == 0) {
        h.redirect = h.status >= 300 && h.status <= 399;
    } else if (line == "\r\n" || line == "\n") {
        if (h.status >= 100 && h.status < 200) return len;
        h.deliverBody = !h.redirect;
        if (h.deliverBody && h.t->onAnswer) h.t->onAnswer(int(h.status), h.length);
    }
    return len;
}

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
    Hop& h = *static_cast<Hop*>(user);
    const std::size_t len = size * n;
    h.lastData = Clock::now();
    if (!h.deliverBody || !h.t->onChunk) return len;
    if (!h.t->onChunk(data, len)) {
        h.stoppedByCaller = true;
        return 0;
    }
    return len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    Hop& h = *static_cast<Hop*>(user);
    if (h.t->cancelled && h.t->cancelled()) {
        h.cancelled = true;
        return 1;
    }
    // Waiting for data longer than the receive time-out ends the transfer.
    auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - h.lastData).count();
    if (idle > h.t->receiveTimeoutMs) {
        h.stalled = true;
        return 1;
    }
    return 0;
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool fail(Transfer& t, const char* message, int code) {
    t.message = message;
    t.code = code;
    return false;
}

} // namespace

std::string errorText(const std::string& message, int code, std::size_t bufferSize) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s (curl error %d)", message.c_str(), code);
    std::string out = buf;
    if (bufferSize > 0 && out.size() > bufferSize - 1) out.resize(bufferSize - 1);
    return out;
}

void noteServiceKey(const std::string& key) {
    if (key.empty()) return;
    std::lock_guard<std::mutex> lock(keys().mutex);
    keys().values.insert(key);
}

bool holdsServiceKey(const std::string& url) {
    std::lock_guard<std::mutex> lock(keys().mutex);
    for (const std::string& k : keys().values)
        if (url.find(k) != std::string::npos) return true;
    return false;
}

std::string keyRefusal(const std::string& url, const std::string& keyHost) {
    UrlParts p;
    if (!splitUrl(url, p)) return "not an address: " + url;
    if (p.scheme != "https") return "a service key is sent only over https";
    if (p.host != keyHost) return "a service key is sent only to its own host";
    return {};
}

bool run(Transfer& t) {
    t.status = 0;
    t.message.clear();
    t.code = 0;
    t.partial = false;
    UrlParts first;
    if (!splitUrl(t.url, first)) {
        t.message = "not an address: " + t.url;
        return false;
    }
    const bool withKey = holdsServiceKey(t.url);
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) return fail(t, "no connection", CURLE_FAILED_INIT);
    std::string url = t.url;
    bool ok = false;
    for (int hop = 0;; ++hop) {
        if (withKey) {
            std::string refusal = keyRefusal(url, first.host);
            if (!refusal.empty()) {
                t.message = refusal;
                break;
            }
        }
        Hop h;
        h.t = &t;
        curl_easy_reset(curl);
        CURLcode set = CURLE_OK;
        auto opt = [&](CURLoption o, auto v) {
            if (set == CURLE_OK) set = curl_easy_setopt(curl, o, v);
        };
        opt(CURLOPT_URL, url.c_str());
        opt(CURLOPT_PROTOCOLS_STR, "http,https");
        opt(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        opt(CURLOPT_FOLLOWLOCATION, 0L); // redirects are followed below, hop by hop
        opt(CURLOPT_HTTPGET, 1L);
        opt(CURLOPT_USERAGENT, kUserAgent);
        opt(CURLOPT_CONNECTTIMEOUT_MS, kResolveAndConnectMs);
        opt(CURLOPT_NOSIGNAL, 1L);
        opt(CURLOPT_BUFFERSIZE, 65536L);
        opt(CURLOPT_HEADERFUNCTION, onHeader);
        opt(CURLOPT_HEADERDATA, &h);
        opt(CURLOPT_WRITEFUNCTION, onBody);
        opt(CURLOPT_WRITEDATA, &h);
        opt(CURLOPT_NOPROGRESS, 0L);
        opt(CURLOPT_XFERINFOFUNCTION, onProgress);
        opt(CURLOPT_XFERINFODATA, &h);
        if (set != CURLE_OK) {
            fail(t, "the request cannot be made", set);
            break;
        }
        CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        t.status = int(status);
        if (rc != CURLE_OK) {
            if (h.stoppedByCaller) {
                t.message.clear(); // the caller words it
                t.code = -1;
            } else if (h.cancelled) {
                fail(t, "cancelled", 0);
            } else if (rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY ||
                       rc == CURLE_COULDNT_CONNECT || (rc == CURLE_OPERATION_TIMEDOUT && !h.answered)) {
                fail(t, "the server cannot be reached", rc);
            } else if (!h.answered) {
                fail(t, "no answer", h.stalled ? CURLE_OPERATION_TIMEDOUT : rc);
            } else {
                t.partial = rc == CURLE_PARTIAL_FILE;
                fail(t, "the answer was cut", h.stalled ? CURLE_OPERATION_TIMEDOUT : rc);
            }
            break;
        }
        if (!h.redirect) {
            ok = true;
            break;
        }
        char* next = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
        UrlParts np;
        if (!next || !splitUrl(next, np)) {
            t.message = std::string("not an address: ") + (next ? next : "");
            break;
        }
        if (hop + 1 >= kMaxRedirects) {
            fail(t, "no answer", CURLE_TOO_MANY_REDIRECTS);
            break;
        }
        url = next;
    }
    curl_easy_cleanup(curl);
    return ok;
}

} // namespace cq::net::detail
