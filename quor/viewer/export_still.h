#pragma once
// Export Still Frame's own rules: which still format a path asks for, the
// file name that format gets, and the picture's size under a maximum width.

#include <string>

namespace quor {

class QuorApp;

// 0 by the file's extension, 1 PNG 16 bits, 2 TIFF 16 bits, 3 HEIF 10 bits.
using StillFormat = int;

// The format to write (0 read from the path, and PNG when it names none) and
// the path to write it to: the format's extension is appended when the
// path's own extension names another one; the name is never rewritten.
std::string stillPathFor(const std::string& path, StillFormat& format);

// The written size of a still of a w x h timeline under `maxWidth`: the full
// size for 0 or a width not below the timeline's, else an even width of at
// least 2 and the height that keeps the shape, even and at least 2.
struct StillSize {
    int width = 0, height = 0;
    bool scaled = false;  // composited at the timeline's size, written smaller
};
StillSize stillSizeFor(int timelineWidth, int timelineHeight, int maxWidth);

// "--export-still": started once the launch's steps are applied and the
// window settled; a still that fails marks the run as failed.
void runExportStillOption(QuorApp& app);

}  // namespace quor
