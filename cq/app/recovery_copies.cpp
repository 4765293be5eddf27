#include "cq/app/recovery_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "cq/app/doc_window.h"
#include "cq/app/document_files.h"
#include "cq/app/settings_file.h"
#include "cq/platform/alert.h"
#include "dravkit/folders.h"
#include "dravkit/log.h"
#include "dravkit/sequence/json.h"
#include "quor/app/quor_app.h"
#include "quor/document/project_file.h"

namespace cq::app {

namespace fs = std::filesystem;
using dravkit::sequence::Json;

namespace {

std::function<double()>& clockSlot() {
    static std::function<double()> clock;
    return clock;
}

double steadyNow() {
    if (clockSlot()) return clockSlot()();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::map<int, RecoveryState>& states() {
    static std::map<int, RecoveryState> map;
    return map;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Taken unless the system says there is nothing there.
bool taken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string joined(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

// A project counts as unsaved once it holds work that is on no disk.
bool unsavedWork(const quor::Document& doc) {
    if (!doc.unsaved()) return false;
    if (doc.filePath.empty() && doc.sourcePath.empty() && doc.generation == 0) return false;
    const bool untouchedImport = !doc.sourcePath.empty() && doc.filePath.empty() && doc.undoSteps.empty() &&
                                 doc.redoSteps.empty();
    return !untouchedImport;
}

void deleteCopy(const std::string& stem) {
    if (stem.empty()) return;
    const std::string folder = recoveryFolder();
    std::error_code ec;
    fs::remove(joined(folder, stem + ".cquor"), ec);
    fs::remove(joined(folder, stem + ".json"), ec);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Each window of each run has a stem of its own, so two windows on one file
// or a later run on the same file never overwrite another's copy.
std::string makeStem(int windowId, const std::string& filePath) {
    const std::string tail = std::to_string(::getpid()) + "-" + std::to_string(windowId) + "-" +
                             std::to_string(static_cast<long long>(std::time(nullptr)));
    return filePath.empty() ? "u-" + tail : "f-" + pathKey(filePath) + "-" + tail;
}

// A copy to write: its project text and its facts, made on the UI thread.
struct CopyWrite {
    int windowId = 0;
    std::string stem;
    std::string folder;
    std::string name;
    std::string text;
    std::string info;
    std::int64_t count = 0;
};

struct CopyWritten {
    int windowId = 0;
    std::string stem;
    std::string folder;
    std::string name;
    std::size_t bytes = 0;
    std::int64_t count = 0;
    bool ok = false;
};

// One thread writes the copies in the order they come, one at a time, so a
// copy's files are never written twice at once; a newer text for a copy
// still waiting takes its place. Joined at exit, so a copy handed over is
// never lost silently.
class CopyWriter {
public:
    ~CopyWriter() { finish(); }

    void post(CopyWrite job) {
        std::lock_guard<std::mutex> lock(mutex_);
        bool replaced = false;
        for (CopyWrite& waiting : waiting_)
            if (waiting.stem == job.stem) {
                waiting = std::move(job);
                replaced = true;
                break;
            }
        if (!replaced) waiting_.push_back(std::move(job));
        if (!thread_.joinable()) {
            stopping_ = false;
            thread_ = std::thread([this] { run(); });
        }
        changed_.notify_all();
    }

    // No write of `stem` waits, none is under way and none is reported once
    // this returns.
    void cancel(const std::string& stem) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::erase_if(waiting_, [&](const CopyWrite& w) { return w.stem == stem; });
        changed_.wait(lock, [&] { return writing_ != stem; });
        std::erase_if(written_, [&](const CopyWritten& w) { return w.stem == stem; });
    }

    void waitIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return waiting_.empty() && writing_.empty(); });
    }

    std::vector<CopyWritten> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<CopyWritten> done = std::move(written_);
        written_.clear();
        return done;
    }

    void setHook(std::function<void(const std::string&)> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
    }

