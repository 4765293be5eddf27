#pragma once
// Unix sockets that only the user's own processes may reach: the folder
// they live in, listening and connecting with the checks that keep another
// user (or a planted link) out.

#include <string>
#include <sys/types.h>

namespace cq::platform {

// $XDG_RUNTIME_DIR, else /tmp/cadrell-quor-<uid> (made 0700 when missing).
// Either must be a real folder (not a link) owned by the user with mode
// 0700; false with the reason otherwise.
bool userSocketFolder(std::string& folder, std::string& error);

// Whether `folder` is a real folder (not a link) of the user with mode 0700;
// false with the reason otherwise.
bool checkSocketFolder(const std::string& folder, std::string& error);

// A listening, non-blocking socket at `path`, mode 0600; -1 with the reason.
// A file already there is removed only when a connect to it fails (no
// process listens), so a live listener is never taken over.
int listenUserSocket(const std::string& path, std::string& error);

// A connected socket to `path` whose listener runs as `expectedUid`; -1 with
// the reason (nothing listens, or another user's process does).
int connectUserSocket(const std::string& path, uid_t expectedUid, std::string& error);

// The uid of a connected socket's peer; false when the system cannot tell.
bool peerUid(int fd, uid_t& uid);

// Whether `path` fits a socket address (with its terminating zero).
bool fitsSocketAddress(const std::string& path);

}  // namespace cq::platform
