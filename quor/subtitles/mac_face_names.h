#pragma once
// The Mac face that a family with weight slots names for a weight word.

#include <string>

namespace quor {

// The full name of the face nearest the word's slot (light, regular,
// medium, bold, black; another word counts as medium) among Avenir, Avenir
// Next, Helvetica Neue, Futura, Gill Sans and Menlo, compared without regard
// to case; empty for any other family.
std::string macFaceNameFor(const std::string& family, const std::string& weightWord);

}  // namespace quor