    // Writes what waits, then ends the thread (a later post starts another).
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            CopyWrite job = std::move(waiting_.front());
            waiting_.pop_front();
            writing_ = job.stem;
            const std::function<void(const std::string&)> hook = hook_;
            lock.unlock();
            if (hook) hook(job.stem);
            // The facts only beside a whole project text.
            const bool ok = !job.folder.empty() &&
                            writeFileQuietly(joined(job.folder, job.stem + ".cquor"), job.text) &&
                            writeFileQuietly(joined(job.folder, job.stem + ".json"), job.info);
            lock.lock();
            written_.push_back({job.windowId, job.stem, job.folder, job.name, job.text.size(), job.count, ok});
            writing_.clear();
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<CopyWrite> waiting_;
    std::string writing_;
    std::vector<CopyWritten> written_;
    std::function<void(const std::string&)> hook_;
    bool stopping_ = false;
    std::thread thread_;
};

CopyWriter& writer() {
    static CopyWriter w;
    return w;
}

// The project text is made here, on the UI thread that owns the document;
// the files are written by the writer.
void checkpoint(int windowId, quor::QuorApp& app, RecoveryState& state) {
    const quor::Document& doc = app.document;
    if (state.stem.empty()) state.stem = makeStem(windowId, doc.filePath);
    CopyWrite job;
    job.windowId = windowId;
    job.stem = state.stem;
    job.folder = recoveryFolder();
    job.name = doc.displayName();
    const std::string place = recoveredPlace(doc.filePath, job.name);
    job.text = doc.projectText(place);
    Json info = Json::makeObject();
    info.set("original", Json::makeString(doc.filePath));
    info.set("name", Json::makeString(job.name));
    info.set("place", Json::makeString(place));
    info.set("pid", Json::makeInt(::getpid()));
    info.set("time", Json::makeInt(static_cast<std::int64_t>(std::time(nullptr))));
    job.info = info.pretty() + "\n";
    job.count = static_cast<std::int64_t>(doc.generation);
    state.writing = job.count;
    writer().post(std::move(job));
}

// The writer's reports, for the windows whose copies they are: a failure is
// retried at the next frame, a success makes the copy current.
void takeWritten() {
    for (const CopyWritten& done : writer().take()) {
        auto it = states().find(done.windowId);
        if (it == states().end() || it->second.stem != done.stem) continue;
        RecoveryState& state = it->second;
        if (state.writing == done.count) state.writing = -1;
        if (!done.ok) {
            dravkit::logMessage("app", "recovery: the copy of %s could not be written in %s",
                                quoted(done.name).c_str(), done.folder.c_str());
            continue;
        }
        state.checkpointed = done.count;
        dravkit::logMessage("app", "recovery: %s checkpointed (%zu bytes, %s)", quoted(done.name).c_str(), done.bytes,
                            joined(done.folder, done.stem + ".cquor").c_str());
    }
}

// The window's copy goes, with any write of it waiting or under way.
void dropCopy(const std::string& stem) {
    if (stem.empty()) return;
    writer().cancel(stem);
    deleteCopy(stem);
}

// Moves `temp` to the first free name from `target` on without replacing
// anything; the chosen name goes to `target`. False when none up to 99 is.
bool moveInWithoutReplacing(const std::string& temp, std::string& target, const std::string& name) {
    const std::string folder = fs::path(target).parent_path().string();
    for (int n = 1; n <= 99; ++n) {
        const std::string candidate =
            n == 1 ? target : joined(folder, name + " (Recovered " + std::to_string(n) + ").cquor");
        if (taken(candidate)) continue;
        if (::link(temp.c_str(), candidate.c_str()) == 0) {
            ::unlink(temp.c_str());
            target = candidate;
            return true;
        }
        if (errno != EEXIST) break;  // made between the check and the link: the next name
    }
    ::unlink(temp.c_str());
    return false;
}

std::int64_t ownStart(pid_t pid, std::string& comm) {
    std::string stat;
    if (!readWholeFile("/proc/" + std::to_string(pid) + "/stat", stat)) return -1;
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return -1;
    comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    // Fields after the name start with the state (3rd); the start time is 22nd.
    for (int i = 3; i < 22 && rest >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(rest >> ticks)) return -1;
    std::string all;
    if (!readWholeFile("/proc/stat", all)) return -1;
    const std::size_t at = all.find("\nbtime ");
    if (at == std::string::npos) return -1;
    const long long boot = std::atoll(all.c_str() + at + 7);
    const long hz = ::sysconf(_SC_CLK_TCK);
    return boot + static_cast<std::int64_t>(ticks / static_cast<unsigned long long>(hz > 0 ? hz : 100));
}

}  // namespace

