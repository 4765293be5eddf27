#include "dravkit/ui/movie_names.h"

#include "dravkit/ui/r3d.h"
#include "dravkit/ui/still_names.h"

namespace dravkit::ui {

bool isMoviePath(const std::string& path) {
    const std::string ext = dottedExtension(path);
    if (ext == "r3d") return r3dDecoder() != nullptr;
    return ext == "mov" || ext == "mp4" || ext == "m4v" || ext == "mxf";
}

}  // namespace dravkit::ui
