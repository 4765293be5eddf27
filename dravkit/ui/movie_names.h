#pragma once
// Which paths name movies the editor decodes.

#include <string>
#include <string_view>

namespace dravkit::ui {

// mov, mp4, m4v or mxf after the path's last '.' (not its first
// character), any case; r3d only while an R3D decoder exists.
bool isMoviePath(const std::string& path);
// The same test of an extension already lower-cased, without its dot.
bool isMovieExtension(std::string_view ext);

}  // namespace dravkit::ui
