#pragma once
// The kind of a media file by its name, and the media files of a folder.

#include <cstddef>
#include <string>
#include <vector>

namespace quor {

enum MediaKindCode : int { kNotMedia = 0, kVideoMedia = 1, kStillMedia = 2, kAudioMedia = 3 };

// By the file name's extension, in this order: a still (jpg, jpeg, png,
// heic, heif, tif, tiff), a video (mov, mp4, m4v, mxf, r3d), a sound (wav,
// aif, aiff, aifc, mp3, m4a, aac, caf, flac), else not media.
int mediaKind(const std::string& path);
// "not media", "video", "still", "audio".
const char* mediaKindName(int kind);
// The media files of a folder and its subfolders, at most `largest`, sorted
// by bytes. Names beginning with '.' are passed by (a folder with all it
// holds); links to folders are not followed.
std::vector<std::string> mediaFilesIn(const std::string& folder, std::size_t largest);

}  // namespace quor
