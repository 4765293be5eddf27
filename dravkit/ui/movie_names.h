#pragma once
// Which paths name movies the editor decodes.

#include <string>

namespace dravkit::ui {

// mov, mp4, m4v or mxf after the path's last '.' (not its first
// character), any case; r3d only while an R3D decoder exists.
bool isMoviePath(const std::string& path);

}  // namespace dravkit::ui
