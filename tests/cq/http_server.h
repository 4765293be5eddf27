#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the tests of the HTTP clients.
// Paths (all answers close the connection):
//   /bytes/N            200 with N bytes of 'x'
//   /status/C/N         status C with N bytes of 'e'
//   /short/A/S          announces A bytes, sends S, then closes
//   /slow/MS/N          headers at once, then N bytes after MS milliseconds
//   /trickle/CHUNKS     200, CHUNKS chunks of 1000 bytes, 20 ms apart
//   /stall/MS           accepts the request and answers nothing for MS ms
//   /redirect/PATH...   302 to the same server's /PATH...
//   /redirect-to?URL    302 to URL
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestHttpServer {
public:
    TestHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~TestHttpServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        acceptor_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& t : workers_) t.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    std::string lastUserAgent() {
        std::lock_guard<std::mutex> lock(mutex_);
        return userAgent_;
    }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void acceptLoop() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) break;
            std::lock_guard<std::mutex> lock(mutex_);
            workers_.emplace_back([this, c] { serve(c); });
        }
    }

    static void sendAll(int c, const std::string& s) {
        std::size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += std::size_t(n);
        }
    }

    static std::string head(int status, std::size_t length, const std::string& extra = "") {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(length) +
               "\r\nConnection: close\r\n" + extra + "\r\n";
    }

    static std::vector<std::string> parts(const std::string& path) {
        std::vector<std::string> out;
        std::size_t start = 1;
        while (start <= path.size()) {
            std::size_t slash = path.find('/', start);
            if (slash == std::string::npos) slash = path.size();
            out.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        return out;
    }

    void serve(int c) {
        std::string req;
        char buf[4096];
        while (req.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, std::size_t(n));
        }
        std::string line = req.substr(0, req.find("\r\n"));
        std::string path = line.substr(line.find(' ') + 1);
        path = path.substr(0, path.find(' '));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(path);
            auto ua = req.find("User-Agent: ");
            if (ua != std::string::npos) userAgent_ = req.substr(ua + 12, req.find("\r\n", ua) - ua - 12);
        }
        auto p = parts(path);
        auto num = [&](std::size_t i) { return i < p.size() ? std::strtoull(p[i].c_str(), nullptr, 10) : 0ull; };
        using std::chrono::milliseconds;
        if (p[0] == "bytes") {
            std::string body(num(1), 'x');
            sendAll(c, head(200, body.size()) + body);
        } else if (p[0] == "status") {
            std::string body(num(2), 'e');
            sendAll(c, head(int(num(1)), body.size()) + body);
        } else if (p[0] == "short") {
            sendAll(c, head(200, num(1)) + std::string(num(2), 's'));
        } else if (p[0] == "slow") {
            sendAll(c, head(200, num(2)));
            std::this_thread::sleep_for(milliseconds(num(1)));
            sendAll(c, std::string(num(2), 'w'));
        } else if (p[0] == "trickle") {
            sendAll(c, head(200, num(1) * 1000));
            for (unsigned long long i = 0; i < num(1) && !stop_; ++i) {
                sendAll(c, std::string(1000, 't'));
                std::this_thread::sleep_for(milliseconds(20));
            }
        } else if (p[0] == "stall") {
            std::this_thread::sleep_for(milliseconds(num(1)));
        } else if (p[0] == "redirect") {
            sendAll(c, head(302, 5, "Location: " + path.substr(9) + "\r\n") + "moved");
        } else if (p[0].rfind("redirect-to?", 0) == 0) {
            sendAll(c, head(302, 0, "Location: " + path.substr(13) + "\r\n"));
        } else {
            sendAll(c, head(404, 0));
        }
        ::shutdown(c, SHUT_WR);
        while (::recv(c, buf, sizeof buf, 0) > 0) {}
        ::close(c);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<std::string> requests_;
    std::string userAgent_;
};
