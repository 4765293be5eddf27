#pragma once
// Sound-only exports: the kinds of file (WAV 24-bit, WAV 16-bit, AAC in
// .m4a), their names as the command line and tools give them, and the file
// name a kind is written under.

#include <string>
#include <string_view>

namespace quor {

// 0 a movie (no sound-only file), 1 WAV 24-bit, 2 WAV 16-bit, 3 AAC.
using SoundOnlyKind = int;

// "wav" 1, "wav-16" 2, "aac" 3, another key 0; without a key the extension
// decides: ".wav" 1, ".m4a" 3, else 0 (exact comparisons).
SoundOnlyKind soundOnlyKind(std::string_view codecKey, std::string_view extension);
const char* soundOnlyCodecName(SoundOnlyKind kind);
const char* soundOnlyExtension(SoundOnlyKind kind);
const char* soundOnlyDescription(SoundOnlyKind kind);
// The sound writer's file kind: 0 WAV 24-bit, 1 WAV 16-bit, 2 AAC.
int soundOnlyFileKind(SoundOnlyKind kind);
// The path with the kind's extension: kept when it has it already (any
// case), put in place of a movie or sound extension, else appended.
std::string soundOnlyPath(std::string_view path, SoundOnlyKind kind);

}  // namespace quor
