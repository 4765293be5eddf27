#include "dravkit/memory_room.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace dravkit {

namespace {

struct RoomHook {
    std::mutex mutex;
    std::function<int64_t()> hook;
};

RoomHook& roomHook() {
    static RoomHook* r = new RoomHook;
    return *r;
}

// MemAvailable of /proc/meminfo in bytes; -1 when unreadable.
int64_t systemAvailable() {
    std::FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) return -1;
    char line[256];
    int64_t bytes = -1;
    while (std::fgets(line, sizeof line, f)) {
        long long kb = 0;
        if (std::strncmp(line, "MemAvailable:", 13) == 0 && std::sscanf(line + 13, "%lld", &kb) == 1) {
            bytes = int64_t(kb) * 1024;
            break;
        }
    }
    std::fclose(f);
    return bytes;
}

}  // namespace

int64_t memoryRoomBytes() {
    std::function<int64_t()> hook;
    {
        RoomHook& r = roomHook();
        std::lock_guard<std::mutex> lock(r.mutex);
        hook = r.hook;
    }
    int64_t room = systemAvailable();
    if (hook) {
        const int64_t own = hook();
        if (own >= 0 && (room < 0 || own < room)) room = own;
    }
    return room;
}

void setMemoryRoomHook(std::function<int64_t()> hook) {
    RoomHook& r = roomHook();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.hook = std::move(hook);
}

bool memoryFits(int64_t bytes) {
    const int64_t room = memoryRoomBytes();
    return room < 0 || bytes <= room;
}

}  // namespace dravkit
