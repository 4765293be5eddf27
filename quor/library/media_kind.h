#pragma once
// The kind of a media file by its name.

#include <string>

namespace quor {

enum MediaKindCode : int { kNotMedia = 0, kVideoMedia = 1, kStillMedia = 2, kAudioMedia = 3 };

// 0 not media, 1 video, 2 still picture, 3 audio, by the extension.
int mediaKind(const std::string& path);

}  // namespace quor
