#pragma once
// One interactive instance per user: the first holds a lock file and
// listens on a socket beside it; a later launch hands its FILE (or only a
// request to come to the front) to that instance and exits.
//
// The message is a 4-byte big-endian length followed by that many bytes of
// UTF-8 text (paths separated by line feeds), answered by one byte.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace cq::app {

constexpr std::size_t kHandoverLimit = 65536;  // bytes of text in one message

enum class Handover {
    First,       // this process holds the lock: it is the running instance
    Alone,       // no running instance answered in about 2 s: run on its own
    HandedOver,  // the running instance took the text: exit with 0
    Failed,      // the running instance did not acknowledge: report, exit 1
};

// The lock file and socket in a folder of the user's sockets.
std::string instanceLockPath(const std::string& folder);
std::string instanceSocketPath(const std::string& folder);

// The text a launch hands over: FILE made absolute against the current
// folder (lexically, without touching the file system), or empty.
std::string handoverText(const std::string& file);

// Claims the instance in `folder` or hands `text` to the one running there.
// The lock stays held for the life of the process once claimed.
Handover handOver(const std::string& folder, const std::string& text, std::string& error);

// The running instance's socket: a GLib source on the thread's default main
// context that reads each peer without blocking, so a slow or silent peer
// holds up nothing. Every complete, well-formed message from a process of
// `expectedUid` is acknowledged and given to `receive`; anything else is
// logged and dropped.
class InstanceListener {
public:
    InstanceListener(std::string socketPath, std::function<void(const std::string&)> receive,
                     uid_t expectedUid);
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;
    bool start(std::string& error);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// What a handed-over text does in the running instance (UI thread): each
// path opens in a window, or, with none, the current window comes to the
// front; while a window is being made the request waits for it.
void receiveHandover(const std::string& text);

// The windows-being-made count (UI thread). When the last making ends, a
// waiting handover is served from the next tick.
void windowMakingStarted();
void windowMakingEnded();
int windowsBeingMade();

}  // namespace cq::app
