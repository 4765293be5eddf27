#pragma once
// A fontconfig configuration of the tests' own: a temporary fonts folder
// with links to a few installed faces, never the machine's configuration.

#include <string>
#include <vector>

namespace fonttest {

// Writes the folder and its fonts.conf ("sans-serif" prefers `sansFamily`)
// and answers the configuration file's path.
std::string makeFontConfig(const std::string& name, const std::vector<std::string>& files,
                           const std::string& sansFamily);

extern const char* const kNotoSans;
extern const char* const kDejaVuSans;
extern const char* const kNotoCjk;

}  // namespace fonttest
