#include "dravkit/ui/r3d.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "dravkit/ui/media_info.h"
#include "dravkit/ui/still_names.h"

namespace dravkit::ui {
namespace {

std::mutex reasonMutex;
std::string& sdkReason() {
    static std::string reason;
    return reason;
}
std::string currentReason() {
    std::lock_guard lock(reasonMutex);
    return sdkReason();
}

}  // namespace

bool isR3dPath(const std::string& path) { return dottedExtension(path) == "r3d"; }

bool readR3dHeader(const std::string& path, R3dHeader& header) {
    header = R3dHeader();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        header.error = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    unsigned char b[8];
    const std::size_t got = std::fread(b, 1, sizeof b, f);
    struct stat st;
    const bool sized = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    std::fclose(f);
    if (got < 8) {
        header.error = "shorter than an atom's header";
        return false;
    }
    header.atomSize = int64_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    const std::string type(reinterpret_cast<const char*>(b + 4), 4);
    if (type != "RED1" && type != "RED2") {
        header.error = "its first atom is not RED1 or RED2";
        return false;
    }
    if (header.atomSize >= 8 && (!sized || int64_t(st.st_size) >= header.atomSize)) {
        header.valid = true;
        header.atom = type;
        return true;
    }
    header.error = "its " + type + " atom's size does not fit the file";
    return false;
}

std::string r3dNotReadMessage(const std::string& path) {
    R3dHeader h;
    if (!readR3dHeader(path, h)) {
        if (h.error.rfind("cannot be read", 0) == 0) return "R3D: its file " + h.error;
        return "R3D: not an R3D file this reader knows (" + h.error + ")";
    }
    const std::string reason = currentReason();
    return "R3D (REDCODE RAW, " + h.atom + "): needs RED's R3D SDK" +
           (reason.empty() ? std::string(", which this app does not look for") : ", which " + reason);
}

std::string r3dSdkSummary() {
    const std::string reason = currentReason();
    return reason.empty() ? std::string("not looked for") : "not looked for (" + reason + ")";
}

void setR3dSdkReason(const std::string& reason) {
    std::lock_guard lock(reasonMutex);
    sdkReason() = reason;
}

bool probeR3d(const std::string& path, quor::sound::MediaInfo& info, std::string& why) {
    info = quor::sound::MediaInfo();
    why = r3dNotReadMessage(path);
    return false;
}

std::string r3dPlayablePath(const std::string& path, std::string* why) {
    if (why) *why = r3dNotReadMessage(path);
    return {};
}

}  // namespace dravkit::ui
