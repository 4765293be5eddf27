#include "quor/motion/text_style.h"

namespace quor::motion {

namespace {

using dravkit::sequence::Json;

struct Strings {
    const char* key;
    std::string TextClipStyle::*field;
};
struct Numbers {
    const char* key;
    double TextClipStyle::*field;
};
const Strings kStrings[] = {{"text", &TextClipStyle::text},   {"font", &TextClipStyle::font},
                            {"weight", &TextClipStyle::weight}, {"color", &TextClipStyle::color},
                            {"align", &TextClipStyle::align}};
const Numbers kNumbers[] = {{"size", &TextClipStyle::size},   {"x", &TextClipStyle::x},
                            {"y", &TextClipStyle::y},         {"scale", &TextClipStyle::scale},
                            {"rotationDeg", &TextClipStyle::rotationDeg}, {"opacity", &TextClipStyle::opacity}};

}  // namespace

TextClipStyle textStyleOf(const Json& params) {
    TextClipStyle style;
    for (const Strings& s : kStrings)
        if (const Json* v = params.find(s.key); v && v->kind == Json::String) style.*s.field = v->text;
    for (const Numbers& n : kNumbers)
        if (const Json* v = params.find(n.key); v && v->kind == Json::Number) style.*n.field = v->number;
    return style;
}

void writeTextStyle(const TextClipStyle& style, Json& params) {
    if (params.kind != Json::Object) params = Json::makeObject();
    const TextClipStyle defaults;
    for (const Strings& s : kStrings) {
        if (std::string(s.key) != "text" && style.*s.field == defaults.*s.field) params.erase(s.key);
        else params.set(s.key, Json::makeString(style.*s.field));
    }
    for (const Numbers& n : kNumbers) {
        if (style.*n.field == defaults.*n.field) params.erase(n.key);
        else params.set(n.key, Json::makeNumber(style.*n.field));
    }
}

}  // namespace quor::motion