void setRecoveryClock(std::function<double()> clock) { clockSlot() = std::move(clock); }

void setRecoveryWriteHook(std::function<void(const std::string& stem)> hook) { writer().setHook(std::move(hook)); }

void flushRecoveryWrites() {
    writer().waitIdle();
    takeWritten();
}

std::string pathKey(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec) absolute = fs::path(path);
    std::string normal = absolute.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    // Case stays: on Linux two files may differ only in letter case.
    std::uint64_t hash = 0x14650fb0739d0383ULL;
    for (unsigned char c : normal) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

std::string dataFolder() {
    const std::string& base = dravkit::localAppDataFolder();
    return base.empty() ? std::string() : joined(base, dravkit::appFolderName(false));
}

std::string recoveryFolder() {
    const std::string data = dataFolder();
    return data.empty() ? std::string() : joined(data, "Recovery");
}

std::string recoveredPlace(const std::string& original, const std::string& displayName) {
    const std::string file = displayName + " (Recovered).cquor";
    if (!original.empty()) return joined(fs::path(original).parent_path().string(), file);
    const std::string videos = videosFolder();
    if (!videos.empty()) return joined(joined(videos, "Cadrell Quor Recovered"), file);
    return joined(joined(recoveryFolder(), "Recovered"), file);
}

bool writeFileQuietly(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::string error;
    return replaceFileContents(path, bytes, error);
}

bool readWholeFile(const std::string& path, std::string& bytes) { return quor::readFileText(path, bytes); }

bool processAlive(std::int64_t pid, std::int64_t since) {
    if (pid <= 0 || pid > 0x3fffffff) return false;
    std::string ownName, name;
    if (ownStart(::getpid(), ownName) < 0) return false;
    const std::int64_t start = ownStart(static_cast<pid_t>(pid), name);
    return start >= 0 && name == ownName && start <= since;
}

std::string jsonString(const Json& object, const char* key) {
    const Json* member = object.find(key);
    return member && member->kind == Json::Kind::String ? member->string() : std::string();
}

void recoveryTick(int windowId, quor::QuorApp& app) {
    const double now = steadyNow();
    takeWritten();
    RecoveryState& state = states()[windowId];
    const quor::Document& doc = app.document;
    if (unsavedWork(doc)) {
        const auto count = static_cast<std::int64_t>(doc.generation);
        if (count == state.checkpointed) return;
        if (count != state.lastSeen) {
            if (state.lastSeen == state.checkpointed || state.pendingSince == 0) state.pendingSince = now;
            state.lastSeen = count;
            state.lastChange = now;
        }
        if (count != state.writing && (now - state.lastChange >= 2.0 || now - state.pendingSince >= 10.0)) {
            checkpoint(windowId, app, state);
            state.pendingSince = 0;
        }
        return;
    }
    if (!state.stem.empty()) {
        dropCopy(state.stem);
        dravkit::logMessage("app", "recovery: the copy of %s dropped (saved)", quoted(doc.displayName()).c_str());
    }
    state = RecoveryState();
    state.checkpointed = static_cast<std::int64_t>(doc.generation);
}

void dropRecovery(int windowId) {
    auto it = states().find(windowId);
    if (it == states().end()) return;
    dropCopy(it->second.stem);
    states().erase(it);
}

