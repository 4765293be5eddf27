#include "cq/net/fetch.h"
#include "cq/net/http.h"
#include "cq/net/transfer.h"
#include "http_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class Http : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        server = new TestHttpServer;
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        dir = fs::temp_directory_path() / ("cq-http-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::shared_ptr<quor::fetch::Result> wait(std::shared_ptr<quor::fetch::Result> r) {
        while (!r->done.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return r;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // No file under the destination's name or its part file.
    void expectNoFiles(const fs::path& dest) {
        EXPECT_FALSE(fs::exists(dest)) << dest;
        EXPECT_FALSE(fs::exists(dest.string() + ".part")) << dest;
    }

    static TestHttpServer* server;
    fs::path dir;
};
TestHttpServer* Http::server = nullptr;

} // namespace

TEST_F(Http, AddressesAreCheckedBeforeAnyNetworkUse) {
    for (std::string url : {"example.com/x", "", "ftp://127.0.0.1/x", "file:///etc/passwd"}) {
        std::string body, error;
        EXPECT_FALSE(cq::net::get(url, body, error, 100));
        EXPECT_EQ(error, "not an address: " + url);
        auto r = wait(quor::fetch::start(url, ""));
        EXPECT_EQ(r->error, "not an address: " + url);
    }
    std::string body, error;
    EXPECT_FALSE(cq::net::get(server->url("/redirect-to?file:///etc/passwd"), body, error, 100));
    EXPECT_EQ(error, "not an address: file:///etc/passwd");
}

TEST_F(Http, GetIntoMemory) {
    struct Case { std::string path; std::uint64_t limit; bool ok; std::string error; std::size_t bodySize; };
    const Case cases[] = {
        {"/bytes/1000", 1000, true, "", 1000},
        {"/bytes/1001", 1000, false, "too long an answer", 0},
        {"/status/500/1000", 1 << 20, false, "HTTP 500: " + std::string(400, 'e'), 0},
        {"/status/404/0", 1 << 20, false, "HTTP 404", 0},
        {"/redirect/bytes/7", 100, true, "", 7},
        {"/redirect-to?http://localhost:" + std::to_string(server->port()) + "/bytes/5", 100, true, "", 5},
    };
    for (const Case& c : cases) {
        std::string body, error;
        EXPECT_EQ(cq::net::get(server->url(c.path), body, error, c.limit), c.ok) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(body.size(), c.bodySize) << c.path;
    }
    EXPECT_EQ(server->lastUserAgent(), "CadrellQuor (Music & Sounds)");
}

TEST_F(Http, UnreachableServerAndCutAnswers) {
    int closed;
    {
        TestHttpServer gone;
        closed = gone.port();
    }
    std::string body, error;
    EXPECT_FALSE(cq::net::get("http://127.0.0.1:" + std::to_string(closed) + "/", body, error, 100));
    EXPECT_EQ(error.rfind("the server cannot be reached (curl error ", 0), 0u) << error;
    EXPECT_LE(error.size(), 95u);
    EXPECT_FALSE(cq::net::get(server->url("/short/5000/1000"), body, error, 1 << 20));
    EXPECT_EQ(error.rfind("the answer was cut (curl error ", 0), 0u) << error;
}

TEST_F(Http, FetchIntoMemory) {
    auto r = wait(quor::fetch::start(server->url("/status/404/12"), ""));
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->error, "");
    EXPECT_EQ(r->body, std::string(12, 'e'));
    r = wait(quor::fetch::start(server->url("/bytes/33554432"), ""));
    EXPECT_EQ(r->error, "");
    EXPECT_EQ(r->body.size(), 33554432u);
    r = wait(quor::fetch::start(server->url("/bytes/33554433"), ""));
    EXPECT_EQ(r->error, "too long an answer");
}

TEST_F(Http, FetchDownloads) {
    const fs::path dest = dir / "song.mp3";
    auto r = wait(quor::fetch::start(server->url("/bytes/3000"), dest.string()));
    EXPECT_EQ(r->error, "");
    EXPECT_EQ(r->bytes, 3000);
    EXPECT_EQ(read(dest), std::string(3000, 'x'));
    EXPECT_FALSE(fs::exists(dest.string() + ".part"));

    // failures leave the destination as it was and no part file
    for (std::string path : {"/status/404/10", "/short/5000/1000"}) {
        r = wait(quor::fetch::start(server->url(path), dest.string()));
        EXPECT_NE(r->error, "") << path;
        EXPECT_EQ(r->bytes, 0) << path;
        EXPECT_EQ(read(dest), std::string(3000, 'x')) << path;
        EXPECT_FALSE(fs::exists(dest.string() + ".part")) << path;
    }
    r = wait(quor::fetch::start(server->url("/status/404/10"), dest.string()));
    EXPECT_EQ(r->error, "HTTP 404");

    // a destination that cannot be replaced (a folder) keeps no part file
    const fs::path folder = dir / "taken";
    fs::create_directories(folder / "inside");
    r = wait(quor::fetch::start(server->url("/bytes/10"), folder.string()));
    EXPECT_EQ(r->error.rfind("cannot move the download to " + folder.string() + " (", 0), 0u) << r->error;
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_FALSE(fs::exists(folder.string() + ".part"));
    std::string error;
    EXPECT_FALSE(cq::net::download(server->url("/bytes/10"), folder.string(), error));
    EXPECT_EQ(error, "cannot move the download to " + folder.string());
    EXPECT_FALSE(fs::exists(folder.string() + ".part"));

    const fs::path missing = dir / "no" / "such" / "folder" / "a.mp3";
    r = wait(quor::fetch::start(server->url("/bytes/10"), missing.string()));
    EXPECT_EQ(r->error, "cannot write " + missing.string() + ".part");
    expectNoFiles(missing);
}

