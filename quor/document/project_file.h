#pragma once
// Small file helpers of project opening and saving.

#include <string>

namespace quor {

// The path made absolute against the current folder, with "." and ".."
// parts resolved; empty stays empty, and a path the system cannot make
// absolute comes back as given.
std::string absolutePathOf(const std::string& path);

// The whole file, byte for byte; false when it cannot be opened or read.
bool readFileText(const std::string& path, std::string& text);

// The extension of the file name (which ends at its first ':'), dot included,
// lower-cased (ASCII); empty for a name of one character, for "..", and for a
// name whose only dot is its first character. "b." gives ".".
std::string lowerExtension(const std::string& path);

// An engine project by its extension (".cadrell", ".tumbreo").
bool isCadrellProjectPath(const std::string& path);

// Writes text to path + ".tmp" and renames it over path, so that the file
// under path is either the old one or the whole new one. Failure texts:
// "cannot write <path>.tmp" and "cannot write <path>: <system message>".
bool replaceFileWithText(const std::string& path, const std::string& text, std::string& why);

}  // namespace quor
