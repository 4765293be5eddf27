#include "cq/app/input_translate.h"

#include "cq/app/app_host.h"

namespace cq::app {
unsigned modifierBits(unsigned s) {
    unsigned bits = 0;
    if (s & 1) bits |= ModShift;
    if (s & 2) bits |= ModCapsLock;
    if (s & 4) bits |= ModCmd;
    if (s & 8) bits |= ModOption;
    if (s & 16) bits |= ModNumLock;
    return bits;
}

bool isAltGr(unsigned s) { return (s & 128) != 0; }

WheelNotches wheelNotches(int direction, double deltaX, double deltaY) {
    switch (direction) {
    case 0: return {0, 1};
    case 1: return {0, -1};
    case 2: return {1, 0};
    case 3: return {-1, 0};
    default: return {float(0.0 - deltaX), float(0.0 - deltaY)};  // never -0
    }
}

bool takesCodePoint(std::uint32_t c) {
    return (c >= 32 && c <= 126) || (c >= 128 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xF6FF) ||
           (c >= 0xF900 && c <= 0x10FFFF);
}

bool isCtrlChord(unsigned s) { return (s & 4) && !isAltGr(s); }

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::vector<std::uint32_t> decodeUtf8(const std::string& text) {
    std::vector<std::uint32_t> out;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + std::size_t(extra) >= n + (extra == 0 ? 1 : 0)) {
            ++i;  // a broken sequence is skipped byte by byte
            continue;
        }
        std::uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
        bool ok = true;
        for (int k = 1; k <= extra && ok; ++k) {
            const unsigned char t = static_cast<unsigned char>(text[i + std::size_t(k)]);
            ok = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3Fu);
        }
        if (!ok) {
            ++i;
            continue;
        }
        out.push_back(c);
        i += std::size_t(extra) + 1;
    }
    return out;
}

const char* cursorName(int kind) {
    switch (kind) {
    case 0x36002: return "text";
    case 0x36003: case 0x37008: case 0x37009: case 0x3700A: return "crosshair";
    case 0x36004: case 0x37007: return "pointer";
    case 0x36005: case 0x37001: case 0x37002: case 0x37003: case 0x37004: case 0x3700B: return "ew-resize";
    case 0x36006: return "ns-resize";
    case 0x36007: return "nwse-resize";
    case 0x36008: return "nesw-resize";
    case 0x36009: case 0x37006: return "move";
    case 0x3600A: return "not-allowed";
    default: return "default";
    }
}

PixelSize graphicsStartSize(int clientWidth, int clientHeight, int titleBar) {
    PixelSize s;
    s.width = clientWidth > 0 ? clientWidth : 1280;
    s.height = clientHeight > titleBar ? clientHeight - titleBar : 800;
    return s;
}

}  // namespace cq::app
