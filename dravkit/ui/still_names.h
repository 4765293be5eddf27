#pragma once
// Words about stills that need no image library: which paths name stills,
// the description inside an ICC profile, and whether that description marks
// an HDR picture.

#include <string>
#include <string_view>

namespace quor {
struct StillInfo;
}

namespace dravkit::ui {

// The text after the path's last '.', ASCII lower-cased; empty when there
// is no dot or the only one is the path's first character.
std::string dottedExtension(const std::string& path);
// jpg, jpeg, png, heic, heif, tif or tiff after the last '.' (not the first
// character), any case.
bool isStillPath(const std::string& path);
// The same test of an extension already lower-cased, without its dot.
bool isStillExtension(std::string_view ext);
// The text holds `word` as a whole run of ASCII letters and digits; case matters.
bool hasWord(std::string_view text, std::string_view word);
bool isPqStill(const quor::StillInfo& info);
bool isHlgStill(const quor::StillInfo& info);
// The profile's "desc" text (a v2 desc or the first record of a v4 mluc);
// empty when there is none or the profile's tags run past its end.
std::string iccDescription(std::string_view profile);

}  // namespace dravkit::ui
