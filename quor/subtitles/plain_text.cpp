#include "quor/subtitles/plain_text.h"

#include "dravkit/sequence/records.h"

namespace quor {

std::string subtitlePlainText(const dravkit::sequence::Item& item) {
    if (item.kind != dravkit::sequence::ItemKind::subtitle) return {};
    std::string out;
    const std::string& text = item.subtitle.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char close = c == '<' ? '>' : c == '{' ? '}' : 0;
        const std::size_t end = close ? text.find(close, i + 1) : std::string::npos;
        if (end != std::string::npos) {
            i = end;  // a tag: skipped whole
            continue;
        }
        out += c == '\n' || c == '\r' ? ' ' : c;
    }
    return out;
}

}  // namespace quor
