#pragma once
// Copies of unsaved projects kept while they have unsaved changes, and
// offered back at the next interactive start when the editor ended without
// closing their windows. UI thread; the copies themselves are written by one
// background writer per process.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quor {
class QuorApp;
}

namespace dravkit::sequence {
class Json;
}

namespace cq::app {

// 16 lower-case hex digits naming a file path: one key for spellings that
// differ only in separators, "." or ".." segments.
std::string pathKey(const std::string& path);

// <user data>/CadrellQuor, its "Recovery" folder; empty when unknown.
std::string dataFolder();
std::string recoveryFolder();
// Where Recover writes a project: "NAME (Recovered).cquor" beside the
// original, else in Videos/"Cadrell Quor Recovered", else in the recovery
// folder's "Recovered".
std::string recoveredPlace(const std::string& original, const std::string& displayName);

struct RecoveryState {
    std::int64_t checkpointed = -1;
    std::int64_t lastSeen = -1;
    double pendingSince = 0;
    double lastChange = 0;
    std::string stem;
    std::int64_t writing = -1;  // the change count handed to the writer and not yet reported
};

struct RecoveryEntry {
    std::string stem;
    std::string original;
    std::string name;
    std::string place;
};

// After each frame of a window: hands its copy to the writer once edits rest
// 2 s (or every 10 s of steady editing), takes what the writer reported, and
// drops the copy once the project is saved.
void recoveryTick(int windowId, quor::QuorApp& app);
// The window closed: its copy and state go, a write of it waiting or under
// way included.
void dropRecovery(int windowId);
// Waits until the writer has written every copy handed to it and takes its
// reports (tests, and the end of the process).
void flushRecoveryWrites();
// At start: the copies a previous run left, offered; answers the recovered
// files to open.
std::vector<std::string> reopenRecoveryCopies();

// The steady clock in seconds; tests install their own (empty restores).
void setRecoveryClock(std::function<double()> clock);
// Run by the writer thread before it writes a copy (tests hold it there);
// empty removes it.
void setRecoveryWriteHook(std::function<void(const std::string& stem)> hook);

// Writes through a temporary file that then replaces `path` (folders made);
// nothing is logged, the temporary never stays.
bool writeFileQuietly(const std::string& path, const std::string& bytes);
bool readWholeFile(const std::string& path, std::string& bytes);
// A running copy of this program that started no later than `since` (Unix
// seconds); a reused pid of another program is not.
bool processAlive(std::int64_t pid, std::int64_t since);
std::string jsonString(const dravkit::sequence::Json& object, const char* key);

}  // namespace cq::app
