#pragma once
// The file side of the render cache that the queue and its workers share:
// folder names, the lock of one output between processes, the report and
// the move of a finished file into place. Internal to cadrell.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "cadrell/render_spec.h"

namespace cadrell::files {

// "stabilized", "effects" or "proxies".
const char* folderOf(int kind);
std::string join(const std::string& folder, const std::string& name);
std::string fileName(const std::string& path);
// Size of a regular file, -1 when it cannot be read.
std::int64_t fileSize(const std::string& path);
void removeFile(const std::string& path);
// Seconds of the steady clock.
double steadyNow();
// Keeps at most `bytes` bytes, never splitting a UTF-8 character.
void cutUtf8(std::string& text, std::size_t bytes);
// This process's id in decimal.
const std::string& pidText();

// Whether a partial file's writer is still at work: this process, or a
// living process of this same program.
bool writerLives(int pid);
// Whether a partial file may go: its writer has ended, or (no writer
// written) it is at least 600 s old.
bool partialIsStale(const std::string& path, const std::string& name);

// The lock of one output, held between processes.
struct OutputLock {
    int fd = -1;
    bool held = false;
    std::string path;
    ~OutputLock();
    void release();  // the holder deletes the lock file, then closes it
};
enum class LockOutcome { Granted, GrantedAfterWait, Stopped, NoLock };
// Takes the lock of output + ".lock" without waiting, again every 500 ms
// while another process holds it, until granted or until stopped() says so.
// onWait is called once when the first try is refused.
LockOutcome lockOutput(const std::string& output, OutputLock& lock, const std::function<bool()>& stopped,
                       const std::function<void()>& onWait);

// Writes the report under this process's partial name and moves it into
// place; a failed write leaves nothing behind. False when it failed.
bool writeReport(const std::string& output, const std::string& text);

// Moves a finished partial file to the output without replacing a usable
// one (a file there of more than 1023 bytes is kept and the partial file
// dropped). False when nothing usable stands under the output afterwards.
bool moveIntoPlace(const std::string& partial, const std::string& output);

// JSON string literal of the bytes.
std::string quoted(const std::string& text);

}  // namespace cadrell::files
