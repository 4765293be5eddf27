#include "quor/music/music_tags.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "dravkit/sequence/utf8.h"
#include "quor/document/project_file.h"

namespace quor {
namespace {

constexpr std::uint64_t kTagLimit = 16u << 20;
constexpr std::uint64_t kMoovLimit = 256u << 20;
constexpr std::uint64_t kInfoLimit = 1u << 20;

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool keyMatches(const std::string& key, std::string_view name) {
    if (key == name) return true;
    return key.size() > name.size() && key.compare(key.size() - name.size(), name.size(), name) == 0 &&
           key[key.size() - name.size() - 1] == '/';
}

bool anyMatch(const std::string& key, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (keyMatches(key, n)) return true;
    return false;
}

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}
std::uint64_t be64(const unsigned char* p) { return std::uint64_t(be32(p)) << 32 | be32(p + 4); }
std::uint32_t synchsafe(const unsigned char* p) {
    return std::uint32_t(p[0] & 0x7F) << 21 | std::uint32_t(p[1] & 0x7F) << 14 | std::uint32_t(p[2] & 0x7F) << 7 |
           (p[3] & 0x7F);
}
const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

using dravkit::sequence::appendUtf8;

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        if (ch == '\0') break;
        appendUtf8(out, static_cast<unsigned char>(ch));
    }
    return out;
}

// Pairs of bytes up to the first zero unit; an odd last byte is left out.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? std::uint32_t(a) << 8 | b : std::uint32_t(b) << 8 | a;
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t c = unit(i);
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t d = unit(i + 2);
            if (d >= 0xDC00 && d < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string decodeId3Text(int encoding, std::string_view bytes) {
    switch (encoding) {
    case 1:
        if (bytes.size() < 2) return latin1ToUtf8(bytes);
        if (bytes.substr(0, 2) == "\xFE\xFF") return utf16ToUtf8(bytes.substr(2), true);
        if (bytes.substr(0, 2) == "\xFF\xFE") return utf16ToUtf8(bytes.substr(2), false);
        return utf16ToUtf8(bytes, false);
    case 2: return utf16ToUtf8(bytes, true);
    case 3: return std::string(bytes.substr(0, bytes.find('\0')));
    default: return latin1ToUtf8(bytes);
    }
}

// The length of a terminated string, its terminator included.
std::size_t id3TextEnd(int encoding, std::string_view bytes) {
    if (encoding == 1 || encoding == 2) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            if (bytes[i] == '\0' && bytes[i + 1] == '\0') return i + 2;
        return bytes.size();
    }
    const std::size_t zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes.size() : zero + 1;
}

// Exactly `count` bytes at `offset`, or fewer at the end of the file.
std::string readFileRange(std::FILE* f, std::uint64_t offset, std::uint64_t count) {
    std::string out;
    if (::fseeko(f, off_t(offset), SEEK_SET) != 0) return out;
    out.resize(count);
    out.resize(std::fread(out.data(), 1, count, f));
    return out;
}

struct FileCloser {
    std::FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

int readMp4Boxes(std::string_view bytes, int depth, MusicTags& tags);

int readIlstItems(std::string_view bytes, MusicTags& tags) {
    int added = 0;
    for (std::size_t at = 0; bytes.size() - at >= 8;) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const std::uint64_t size = be32(p);
        if (size < 8 || size > bytes.size() - at) break;
        std::string key;
        for (int i = 4; i < 8; ++i) {
            if (p[i] == 0xA9) key += "%a9";
            else key += lower(std::string(1, char(p[i])));
        }
        std::string value, mean, name;
        bool sawData = false;
        for (std::size_t c = 8; size >= 16 && size - c >= 8;) {
            const std::uint64_t childSize = be32(p + c);
            if (childSize < 8 || childSize > size - c) break;
            const std::string_view type(reinterpret_cast<const char*>(p + c + 4), 4);
            const std::string_view body(reinterpret_cast<const char*>(p + c), childSize);
            if (type == "data" && childSize >= 16) {
                sawData = true;
                const std::uint32_t kind = std::uint32_t(p[c + 9]) << 16 | std::uint32_t(p[c + 10]) << 8 | p[c + 11];
                if (kind == 1) value = std::string(body.substr(16));
                else if (kind == 2) value = utf16ToUtf8(body.substr(16), true);
            } else if ((type == "mean" || type == "name") && childSize >= 12) {
                (type == "mean" ? mean : name) = std::string(body.substr(12));
            }
            c += childSize;
        }
        if (key == "----") {
            if (!name.empty()) added += tags.add("itlk/" + lower(mean + "." + name), value);
        } else {
            if (sawData && anyMatch(key, {"apid", "purd", "cnid", "plid", "atid", "sfid"})) tags.purchased = true;
            added += tags.add("itsk/" + key, value);
        }
        at += size;
    }
    return added;
}

