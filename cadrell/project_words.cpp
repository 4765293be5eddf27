#include "cadrell/project_words.h"

#include "cadrell/project_data.h"

namespace cadrell {

int32_t wordCode(const Json* value, const Words& words, int32_t fallback) {
    if (!value || value->kind != Json::String) return fallback;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (!words[i].empty() && value->text == words[i]) return int32_t(i);
    return fallback;
}

std::string_view wordOf(int32_t code, const Words& words, int32_t fallback) {
    if (code >= 0 && std::size_t(code) < words.size() && !words[std::size_t(code)].empty())
        return words[std::size_t(code)];
    return words[std::size_t(fallback)];
}

namespace {

const char* const kPanelTabs[12] = {"movie/edit", "movie/look", "movie/color", "movie/fx",
                                    "clip/edit",  "clip/transform", "clip/color", "clip/fx",
                                    "group/edit", "group/transform", "group/color", "group/fx"};

struct ShortTab {
    const char* word;
    int index;
};
const ShortTab kShortTabs[] = {{"movie", 0}, {"clip", 4},  {"group", 8},    {"look", 1},
                               {"color", 2}, {"fx", 7},    {"transform", 5}};

}  // namespace

int panelTabOf(const std::string& word) {
    for (int i = 0; i < 12; ++i)
        if (word == kPanelTabs[i]) return i;
    for (const ShortTab& s : kShortTabs)
        if (word == s.word) return s.index;
    return -1;
}

const char* panelTabName(int index) { return kPanelTabs[index < 0 ? 0 : index > 11 ? 11 : index]; }

}  // namespace cadrell
