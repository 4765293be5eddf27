#include "quor/export/sound_only.h"

#include <algorithm>
#include <cctype>

namespace quor {

SoundOnlyKind soundOnlyKind(std::string_view codecKey, std::string_view extension) {
    if (codecKey == "wav") return 1;
    if (codecKey == "wav-16") return 2;
    if (codecKey == "aac") return 3;
    if (!codecKey.empty()) return 0;
    if (extension == ".wav") return 1;
    if (extension == ".m4a") return 3;
    return 0;
}

const char* soundOnlyCodecName(SoundOnlyKind kind) {
    return kind == 2 ? "wav-16" : kind == 3 ? "aac" : "wav";
}

const char* soundOnlyExtension(SoundOnlyKind kind) { return kind == 3 ? ".m4a" : ".wav"; }

const char* soundOnlyDescription(SoundOnlyKind kind) {
    // The AAC writer encodes at 192 kbit/s: say what is written.
    return kind == 2 ? "WAV, 16-bit PCM" : kind == 3 ? "AAC 192 kb/s (.m4a)" : "WAV, 24-bit PCM";
}

int soundOnlyFileKind(SoundOnlyKind kind) { return kind == 2 ? 1 : kind == 3 ? 2 : 0; }

std::string soundOnlyPath(std::string_view path, SoundOnlyKind kind) {
    const std::string_view wanted = soundOnlyExtension(kind);
    const auto dot = path.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && path.find('/', dot) == std::string_view::npos;
    if (!hasExtension) return std::string(path) + std::string(wanted);
    std::string extension(path.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == wanted) return std::string(path);
    if (extension == ".mov" || extension == ".mp4" || extension == ".wav" || extension == ".m4a")
        return std::string(path.substr(0, dot)) + std::string(wanted);
    return std::string(path) + std::string(wanted);
}

}  // namespace quor
