#pragma once
// What the inspector's text clip and source pages ask of the platform and
// of other panels; a missing hook leaves its part out.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quor/stabilize/stabilization.h"

namespace quor {

struct PageServices {
    // The font families offered (the system's and the program's own), sorted.
    std::function<std::vector<std::string>()> fontFamilies;
    // A path's file name as shown to people; the last component when unset.
    std::function<std::string(const std::string& path)> displayName;
    // The library's selected source paths.
    std::function<std::set<std::string>()> librarySelection;
    std::shared_ptr<QuorStabilization> stabilization;
};

// The family of `families` that a typed name means: exactly, else ignoring
// case; empty when none.
std::string findFontFamily(const std::vector<std::string>& families, const std::string& name);

}  // namespace quor
