#pragma once
// The ground the media decoders stand on: FFmpeg's environment, readable
// error texts, small path helpers and the once-per-process choice of the
// device pictures are decoded on. Decoding here is always in software; the
// choice records why, so that the About panel and the log can say so.
//
// FFmpeg itself is started lazily by its own libraries and needs no COM-like
// per-thread set-up: the start and thread calls keep their callers' shape
// and succeed.

#include <string>

namespace cq::media {

// Always true here (FFmpeg needs no start); `why` is emptied.
bool ensureMediaFoundation(std::string& why);
// Per-thread set-up before decoding: nothing to do with FFmpeg.
inline void initComMultithreaded(bool& ok) { ok = true; }
inline void ensureComOnThread() {}

// "<FFmpeg's text> (FFmpeg error <code>)", or "FFmpeg error <code>" alone
// when FFmpeg has no text for the code.
std::string hresultText(int code);
// UTF-16 to UTF-8; empty for empty or malformed input.
std::string narrow(const std::u16string& text);

// The text after the last "." of the path's last component, ASCII
// lower-cased; empty when there is none.
std::string extensionOf(const std::string& path);
// A regular file, links followed; false on any error.
bool isRegularFile(const std::string& path);

// The decoding device. The interface's device is only kept for callers that
// ask for it; it never makes decoding run on the GPU here.
void setInterfaceDevice(void* device);
void* interfaceDevice();
// Makes the next (or a not yet made) choice software with this reason.
void forceSoftwareDecoding(const std::string& reason);
void ensureDecodingDeviceChosen();
// No decoding device exists here: both choose when needed and answer none;
// the manager's `why` is the reason decoding is in software.
void* decodingDevice();
void* decodingDeviceManager(std::string& why);
// Never chooses.
bool hardwareDecodingReady();
// "decoding device not chosen yet" before the choice, else
// "software decoding: " and the reason. Never chooses.
std::string decodingDeviceText();

// The reason of a software choice that nobody forced.
inline constexpr const char* kNoHardwareDecodingReason =
    "hardware video decoding (VAAPI) is not used on Linux yet";

namespace detail {
// Puts the choice back to "not chosen, nothing forced", for tests.
void resetDecodingDeviceForTests();
}

}  // namespace cq::media
