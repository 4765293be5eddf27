#include "cq/media/environment.h"

#include <filesystem>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
}

#include "dravkit/sys/shims.h"

namespace cq::media {

bool ensureMediaFoundation(std::string& why) {
    why.clear();
    return true;
}

std::string hresultText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror answers negative for a code it cannot name (it then
    // writes a generic "Error number … occurred", which adds nothing).
    const std::string number = std::to_string(code);
    if (av_strerror(code, text, sizeof text) < 0 || text[0] == 0) return "FFmpeg error " + number;
    return std::string(text) + " (FFmpeg error " + number + ")";
}

std::string narrow(const std::u16string& text) {
    if (text.empty()) return {};
    return dravkit::toUtf8(text.c_str());
}

std::string extensionOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash > dot) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec) && !ec;
}

namespace {

struct DecodingDeviceState {
    std::mutex mutex;
    void* interfaceDevice = nullptr;
    bool chosen = false;
    bool softwareForced = false;
    std::string forcedReason;
    std::string reason;
};

DecodingDeviceState& decodingDeviceState() {
    static DecodingDeviceState state;
    return state;
}

// With the state's mutex held. No hardware path exists here, so the choice
// only records why decoding is in software.
void chooseDecodingDevice(DecodingDeviceState& s) {
    if (s.chosen) return;
    s.chosen = true;
    s.reason = s.softwareForced ? s.forcedReason : kNoHardwareDecodingReason;
}

}  // namespace

void setInterfaceDevice(void* device) {
    DecodingDeviceState& s = decodingDeviceState();
    std::lock_guard lock(s.mutex);
    s.interfaceDevice = device;
}

void* interfaceDevice() {
    DecodingDeviceState& s = decodingDeviceState();
    std::lock_guard lock(s.mutex);
    return s.interfaceDevice;
}

void forceSoftwareDecoding(const std::string& reason) {
    DecodingDeviceState& s = decodingDeviceState();
    std::lock_guard lock(s.mutex);
    s.softwareForced = true;
    s.forcedReason = reason;
    // No manager is ever made here, so the next choice records this reason.
    s.chosen = false;
}

void ensureDecodingDeviceChosen() {
    DecodingDeviceState& s = decodingDeviceState();
    std::lock_guard lock(s.mutex);
    chooseDecodingDevice(s);
}

void* decodingDevice() {
    ensureDecodingDeviceChosen();
    return nullptr;
}

void* decodingDeviceManager(std::string& why) {
    DecodingDeviceState& s = decodingDeviceState();
    std::lock_guard lock(s.mutex);
    chooseDecodingDevice(s);
    why = s.reason;
    return nullptr;
}

bool hardwareDecodingReady() { return false; }

std::string decodingDeviceText() {
    DecodingDeviceState& s = decodingDeviceState();
    std::lock_guard lock(s.mutex);
    if (!s.chosen) return "decoding device not chosen yet";
    return "software decoding: " + s.reason;
}

namespace detail {
void resetDecodingDeviceForTests() {
    DecodingDeviceState& s = decodingDeviceState();
    std::lock_guard lock(s.mutex);
    s.interfaceDevice = nullptr;
    s.chosen = false;
    s.softwareForced = false;
    s.forcedReason.clear();
    s.reason.clear();
}
}  // namespace detail

}  // namespace cq::media