int readMp4Boxes(std::string_view bytes, int depth, MusicTags& tags) {
    int added = 0;
    for (std::size_t at = 0; depth < 8 && bytes.size() - at >= 8;) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        std::uint64_t size = be32(p);
        std::size_t header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16) break;
            size = be64(p + 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header || size > bytes.size() - at) break;
        const std::string_view type(bytes.data() + at + 4, 4);
        const std::string_view payload = bytes.substr(at + header, size - header);
        if (type == "moov" || type == "trak" || type == "udta") added += readMp4Boxes(payload, depth + 1, tags);
        else if (type == "meta" && payload.size() >= 4) added += readMp4Boxes(payload.substr(4), depth + 1, tags);
        else if (type == "ilst") added += readIlstItems(payload, tags);
        at += size;
    }
    return added;
}

}  // namespace

std::string trimSpaces(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

bool MusicTags::add(const std::string& key, const std::string& raw) {
    const std::string value = trimSpaces(raw);
    if (value.empty()) return false;
    // Years, track numbers and runs of hexadecimal digits say nothing of rights.
    if (value.find_first_not_of("0123456789abcdefABCDEF \t\r\n\v\f") == std::string::npos) return false;
    ++count;
    text += value + "\n";
    auto first = [&](std::string& field) {
        if (field.empty()) field = value;
    };
    if (anyMatch(key, {"tsrc", "isrc", "com.apple.itunes.isrc", "xid "})) first(isrc);
    else if (anyMatch(key, {"tpub", "publisher", "label", "com.apple.itunes.label", "%a9pub"})) first(label);
    else if (anyMatch(key, {"tcop", "tcr", "cprt", "%a9cpy", "copyright", "copyrights", "icop"})) first(copyright);
    else if (anyMatch(key, {"tpe1", "tp1", "%a9art", "artist", "iart"})) first(artist);
    else if (anyMatch(key, {"talb", "tal", "%a9alb", "album", "albumname", "iprd"})) first(album);
    else if (anyMatch(key, {"tit2", "tt2", "%a9nam", "title", "inam"})) first(title);
    else if (anyMatch(key, {"comm", "com", "%a9cmt", "comments", "comment", "icmt", "description", "txxx"}))
        comment += (comment.empty() ? "" : " | ") + value;
    else if (anyMatch(key, {"wcop", "woaf", "woar", "woas", "wpub", "wxxx", "wcom"}))
        url += (url.empty() ? "" : " ") + value;
    if (anyMatch(key, {"apid", "purd", "cnid", "plid", "atid", "sfid", "geid", "ownr"})) purchased = true;
    return true;
}

int readId3v2Tag(const std::string& bytes, MusicTags& tags) {
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return 0;
    const auto* h = bytesOf(bytes);
    const int version = h[3];
    const int flags = h[5];
    std::string body = bytes.substr(10, synchsafe(h + 6));
    if ((flags & 0x80) && version < 4) {
        std::string plain;
        for (std::size_t i = 0; i < body.size(); ++i)
            if (!(body[i] == '\0' && i > 0 && static_cast<unsigned char>(body[i - 1]) == 0xFF)) plain += body[i];
        body.swap(plain);
    }
    std::size_t at = 0;
    if ((flags & 0x40) && body.size() >= 4) {
        const std::uint64_t extended = version >= 4 ? synchsafe(bytesOf(body)) : std::uint64_t(be32(bytesOf(body))) + 4;
        at = std::size_t(std::min<std::uint64_t>(extended, body.size()));
    }
    const std::size_t idLength = version >= 3 ? 4 : 3, headerLength = version >= 3 ? 10 : 6;
    int added = 0;
    while (body.size() - at >= headerLength) {
        const auto* f = bytesOf(body) + at;
        if (f[0] == 0) break;
        const std::uint64_t size = version <= 2   ? (std::uint32_t(f[3]) << 16 | std::uint32_t(f[4]) << 8 | f[5])
                                   : version == 3 ? be32(f + 4)
                                                  : synchsafe(f + 4);
        if (size == 0 || size > body.size() - at - headerLength) break;
        const std::string id(body, at, idLength);
        const std::string_view frame(body.data() + at + headerLength, size);
        at += headerLength + size;
        if (version >= 3 && (f[9] & (version == 3 ? 0xC0 : 0x0C))) continue;
        const int encoding = static_cast<unsigned char>(frame[0]);
        const std::string_view rest = frame.substr(1);
        std::string value;
        if (id == "TXXX" || id == "TXX") {
            value = decodeId3Text(encoding, rest.substr(id3TextEnd(encoding, rest)));
        } else if (id[0] == 'T') {
            value = decodeId3Text(encoding, rest);
        } else if (id == "COMM" || id == "COM") {
            if (frame.size() < 4) continue;
            const std::string_view text = frame.substr(4);
            value = decodeId3Text(encoding, text.substr(id3TextEnd(encoding, text)));
        } else if (id == "WXXX" || id == "WXX") {
            value = latin1ToUtf8(rest.substr(id3TextEnd(encoding, rest)));
        } else if (id[0] == 'W') {
            value = latin1ToUtf8(frame);
        } else {
            continue;
        }
        added += tags.add("id3/" + lower(id), value);
    }
    return added;
}

int readEmbeddedTags(const std::string& path, MusicTags& tags) {
    const FileCloser file{std::fopen(path.c_str(), "rb")};
    if (!file.f || ::fseeko(file.f, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(file.f);
    if (end < 0) return 0;
    const std::uint64_t size = std::uint64_t(end);
    const std::string head = readFileRange(file.f, 0, 12);
    const auto* h = bytesOf(head);
    if (head.size() >= 10 && head.compare(0, 3, "ID3") == 0) {
        const std::uint64_t length = std::min<std::uint64_t>(std::uint64_t(synchsafe(h + 6)) + 10, kTagLimit);
        return readId3v2Tag(readFileRange(file.f, 0, length), tags);
    }
    const bool aiff = head.size() >= 12 && head.compare(0, 4, "FORM") == 0;
    if (aiff || (head.size() >= 12 && head.compare(0, 4, "RIFF") == 0)) {
        std::uint64_t at = 12;
        for (int n = 0; n < 256 && at + 8 <= size; ++n) {
            const std::string chunk = readFileRange(file.f, at, 8);
            if (chunk.size() < 8) break;
            const std::uint64_t length = aiff ? be32(bytesOf(chunk) + 4) : le32(bytesOf(chunk) + 4);
            if (chunk.compare(0, 4, "ID3 ") == 0 || chunk.compare(0, 4, "id3 ") == 0)
                return readId3v2Tag(readFileRange(file.f, at + 8, std::min(length, kTagLimit)), tags);
            at += 8 + length + (length & 1);
        }
        return 0;
    }
    if (head.size() >= 8 && head.compare(4, 4, "ftyp") == 0) {
        for (std::uint64_t at = 0; at + 8 <= size;) {
            const std::string b = readFileRange(file.f, at, 16);
            if (b.size() < 8) break;
            std::uint64_t length = be32(bytesOf(b));
            if (length == 1 && b.size() == 16) length = be64(bytesOf(b) + 8);
            else if (length == 0) length = size - at;
            if (length < 8) break;
            if (b.compare(4, 4, "moov") == 0) {
                if (length >= kMoovLimit) return 0;
                return readMp4Boxes(readFileRange(file.f, at, length), 0, tags);
            }
            at += length;
        }
    }
    return 0;
}

int readRiffInfo(const std::string& path, MusicTags& tags) {
    const FileCloser file{std::fopen(path.c_str(), "rb")};
    if (!file.f) return 0;
    const std::string head = readFileRange(file.f, 0, 12);
    if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0) return 0;
    int added = 0;
    std::uint64_t at = 12;
    for (int n = 0; n < 64; ++n) {
        const std::string chunk = readFileRange(file.f, at, 8);
        if (chunk.size() < 8) break;
        const std::uint64_t length = le32(bytesOf(chunk) + 4);
        if (chunk.compare(0, 4, "LIST") == 0 && length >= 4 && length < kInfoLimit) {
            const std::string list = readFileRange(file.f, at + 8, length);
            if (list.size() < length) break;
            if (list.compare(0, 4, "INFO") == 0) {
                for (std::size_t s = 4; s + 8 <= list.size();) {
                    const std::uint64_t sub = le32(bytesOf(list) + s + 4);
                    if (sub > list.size() - s - 8) break;
                    const std::string value = list.substr(s + 8, sub);
                    added += tags.add(lower(list.substr(s, 4)), value.substr(0, value.find('\0')));
                    s += 8 + sub + (sub & 1);
                }
            }
        }
        at += 8 + length + (length & 1);
    }
    return added;
}

MusicTags readMusicTags(const std::string& path) {
    MusicTags tags;
    auto note = [&](const char* source) { tags.sources += (tags.sources.empty() ? "" : ", ") + std::string(source); };
    if (readEmbeddedTags(path, tags) > 0) note("its ID3 / MP4 tags");
    // Linux keeps no tag-like properties of its own beside the file's tags.
    if (lowerExtension(path) == ".wav" && readRiffInfo(path, tags) > 0) note("RIFF INFO");
    return tags;
}

std::string quotedTag(const std::string& text) {
    return "\"" + (text.size() <= 60 ? text : text.substr(0, 57) + "...") + "\"";
}

bool isPlaceholderTag(const std::string& text) {
    const std::string t = lower(trimSpaces(text));
    return t.empty() || t == "unknown" || t == "unknown artist" || t == "unknown album" || t == "none" ||
           t == "untitled";
}

std::string describeMusicTags(const MusicTags& tags) {
    std::string parts;
    auto part = [&](const std::string& text) { parts += (parts.empty() ? "" : ", ") + text; };
    const std::pair<const char*, const std::string*> fields[] = {
        {"artist", &tags.artist},  {"album", &tags.album}, {"title", &tags.title},     {"copyright", &tags.copyright},
        {"ISRC", &tags.isrc},      {"label", &tags.label}, {"comment", &tags.comment}, {"url", &tags.url}};
    for (const auto& [name, field] : fields)
        if (!field->empty()) part(std::string(name) + " " + quotedTag(*field));
    if (tags.purchased) part("iTunes Store purchase");
    return parts.empty() ? "no tags" : parts + " (" + tags.sources + ")";
}

}  // namespace quor
