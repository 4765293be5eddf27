#include "dravkit/ui/movie_names.h"

#include "dravkit/ui/r3d.h"
#include "dravkit/ui/still_names.h"

namespace dravkit::ui {

bool isMovieExtension(std::string_view ext) {
    if (ext == "r3d") return r3dDecoder() != nullptr;
    return ext == "mov" || ext == "mp4" || ext == "m4v" || ext == "mxf";
}

bool isMoviePath(const std::string& path) { return isMovieExtension(dottedExtension(path)); }

}  // namespace dravkit::ui
