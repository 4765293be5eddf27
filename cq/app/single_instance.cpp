#include "cq/app/single_instance.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <list>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cq/app/app_commands.h"
#include "cq/app/doc_window.h"
#include "cq/platform/user_socket.h"
#include "dravkit/log.h"
#include "quor/app/typed_text.h"

namespace cq::app {
namespace {

constexpr int kSearchTries = 20;          // 100 ms apart: about 2 s
constexpr int kAnswerMs = 5000;           // the sender's wait for the acknowledgement
constexpr unsigned kPeerSeconds = 5;      // a peer's time to send its whole message
constexpr std::size_t kPeerLimit = 16;    // peers read at once
constexpr unsigned char kAck = 1;

int& heldLock() {
    static int fd = -1;
    return fd;
}

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// Waits for `events` on `fd` until the deadline; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, msLeft(deadline));
        if (n > 0) return (p.revents & events) != 0;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool sendAll(int fd, const std::string& bytes, Clock::time_point deadline, std::string& error) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT, deadline)) {
            error = "the running instance did not take the message within 5 s";
            return false;
        }
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            error = std::string("sending to the running instance: ") + std::strerror(errno);
            return false;
        }
        sent += std::size_t(n);
    }
    return true;
}

std::string framed(const std::string& text) {
    const std::uint32_t n = std::uint32_t(text.size());
    std::string bytes = {char(n >> 24), char((n >> 16) & 255), char((n >> 8) & 255), char(n & 255)};
    return bytes + text;
}

// --- the running instance's side -------------------------------------------

struct Waiting {
    std::vector<std::string> paths;
    bool focus = false;
    int making = 0;
};

Waiting& waiting() {
    static Waiting w;
    return w;
}

void serve(const std::vector<std::string>& paths, bool focusCurrent) {
    for (const std::string& path : paths) openDocument(path);
    if (!paths.empty() || !focusCurrent) return;
    DocWindow* w = currentWindow();
    if (w && w->hasApp() && shell()) shell()->focusWindow(*w);
}

void serveWaiting() {
    Waiting& p = waiting();
    if (p.making > 0) return;  // the next making that ends serves it
    std::vector<std::string> paths;
    paths.swap(p.paths);
    const bool focusCurrent = p.focus;
    p.focus = false;
    serve(paths, focusCurrent);
}

}  // namespace

std::string instanceLockPath(const std::string& folder) { return folder + "/cadrell-quor.lock"; }
std::string instanceSocketPath(const std::string& folder) { return folder + "/cadrell-quor.instance"; }

std::string handoverText(const std::string& file) { return file.empty() ? file : quor::absoluteNormalPath(file); }

