#include "quor/subtitles/colour_names.h"

#include <cctype>

namespace quor {

const Swatch kSwatches[11] = {
    {"White", "#FFFFFF"}, {"Yellow", "#FFE14D"}, {"Orange", "#FFA640"}, {"Red", "#FF5C4D"},
    {"Pink", "#FF70D0"},  {"Purple", "#B48CFF"}, {"Blue", "#5CAEFF"},   {"Teal", "#40D0D0"},
    {"Green", "#66DD88"}, {"Grey", "#9A9A9A"},   {"Black", "#000000"},
};

std::string parseColourName(const std::string& text) {
    if (text.size() == 7 && text[0] == '#') {
        std::string out = "#";
        for (std::size_t i = 1; i < 7; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return {};
            out += char(std::toupper(static_cast<unsigned char>(text[i])));
        }
        return out;
    }
    std::string lower;
    for (char c : text) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const Swatch& s : kSwatches) {
        std::string name = s.name;
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name == lower) return s.colour;
    }
    return {};
}

}  // namespace quor
