#include "dravkit/ui/theme.h"

#include <cstdint>
#include <cstring>

namespace dravkit::ui {
namespace {

NVGcolor rgba(int r, int g, int b, int a = 255) { return nvgRGBA(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)); }

}  // namespace

Theme::Theme()
    : slots{
          rgba(22, 24, 28),     rgba(30, 33, 38),     rgba(44, 48, 55),      rgba(15, 17, 20),
          rgba(10, 11, 13),     rgba(255, 255, 255, 22), rgba(218, 221, 226), rgba(146, 151, 160),
          rgba(92, 97, 106),    rgba(240, 162, 52),   rgba(28, 22, 12),      rgba(42, 46, 53),
          rgba(52, 57, 65),     rgba(64, 70, 80),     rgba(58, 63, 72),      rgba(16, 18, 21),
          rgba(86, 164, 226),   rgba(76, 196, 148),   rgba(255, 218, 110, 70), rgba(255, 138, 64, 235),
          rgba(255, 138, 64, 170), rgba(255, 255, 255), rgba(102, 204, 130), rgba(240, 192, 70),
          rgba(255, 96, 96),    rgba(92, 114, 142),   rgba(51, 135, 153),    rgba(96, 146, 88),
          rgba(140, 128, 114),  rgba(176, 112, 38),   rgba(190, 168, 124),   rgba(168, 104, 176),
          rgba(84, 150, 98),    rgba(149, 113, 207),  rgba(174, 78, 118),    rgba(64, 196, 222),
          rgba(156, 112, 232),  rgba(240, 162, 52),   rgba(46, 186, 122),
      },
      clipColors{{"Orange", rgba(240, 162, 52)}, {"Red", rgba(232, 106, 88)},  {"Pink", rgba(236, 98, 214)},
                 {"Purple", rgba(149, 113, 207)}, {"Blue", rgba(86, 164, 226)}, {"Teal", rgba(51, 160, 170)},
                 {"Green", rgba(76, 196, 148)},  {"Yellow", rgba(236, 200, 80)}},
      groupColors{{"Orange", rgba(214, 128, 44)}, {"Red", rgba(204, 72, 72)},   {"Pink", rgba(206, 84, 160)},
                  {"Purple", rgba(132, 96, 204)}, {"Blue", rgba(62, 128, 206)}, {"Cyan", rgba(40, 166, 190)},
                  {"Green", rgba(64, 164, 92)},   {"Yellow", rgba(196, 164, 48)}} {}

const Theme& theme() {
    static const Theme instance;
    return instance;
}

const NVGcolor* findTagColor(const std::vector<TagColor>& list, const char* name) {
    if (!name) return nullptr;
    for (const TagColor& t : list)
        if (std::strcmp(t.name, name) == 0) return &t.color;
    return nullptr;
}

}  // namespace dravkit::ui
