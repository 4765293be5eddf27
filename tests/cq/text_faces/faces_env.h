#pragma once
// This binary runs beside the program's own collections (its folder holds a
// link "fonts" to them) and asks fontconfig through a configuration of the
// tests' own: Noto Sans, DejaVu Sans and the small fonts that
// make-test-fonts.py writes when the binary starts.

#include <string>

namespace facestest {

// The folder of the small fonts.
std::string testFontsFolder();

}  // namespace facestest
