#pragma once
// Per-user folders, and the interface font and label widths that follow the
// UI language. None of the folder functions creates a folder.
#include <string>

namespace dravkit {

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share), read once
// per process; empty when neither can be found.
const std::string& localAppDataFolder();
std::string localAppDataSubfolder(const std::string& name);
// "CadrellQuor", or "CadrellQuor.automation" for a scripted run.
std::string appFolderName(bool automation);
// The caches of interactive and scripted runs alike.
std::string cachesFolder();

std::u16string uiFontFamily(bool semibold);
double textWidthFactor();

// Locking a pixel buffer's pixels for the CPU is not available here.
int lockPixelBufferBase(void* pixelBuffer, unsigned long long lockFlags);

} // namespace dravkit