Handover handOver(const std::string& folder, const std::string& text, std::string& error) {
    const int lock = ::open(instanceLockPath(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        error = instanceLockPath(folder) + ": " + std::strerror(errno);
        return Handover::Alone;
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        heldLock() = lock;  // held until the process ends
        return Handover::First;
    }
    const int lockError = errno;
    ::close(lock);
    if (lockError != EWOULDBLOCK) {
        error = instanceLockPath(folder) + ": " + std::strerror(lockError);
        return Handover::Alone;
    }
    if (text.size() > kHandoverLimit) {
        error = "the path is too long to hand over";
        return Handover::Failed;
    }
    // The running instance may still be starting: its socket comes late.
    int fd = -1;
    for (int i = 0; i < kSearchTries && fd < 0; ++i) {
        fd = cq::platform::connectUserSocket(instanceSocketPath(folder), ::getuid(), error);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (fd < 0) return Handover::Alone;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerMs);
    bool answered = false;
    if (sendAll(fd, framed(text), deadline, error)) {
        unsigned char answer = 0;
        while (!answered && waitFor(fd, POLLIN, deadline)) {
            const ssize_t n = ::recv(fd, &answer, 1, MSG_DONTWAIT);
            if (n == 1) answered = answer == kAck;
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
        }
        if (!answered) error = "the running instance did not acknowledge the file within 5 s";
    }
    ::close(fd);
    return answered ? Handover::HandedOver : Handover::Failed;
}

// --- listener ------------------------------------------------------------------

struct Peer {
    InstanceListener::State* owner = nullptr;
    int fd = -1;
    std::string bytes;
    guint readSource = 0;
    guint timer = 0;
};

struct InstanceListener::State {
    std::string path;
    std::function<void(const std::string&)> receive;
    uid_t uid = 0;
    int fd = -1;
    guint acceptSource = 0;
    std::list<Peer> peers;

    void drop(Peer& peer) {
        if (peer.readSource) g_source_remove(peer.readSource);
        if (peer.timer) g_source_remove(peer.timer);
        ::close(peer.fd);
        peers.remove_if([&](const Peer& p) { return &p == &peer; });
    }

    enum class Read { More, Refused, Delivered };

    // Reads what the peer has sent; a delivered peer is already dropped.
    Read take(Peer& peer) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return Read::More;
            if (n <= 0) {
                dravkit::logMessage("app", "%s", "a handover ended before its message was whole: nothing opened");
                return Read::Refused;
            }
            peer.bytes.append(buffer, std::size_t(n));
            if (peer.bytes.size() < 4) continue;
            const auto* b = reinterpret_cast<const unsigned char*>(peer.bytes.data());
            const std::size_t length = std::size_t(b[0]) << 24 | std::size_t(b[1]) << 16 | std::size_t(b[2]) << 8 | b[3];
            if (length > kHandoverLimit) {
                dravkit::logMessage("app", "a handover of %zu bytes was refused (at most %zu): nothing opened", length,
                                    kHandoverLimit);
                return Read::Refused;
            }
            if (peer.bytes.size() < 4 + length) continue;
            if (peer.bytes.size() > 4 + length) {
                dravkit::logMessage("app", "%s", "a handover sent more than its message: nothing opened");
                return Read::Refused;
            }
            std::string text = peer.bytes.substr(4);
            if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
                dravkit::logMessage("app", "%s", "a handover that is not UTF-8 text was refused: nothing opened");
                return Read::Refused;
            }
            (void)::send(peer.fd, &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            drop(peer);
            receive(text);
            return Read::Delivered;
        }
    }

    void accept() {
        for (;;) {
            const int client = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0) return;  // none left (or the system refused one)
            uid_t peerUid = 0;
            if (!cq::platform::peerUid(client, peerUid) || peerUid != uid) {
                dravkit::logMessage("app", "%s", "a handover from another user's process was refused: nothing opened");
                ::close(client);
                continue;
            }
            if (peers.size() >= kPeerLimit) {
                dravkit::logMessage("app", "%s", "a handover was refused: too many launches at once");
                ::close(client);
                continue;
            }
            Peer& peer = peers.emplace_back();
            peer.owner = this;
            peer.fd = client;
            peer.readSource = g_unix_fd_add(client, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onReadable, &peer);
            peer.timer = g_timeout_add_seconds(kPeerSeconds, onSlowPeer, &peer);
        }
    }

    static gboolean onAccept(gint, GIOCondition, gpointer data) {
        static_cast<State*>(data)->accept();
        return G_SOURCE_CONTINUE;
    }
    static gboolean onReadable(gint, GIOCondition, gpointer data) {
        auto* peer = static_cast<Peer*>(data);
        State* self = peer->owner;
        const Read read = self->take(*peer);
        if (read == Read::More) return G_SOURCE_CONTINUE;
        if (read == Read::Refused) self->drop(*peer);  // takes this source with it
        return G_SOURCE_REMOVE;
    }
    static gboolean onSlowPeer(gpointer data) {
        auto* peer = static_cast<Peer*>(data);
        dravkit::logMessage("app", "%s", "a handover did not arrive whole within 5 s: nothing opened");
        peer->timer = 0;  // this source ends by returning
        peer->owner->drop(*peer);
        return G_SOURCE_REMOVE;
    }
};

InstanceListener::InstanceListener(std::string socketPath, std::function<void(const std::string&)> receive,
                                   uid_t expectedUid)
    : state_(std::make_unique<State>()) {
    state_->path = std::move(socketPath);
    state_->receive = std::move(receive);
    state_->uid = expectedUid;
}

InstanceListener::~InstanceListener() {
    while (!state_->peers.empty()) state_->drop(state_->peers.front());
    if (state_->acceptSource) g_source_remove(state_->acceptSource);
    if (state_->fd >= 0) {
        ::close(state_->fd);
        ::unlink(state_->path.c_str());
    }
}

bool InstanceListener::start(std::string& error) {
    state_->fd = cq::platform::listenUserSocket(state_->path, error);
    if (state_->fd < 0) return false;
    state_->acceptSource = g_unix_fd_add(state_->fd, G_IO_IN, State::onAccept, state_.get());
    return true;
}

void receiveHandover(const std::string& text) {
    // A dialog's own loop may deliver it: the dialog ends first.
    if (modalDepth() > 0) {
        queueLater([text] { receiveHandover(text); });
        return;
    }
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) paths.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    dravkit::logMessage("app", "another instance handed over %zu file(s)", paths.size());
    Waiting& p = waiting();
    if (p.making == 0) {
        serve(paths, true);
        return;
    }
    dravkit::logMessage("app", "%s", "a window is being made: the handover waits for it");
    if (paths.empty()) p.focus = true;
    else p.paths.insert(p.paths.end(), paths.begin(), paths.end());
}

void windowMakingStarted() { ++waiting().making; }

void windowMakingEnded() {
    Waiting& p = waiting();
    if (p.making > 0) --p.making;
    if (p.making == 0 && (p.focus || !p.paths.empty())) queueLater(serveWaiting);
}

int windowsBeingMade() { return waiting().making; }

}  // namespace cq::app
