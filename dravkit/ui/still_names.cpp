#include "dravkit/ui/still_names.h"

#include <algorithm>
#include <cstdint>

#include "dravkit/ui/media_info.h"

namespace dravkit::ui {
namespace {

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

uint32_t be32(std::string_view b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-16 big-endian code units; a lone surrogate becomes U+FFFD.
std::string utf16beToUtf8(std::string_view b) {
    std::string out;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        uint32_t u = uint32_t(uint8_t(b[i])) << 8 | uint8_t(b[i + 1]);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < b.size()) {
            const uint32_t low = uint32_t(uint8_t(b[i + 2])) << 8 | uint8_t(b[i + 3]);
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        appendUtf8(out, u);
    }
    return out;
}

}  // namespace

std::string dottedExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

bool isStillExtension(std::string_view ext) {
    return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "heic" || ext == "heif" || ext == "tif" ||
           ext == "tiff";
}

bool isStillPath(const std::string& path) { return isStillExtension(dottedExtension(path)); }

bool hasWord(std::string_view text, std::string_view word) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!alnum(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && alnum(text[j])) ++j;
        if (text.substr(i, j - i) == word) return true;
        i = j;
    }
    return false;
}

bool isPqStill(const quor::StillInfo& info) { return hasWord(info.profileName, "PQ"); }
bool isHlgStill(const quor::StillInfo& info) { return hasWord(info.profileName, "HLG"); }

std::string iccDescription(std::string_view p) {
    const std::size_t length = p.size();
    if (length < 132) return {};
    const uint32_t count = be32(p, 128);
    for (uint64_t i = 0; i < count && 132 + 12 * (i + 1) <= length; ++i) {
        const std::size_t entry = std::size_t(132 + 12 * i);
        if (p.substr(entry, 4) != "desc") continue;
        const uint64_t element = be32(p, entry + 4), size = be32(p, entry + 8);
        if (size < 12 || element + size > length) return {};
        const std::string_view type = p.substr(std::size_t(element), 4);
        if (type == "desc") {
            const uint64_t n = std::min<uint64_t>(be32(p, std::size_t(element + 8)), size - 12);
            std::string text(p.substr(std::size_t(element + 12), std::size_t(n)));
            while (!text.empty() && text.back() == '\0') text.pop_back();
            return text;
        }
        if (type == "mluc" && size > 27 && be32(p, std::size_t(element + 8)) > 0) {
            const uint64_t recordLength = be32(p, std::size_t(element + 20));
            const uint64_t recordOffset = be32(p, std::size_t(element + 24));
            // The record's text must lie inside the tag, not merely the file.
            if (recordOffset + recordLength > size) return {};
            return utf16beToUtf8(p.substr(std::size_t(element + recordOffset), std::size_t(recordLength)));
        }
    }
    return {};
}

}  // namespace dravkit::ui
