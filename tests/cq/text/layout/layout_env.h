#pragma once
// The layout tests' fonts: Noto Sans as the layers' face, DejaVu Sans (with
// Hebrew), Noto Sans CJK and Noto Color Emoji for fallbacks.

#include "cq/text/text_layout.h"
#include "quor/motion/composition.h"
#include "tests/font_env.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace layouttest {

inline const char* const kColorEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// With the tests' variable font (make-test-fonts.py) for the axes.
inline bool useLayoutFonts() {
    const char* home = std::getenv("HOME");
    const char* data = std::getenv("CQ_TEST_DATA");
    const std::string folder = std::string(home ? home : "/tmp") + "/layout-test-fonts";
    const std::string script = std::string(data ? data : "tests/data") + "/fonts/make-test-fonts.py";
    std::vector<std::string> files{fonttest::kNotoSans, fonttest::kDejaVuSans, fonttest::kNotoCjk, kColorEmoji};
    if (std::system(("/usr/bin/python3 '" + script + "' '" + folder + "'").c_str()) == 0)
        files.push_back(folder + "/QuorTestVariable.ttf");
    const std::string conf = fonttest::makeFontConfig("layout", files, "Noto Sans");
    return setenv("FONTCONFIG_FILE", conf.c_str(), 1) == 0;
}

inline quor::motion::TextDocument document(const std::string& text, double size = 50,
                                           const std::string& font = "NotoSans-Regular") {
    quor::motion::TextDocument d;
    d.text = text;
    d.fontName = font;
    d.size = size;
    return d;
}

inline std::shared_ptr<const quor::motion::TextLayout> layout(const quor::motion::TextDocument& d) {
    static const quor::motion::Composition none;
    return quor::motion::layoutText(none, d);
}

}  // namespace layouttest
