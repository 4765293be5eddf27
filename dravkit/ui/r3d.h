#pragma once
// RED's R3D files: recognised by their extension and first atom, and refused
// with one message everywhere, since RED's SDK is not loaded here.

#include <cstdint>
#include <string>

namespace quor::sound {
struct MediaInfo;
}

namespace dravkit::ui {

struct R3dHeader {
    bool valid = false;   // an R3D atom that fits the file starts it
    std::string atom;     // "RED1" or "RED2", when valid
    int64_t atomSize = 0; // as stored
    std::string error;    // why not valid
};

// The extension after the last '.' (not the first character) is "r3d", any case.
bool isR3dPath(const std::string& path);
bool readR3dHeader(const std::string& path, R3dHeader& header);
std::string r3dNotReadMessage(const std::string& path);
// "not looked for", and the reason in brackets when one is set.
std::string r3dSdkSummary();
void setR3dSdkReason(const std::string& reason);
// Resets `info`, sets `why` to the refusal, and answers false.
bool probeR3d(const std::string& path, quor::sound::MediaInfo& info, std::string& why);
// No path a decoder can play: "", with the refusal in `why` when given.
std::string r3dPlayablePath(const std::string& path, std::string* why);
// There is no R3D decoder in this program.
inline void* r3dDecoder() { return nullptr; }

}  // namespace dravkit::ui
