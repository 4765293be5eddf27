#pragma once
// Fake decoders and images for the media pool: pictures whose longer side is
// the size asked for, failures by name or time, a gate that holds decodes,
// and a record of every call and every live image.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cadrell/media_pool.h"

namespace pooltest {

namespace fs = std::filesystem;

struct FakeMedia {
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = true;
    std::string gated = "gate";  // decodes of paths holding this wait while the gate is shut
    int waiting = 0;             // decodes waiting at the gate
    std::vector<std::string> calls;  // file names in the order decoded
    std::vector<std::string> frameCalls;  // "name t=T full thumb" of frame decodes
    std::set<int32_t> liveImages;
    int32_t nextImage = 1;
    int imagesMade = 0;
    std::atomic<bool> failImages{false};
    std::atomic<bool> failStills{false};
    std::atomic<bool> held{false};
    std::atomic<int> decodeMs{0};

    void shut() {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = false;
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gateOpen = true;
        }
        opened.notify_all();
    }
    // Waits until `n` decodes wait at the gate.
    bool waitForWaiting(int n) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (waiting >= n) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::vector<std::string> callList() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    std::vector<std::string> frameList() {
        std::lock_guard<std::mutex> lock(mutex);
        return frameCalls;
    }

    void enter(const std::string& path) {
        const std::string name = fs::path(path).filename().string();
        std::unique_lock<std::mutex> lock(mutex);
        calls.push_back(name);
        if (path.find(gated) != std::string::npos) {
            ++waiting;
            opened.wait(lock, [this] { return gateOpen; });
            --waiting;
        }
        lock.unlock();
        if (int ms = decodeMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    static void paint(cadrell::DecodedPicture& p, int32_t size) {
        p.width = size;
        p.height = std::max(1, size / 2);
        p.pixels.assign(std::size_t(p.width) * std::size_t(p.height) * 4, 200);
    }

    cadrell::MediaPool::Services services() {
        cadrell::MediaPool::Services s;
        s.probeMovie = [this](const std::string& path, quor::sound::MediaInfo& f, std::string& error) {
            enter(path);
            if (path.find("bad") != std::string::npos) {
                error = "unknown duration";
                return false;
            }
            f.durationSeconds = 10;
            f.fps = 25;
            f.width = 1920;
            f.height = 1080;
            return true;
        };
        s.gyroSummary = [](const std::string&, cadrell::GyroSummary& g) {
            g.state = 4;
            return true;
        };
        s.decodeStill = [this](const std::string& path, int32_t size, cadrell::DecodedPicture& picture,
                               cadrell::DecodedPicture* thumb, int32_t thumbSize, quor::StillInfo& facts,
                               std::string& error) {
            enter(path);
            if (failStills || path.find("bad") != std::string::npos) {
                error = "not an image";
                return false;
            }
            paint(picture, size);
            if (thumb) paint(*thumb, thumbSize);
            facts.width = 4000;
            facts.height = 3000;
            return true;
        };
        s.decodeFrameAt = [this](const std::string& path, int64_t time, int32_t, int32_t size,
                                 cadrell::DecodedPicture& picture, cadrell::DecodedPicture* thumb, int32_t thumbSize,
                                 std::string& error, bool) {
            enter(path);
            {
                std::lock_guard<std::mutex> lock(mutex);
                frameCalls.push_back(fs::path(path).filename().string() + " t=" + std::to_string(time) + " " +
                                     std::to_string(size) + (thumb ? " +thumb" : ""));
            }
            if (time < 0) {
                error = "no frame at that time";
                return false;
            }
            paint(picture, size);
            if (thumb) paint(*thumb, thumbSize);
            return true;
        };
        s.makeImage = [this](int32_t w, int32_t h, const uint8_t* px, bool) {
            if (failImages || w <= 0 || h <= 0 || !px) return 0;
            liveImages.insert(nextImage);
            ++imagesMade;
            return nextImage++;
        };
        s.deleteImage = [this](int32_t image) {
            if (liveImages.erase(image) != 1) ADD_FAILURE() << "image " << image << " deleted twice or never made";
        };
        s.held = [this] { return held.load(); };
        return s;
    }
};

// A scratch folder with empty files of the given names.
struct Folder {
    fs::path root;
    explicit Folder(const std::vector<std::string>& names = {}) {
        char pattern[] = "/tmp/cq-pool-XXXXXX";
        root = ::mkdtemp(pattern);
        for (const std::string& n : names) add(n);
    }
    ~Folder() {
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }
    std::string add(const std::string& name) {
        const fs::path p = root / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        return p.string();
    }
    std::string path(const std::string& name = "") const { return name.empty() ? root.string() : (root / name).string(); }
};

// Updates until the pool has nothing in flight (at most about 5 s).
inline bool settle(cadrell::MediaPool& pool, int64_t mark, int uploads = 64) {
    for (int i = 0; i < 2500; ++i) {
        pool.update(mark, uploads);
        if (!pool.isBusy()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

inline cadrell::MediaPool::Config config(int32_t workers = 2) {
    cadrell::MediaPool::Config c;
    c.workers = workers;
    return c;
}

}  // namespace pooltest
