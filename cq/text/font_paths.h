#pragma once
// Which file serves a font that documents name by a Mac font path or face
// name: the program's own OFL collections in the fonts folder beside the
// executable, an installed face that fontconfig finds for the role the Mac
// file plays, or the path itself. Every table here is made once per process
// and only read after, so any thread may call these.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cq::text {

struct MacFace {
    const char* macFile;
    const char* family;
    const char* style;
    const char* fullName;
    const char* postScriptName;
    int weight;  // 100 to 900
    bool condensed;
    const char* ownFile;  // relative to the own fonts folder, "/" between names
    int ownIndex;         // the face's index in that collection
    const char* ownFace;
};
const std::vector<MacFace>& macFaces();

// The installed faces that stand in for the system faces of the Mac.
enum class FontRole { None, InterfaceSans, Arial, Symbols };

struct MacFontFile {
    const char* macPath;
    const char* ownFile;  // null for a role row
    FontRole role;
};
// The row of exactly this path (case matters), or null.
const MacFontFile* macFontFile(const std::string& path);

// What fontconfig answers for the roles, as file paths ("" when nothing
// fits). `fallback` serves the effects that draw their own text (Chinese,
// Japanese, Korean, Indic scripts, Arial, a plain sans); `cjk` the
// interface's Japanese, Chinese and Korean fallbacks. Each list holds a file
// once, in that order.
struct FontRoles {
    std::string interfaceSans, arial, symbols;
    std::string interfaceSansFamily, arialFamily, symbolsFamily;  // for log lines
    std::vector<std::string> fallback, cjk;
};
// From the fontconfig configuration file given, or with "" the process's
// own (FONTCONFIG_FILE, else the system's).
FontRoles findFontRoles(const std::string& configFile);
const FontRoles& fontRoles();  // the process's, asked once
const std::vector<std::string>& fallbackFontFiles();
const std::vector<std::string>& cjkFontFiles();

// The own fonts folder for an executable at `exePath`: "fonts" beside it,
// else "third_party/fonts" in its folder or one of the four above; ""
// when none holds the collections.
std::string findOwnFontsFolder(const std::string& exePath);
std::string findOwnFontsFolder();  // of this process's executable
std::string ownFontsFolder();      // found on the first call only
std::string ownFontPath(const std::string& ownFile);  // "" when it is not there

// The file that serves a font path; the path itself when no other does.
std::string fontFileFor(const std::string& path);
bool fontFileExists(const std::string& path);

// The serving file's bytes: empty when it cannot be read, is not a regular
// file (a FIFO or a device never blocks the caller) or is larger than
// 2147483647 bytes.
std::vector<unsigned char> fontFileBytes(const std::string& path);
// The same in a malloc'd buffer that the receiver frees; null with length 0
// when there are no bytes.
unsigned char* fontFileData(const std::string& path, int& length);

// (own index, Mac full name) of the face rows of a path whose row names an
// own collection; empty for any other path.
std::vector<std::pair<int, std::string>> macFacesInFile(const std::string& path);

// Rows found without regard to ASCII case.
const MacFace* macFaceByFullName(const std::string& name);
const MacFace* macFaceByPostScriptName(const std::string& name);
std::vector<const MacFace*> macFacesOfFamily(const std::string& family);
std::vector<std::string> macFamilies();  // each once, sorted ignoring case

// For log lines: the face served for a name and path, and the table.
std::string describeFace(const std::string& name, const std::string& path);
std::string describeMacFaces();

}  // namespace cq::text
