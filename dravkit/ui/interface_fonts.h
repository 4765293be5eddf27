#pragma once
// The interface's faces in a window's vector context: "sans" and
// "sans-bold" drawn as wide as the reference face "sf", "mono", and
// "symbols" and "cjk0"… as fallbacks for the signs and characters the text
// faces lack. Fonts are named by Mac font paths; the platform's font layer
// says which file serves each.

#include <functional>
#include <string>
#include <vector>

#include "dravkit/font_face_info.h"

struct NVGcontext;

namespace dravkit::ui {

// The platform's font layer, installed once at start-up (UI thread). A
// missing function answers "no file".
struct FontFiles {
    std::function<bool(const std::string& path)> exists;
    // The faces of the serving file, Mac names for the own collections.
    std::function<std::vector<FontFaceInfo>(const std::string& path)> faces;
    // A malloc'd copy of the serving file; null with length 0 when unreadable.
    std::function<unsigned char*(const std::string& path, int& length)> data;
    std::function<std::string(const std::string& path)> servingFile;  // for log lines
    // The own face standing for a Mac face name; "" when none does.
    std::function<std::string(const std::string& macFullName)> ownFaceName;
    std::function<std::vector<std::string>()> cjkFiles;  // installed CJK faces, in order
};
void setFontFiles(FontFiles files);
const FontFiles& fontFiles();

struct InterfaceFonts {
    const char* textFont = nullptr;  // the path the sans faces came from
    const char* monoFont = nullptr;  // null without a mono face
};

// Once per context, before any text is drawn with it: false (and an error
// line) when no text face could be loaded; nothing else is loaded then.
bool loadInterfaceFonts(NVGcontext* vg, InterfaceFonts& out);

// nanovg's font id of the serving file's face, nanovg owning the bytes; -1
// when the file cannot be read or nanovg refuses it.
int createFontFromFile(NVGcontext* vg, const char* name, const std::string& path, int faceIndex);
bool fontAvailable(const std::string& path);
// "Nunito Sans Regular (for the Mac's Avenir Roman)"; other names unchanged.
std::string faceLabel(const std::string& macFullName);

// The text whose advance decides how wide the sans faces are drawn.
extern const char* const kCalibrationText;

}  // namespace dravkit::ui
