#pragma once
// The dark look of what GTK draws for the program: windows prefer the
// theme's dark variant and menus and menu bars take the interface's dark
// colours, unless the desktop's theme is a high-contrast one, whose look is
// kept as it is.

#include <string>

namespace cq::app {

// Whether a GTK theme name is a high-contrast theme ("HighContrast",
// "HighContrastInverse", "ContrastHigh"...), compared without case.
bool isHighContrastTheme(const std::string& themeName);

// The style sheet of dark menus: bar and items RGB 30,30,30, a hot item
// 58,58,60, text 230,230,230, greyed text 128,128,128.
const char* darkMenuStyle();

// Turns the dark look on for the default screen once a display is open;
// true when it did (false under a high-contrast theme or without a screen).
// Logged under "app".
bool applyDarkMode();

}  // namespace cq::app