std::vector<std::string> reopenRecoveryCopies() {
    const std::string folder = recoveryFolder();
    std::vector<RecoveryEntry> entries;
    std::error_code ec;
    std::vector<fs::path> listed;
    if (!folder.empty())
        for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            listed.push_back(it->path());
    for (const fs::path& file : listed) {
        if (file.extension() != ".json") continue;
        std::string text;
        Json info;
        std::string error;
        if (!readWholeFile(file.string(), text) || !Json::parse(text, info, error) ||
            info.kind != Json::Kind::Object)
            continue;
        const std::string stem = file.stem().string();
        std::int64_t pid = 0, time = 0;
        if (const Json* p = info.find("pid"); p && p->kind == Json::Kind::Number) pid = std::atoll(p->text.c_str());
        if (const Json* t = info.find("time"); t && t->kind == Json::Kind::Number) time = std::atoll(t->text.c_str());
        if (pid != 0 && processAlive(pid, time)) continue;
        const std::string project = joined(folder, stem + ".cquor");
        if (!exists(project)) {
            deleteCopy(stem);
            continue;
        }
        const std::string original = jsonString(info, "original");
        if (!original.empty()) {
            std::error_code copyError, originalError;
            const auto copyTime = fs::last_write_time(project, copyError);
            const auto originalTime = fs::last_write_time(original, originalError);
            if (!copyError && !originalError && originalTime >= copyTime) {
                deleteCopy(stem);
                dravkit::logMessage("app", "recovery: the copy of %s dropped (the file is newer)", original.c_str());
                continue;
            }
        }
        entries.push_back({stem, original, jsonString(info, "name"), jsonString(info, "place")});
    }
    if (entries.empty()) return {};

    cq::platform::AlertRequest request;
    request.title = entries.size() == 1 ? std::string("Cadrell Quor closed while a project had unsaved changes")
                                        : "Cadrell Quor closed while " + std::to_string(entries.size()) +
                                              " projects had unsaved changes";
    std::string names;
    for (const RecoveryEntry& e : entries) names += (names.empty() ? "" : ", ") + quoted(e.name);
    request.message = "Recover opens the last copy of " + names +
                      " as a new file next to the original, named \"(Recovered)\"; the original stays as it was "
                      "saved. Discard deletes the copies.";
    request.buttons = {"Recover", "Discard"};
    request.defaultButton = 0;
    request.destructiveButton = 1;
    const int answer = cq::platform::alert(request);
    if (answer < 0) {
        dravkit::logMessage("app", "recovery: %zu copy(ies) left for the next launch", entries.size());
        return {};
    }
    if (answer == 1) {
        for (const RecoveryEntry& e : entries) {
            deleteCopy(e.stem);
            dravkit::logMessage("app", "recovery: the copy of %s discarded", quoted(e.name).c_str());
        }
        return {};
    }
    std::vector<std::string> recovered;
    for (const RecoveryEntry& e : entries) {
        std::string target = e.place.empty() ? recoveredPlace(e.original, e.name) : e.place;
        const std::string targetFolder = fs::path(target).parent_path().string();
        std::error_code ignored;
        fs::create_directories(targetFolder, ignored);
        std::string bytes;
        const std::string temp = joined(targetFolder, "." + e.stem + ".recovering");
        const bool done = readWholeFile(joined(folder, e.stem + ".cquor"), bytes) &&
                          writeFileQuietly(temp, bytes) && moveInWithoutReplacing(temp, target, e.name);
        if (!done) {
            std::error_code gone;
            fs::remove(temp, gone);
            dravkit::logMessage("app", "recovery: %s could not be written to %s: its copy stays",
                                quoted(e.name).c_str(), target.c_str());
            continue;
        }
        deleteCopy(e.stem);
        dravkit::logMessage("app", "recovery: %s recovered as %s", quoted(e.name).c_str(), target.c_str());
        recovered.push_back(target);
    }
    return recovered;
}

}  // namespace cq::app
