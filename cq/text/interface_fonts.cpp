#include "cq/text/interface_fonts.h"

#include "cq/text/font_faces.h"
#include "cq/text/font_paths.h"
#include "dravkit/ui/interface_fonts.h"

namespace cq::text {

void installInterfaceFontFiles() {
    dravkit::ui::FontFiles files;
    files.exists = fontFileExists;
    files.faces = [](const std::string& path) {
        std::vector<dravkit::FontFaceInfo> out;
        for (const FontFace& f : fontFileFaces(path)) {
            dravkit::FontFaceInfo info;
            info.faceIndex = f.index;
            info.fullName = f.name;
            info.ascender = f.ascender;
            info.descender = f.descender;
            info.lineGap = f.lineGap;
            info.capHeight = f.capHeight;
            out.push_back(std::move(info));
        }
        return out;
    };
    files.data = fontFileData;
    files.servingFile = fontFileFor;
    files.ownFaceName = [](const std::string& name) {
        const MacFace* row = macFaceByFullName(name);
        return row && row->ownFace ? std::string(row->ownFace) : std::string();
    };
    files.cjkFiles = [] { return cjkFontFiles(); };
    dravkit::ui::setFontFiles(std::move(files));
}

}  // namespace cq::text