TEST_F(Http, DownloadsMoveIntoPlaceOnlyWhenWhole) {
    std::string error;
    const fs::path made = dir / "new" / "folder" / "feed.bin";
    EXPECT_TRUE(cq::net::download(server->url("/bytes/70000"), made.string(), error)) << error;
    EXPECT_EQ(fs::file_size(made), 70000u);
    EXPECT_FALSE(fs::exists(made.string() + ".part"));

    const fs::path dest = dir / "pkg.bin";
    EXPECT_FALSE(cq::net::download(server->url("/status/500/10"), dest.string(), error));
    EXPECT_EQ(error, "HTTP 500: eeeeeeeeee");
    expectNoFiles(dest);

    auto p = cq::net::downloadWithProgress(server->url("/short/5000/1000"), dest.string(), 0, nullptr);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, "the download stopped at 1000 of 5000 bytes");
    expectNoFiles(dest);

    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    p = cq::net::downloadWithProgress(server->url("/trickle/3"), dest.string(), 0, [&](std::int64_t got, std::int64_t total) {
        calls.emplace_back(got, total);
        return true;
    });
    EXPECT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.received, 3000);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(std::int64_t(3000), std::int64_t(3000)));
    EXPECT_EQ(fs::file_size(dest), 3000u);
}

TEST_F(Http, CancelledAndTimedOutDownloadsLeaveNoFile) {
    const fs::path dest = dir / "cancel.bin";
    struct Case { std::string path; int cancelAt; long timeoutMs; bool cancelled; std::string errorStart; };
    const Case cases[] = {
        {"/trickle/50", 1, 0, true, "cancelled"},            // on the first report
        {"/trickle/50", 5, 0, true, "cancelled"},            // mid-transfer
        {"/slow/1500/10", 0, 300, false, "the answer was cut (curl error "},
        {"/stall/1500", 0, 300, false, "no answer (curl error "},
    };
    for (const Case& c : cases) {
        int calls = 0;
        auto p = cq::net::downloadWithProgress(server->url(c.path), dest.string(), c.timeoutMs,
                                               [&](std::int64_t, std::int64_t) { return ++calls != c.cancelAt; });
        EXPECT_FALSE(p.ok) << c.path;
        EXPECT_EQ(p.cancelled, c.cancelled) << c.path;
        EXPECT_EQ(p.error.rfind(c.errorStart, 0), 0u) << c.path << ": " << p.error;
        if (c.cancelled) {
            EXPECT_EQ(calls, c.cancelAt);
        }
        expectNoFiles(dest);
    }
    // a slow answer within the time-out is fine
    auto p = cq::net::downloadWithProgress(server->url("/slow/300/10"), dest.string(), 5000, nullptr);
    EXPECT_TRUE(p.ok) << p.error;
}

TEST_F(Http, ServiceKeysStayOnHttpsAndTheirHost) {
    EXPECT_EQ(quor::fetch::keyFor("freesound"), "");
    quor::fetch::setKeyLookup([](const std::string& name) { return name == "freesound" ? "k3y-s3cr3t-value" : ""; });
    const std::string key = quor::fetch::keyFor("freesound");
    EXPECT_EQ(key, "k3y-s3cr3t-value");
    EXPECT_EQ(quor::fetch::keyFor("other"), "");

    const std::size_t before = server->requests().size();
    std::string body, error;
    EXPECT_FALSE(cq::net::get(server->url("/bytes/3?token=" + key), body, error, 100));
    EXPECT_EQ(error, "a service key is sent only over https");
    auto r = wait(quor::fetch::start(server->url("/bytes/3?token=" + key), ""));
    EXPECT_EQ(r->error, "a service key is sent only over https");
    EXPECT_EQ(server->requests().size(), before); // nothing reached the server

    using cq::net::detail::keyRefusal;
    EXPECT_EQ(keyRefusal("https://api.example.org/v1?token=" + key, "api.example.org"), "");
    EXPECT_EQ(keyRefusal("https://API.example.org/v2", "api.example.org"), "");
    EXPECT_EQ(keyRefusal("https://evil.example.net/?token=" + key, "api.example.org"),
              "a service key is sent only to its own host");
    EXPECT_EQ(keyRefusal("http://api.example.org/?token=" + key, "api.example.org"),
              "a service key is sent only over https");
    quor::fetch::setKeyLookup(nullptr);
    EXPECT_EQ(quor::fetch::keyFor("freesound"), "");
}

TEST(CancelWatch, CancelsOnceTheTestSaysSo) {
    quor::CancelWatch watch;
    int dummy = 0;
    watch.request = &dummy;
    std::atomic<int> asked{0};
    std::function<bool()> test = [&] { return ++asked >= 2; };
    std::thread t(quor::cancelWatchThread, new quor::CancelWatchRecord{&watch, &test});
    t.join();
    EXPECT_TRUE(watch.cancelled);
    EXPECT_EQ(watch.request, nullptr);
    EXPECT_EQ(asked, 2);

    quor::CancelWatch done;
    done.finished = true;
    std::function<bool()> never = [&] { ADD_FAILURE() << "asked after the request finished"; return true; };
    std::thread(quor::cancelWatchThread, new quor::CancelWatchRecord{&done, &never}).join();
    EXPECT_FALSE(done.cancelled);
}
