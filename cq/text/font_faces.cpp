#include "cq/text/font_faces.h"

#include "cq/text/font_paths.h"
#include "dravkit/sys/shims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace cq::text {
namespace {

// Reads numbers and byte runs at offsets of a regular file; anything else
// (a FIFO or a device a project names) is refused without blocking.
class Reader {
public:
    explicit Reader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Reader() {
        if (fd_ >= 0) ::close(fd_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    bool isOpen() const { return fd_ >= 0; }

    std::string bytes(std::uint64_t offset, std::size_t count) {
        std::string out(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd_, out.data() + got, count - got, off_t(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return {};
            got += std::size_t(n);
        }
        return out;
    }

    std::uint32_t number(std::uint64_t offset, int size) {
        std::string b = bytes(offset, std::size_t(size));
        if (b.empty()) return 0;
        std::uint32_t v = 0;
        for (unsigned char c : b) v = v << 8 | c;
        return v;
    }

    int signed16(std::uint64_t offset) { return static_cast<std::int16_t>(number(offset, 2)); }

private:
    int fd_;
};

// A name string of the Windows platform: UTF-16, most significant byte
// first; an odd last byte is ignored.
std::string utf16beToUtf8(const std::string& b) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        text += char16_t(static_cast<unsigned char>(b[i]) << 8 | static_cast<unsigned char>(b[i + 1]));
    return dravkit::toUtf8(text.c_str());
}

FontFace readFace(Reader& r, int index, std::uint64_t at) {
    FontFace face;
    face.index = index;
    const std::uint32_t tables = r.number(at + 4, 2);
    std::uint64_t hhea = 0, os2 = 0, name = 0;
    bool hasHhea = false, hasOs2 = false, hasName = false;
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::uint64_t rec = at + 12 + 16ull * i;
        std::string tag = r.bytes(rec, 4);
        std::uint64_t offset = r.number(rec + 8, 4);
        if (tag == "hhea") { hhea = offset; hasHhea = true; }
        else if (tag == "OS/2") { os2 = offset; hasOs2 = true; }
        else if (tag == "name") { name = offset; hasName = true; }
    }
    if (hasHhea) {
        const int ascender = r.signed16(hhea + 4), descender = r.signed16(hhea + 6), gap = r.signed16(hhea + 8);
        const int height = ascender - descender;
        if (height > 0) {
            face.ascender = float(ascender) / float(height);
            face.descender = float(descender) / float(height);
            face.lineGap = float(gap) / float(height);
            if (hasOs2 && r.number(os2, 2) > 1) face.capHeight = float(r.signed16(os2 + 88)) / float(height);
        }
    }
    if (hasName) {
        const std::uint32_t count = r.number(name + 2, 2);
        const std::uint64_t storage = name + r.number(name + 4, 2);
        std::string fallback;
        bool found = false;
        for (std::uint32_t j = 0; j < count && !found; ++j) {
            const std::uint64_t rec = name + 6 + 12ull * j;
            if (r.number(rec + 6, 2) != 4) continue;
            const std::uint32_t platform = r.number(rec, 2);
            const int language = static_cast<std::int16_t>(r.number(rec + 4, 2));
            const std::uint32_t length = r.number(rec + 8, 2), offset = r.number(rec + 10, 2);
            if (platform == 3 && language == 1033) {
                face.name = utf16beToUtf8(r.bytes(storage + offset, length));
                found = true;
            } else if (platform == 1 && language == 0 && fallback.empty()) {
                fallback = r.bytes(storage + offset, length);
            }
        }
        if (!found) face.name = fallback;
    }
    return face;
}

} // namespace

std::vector<FontFace> selectKnownFaces(const std::vector<FontFace>& faces,
                                       const std::vector<std::pair<int, std::string>>& known) {
    std::vector<FontFace> out;
    for (const auto& [index, name] : known)
        for (const FontFace& f : faces)
            if (f.index == index) {
                out.push_back(f);
                out.back().name = name;
                break;
            }
    return out;
}

std::vector<FontFace> fontFileFaces(const std::string& path) {
    Reader r(fontFileFor(path));
    if (!r.isOpen()) return {};
    std::vector<FontFace> faces;
    if (r.bytes(0, 4) == "ttcf") {
        const std::uint32_t count = r.number(8, 4);
        for (std::uint32_t i = 0; i < count && i < 64; ++i) faces.push_back(readFace(r, int(i), r.number(12 + 4ull * i, 4)));
    } else {
        faces.push_back(readFace(r, 0, 0));
    }
    auto known = macFacesInFile(path);
    if (known.empty()) return faces;
    return selectKnownFaces(faces, known);
}

} // namespace cq::text
