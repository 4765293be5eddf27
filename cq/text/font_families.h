#pragma once
// The fonts that text layers, titles, templates and subtitles name, turned
// into faces: a face named exactly comes from the installed fonts, the Mac
// families go to the program's own collections, and the interface sans
// stands in last with one log line. Also the family list of the pickers,
// weight words and the measuring of texts.
//
// A font name is either a PostScript name, family and style joined by 0x1E
// (the last two may be missing), or a family and a weight word joined by
// 0x1F; a name holding a 0x1F anywhere is of the second kind.
#include <string>
#include <vector>

namespace cq::text {

struct Face;

// Each returns a face with one count for the caller (releaseFace), or null.
Face* faceForSpec(const std::string& fontSpec);
Face* faceForFamily(const std::string& family, double weightValue, bool preferNormalWidth);
Face* faceForFamilyAndWeight(const std::string& family, const std::string& weightWord);
Face* substituteFace(const std::string& family, const std::string& weightWord);

// The PostScript name, family and style of the face a family and weight
// resolve to (normal width preferred); false when there is no face or it has
// no PostScript name.
bool faceNamesForWeight(const std::string& family, double weightValue, std::string& postScriptName,
                        std::string& faceFamily, std::string& style);
bool faceNamesForWeightName(const std::string& family, const std::string& weightWord, std::string& postScriptName,
                            std::string& faceFamily, std::string& style);

double weightValueOfFace(const std::string& postScriptName);
// "light", "regular", "medium", "bold" or "black" for a style text.
std::string weightName(const std::string& style);
double weightValueOfName(const std::string& weightWord);

// The installed families and, with the own collections, the Mac families:
// sorted ignoring case (capitals first among equals), each once.
std::vector<std::string> fontFamilies();
bool hasFontFamily(const std::string& name, std::string* listedFamily = nullptr);

// The widths of texts in a font at a size in points, with `tracking` added
// between glyphs; false (and no widths) without a face or for a size not
// above 0. Ascent and descent come from the face's metrics.
bool measureTexts(const std::string& fontSpec, double size, double tracking, const std::vector<std::string>& texts,
                  std::vector<double>& widths, double& ascent, double& descent);

// Logs, once per process, which faces stand in for the Mac's.
void logMacFacesOnce();

}  // namespace cq::text
