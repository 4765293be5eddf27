#pragma once
// ISO base media boxes read from a file by positioned reads only, for the
// readers that need a few bytes of a movie and never the whole of it.

#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dravkit/sys/shims.h"

namespace cq::media::boxfile {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline std::uint64_t be64(const std::uint8_t* p) { return std::uint64_t(be32(p)) << 32 | be32(p + 4); }
inline unsigned be16(const std::uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }

// A file opened read-only; closed when it goes.
class File {
public:
    // Only a regular file opens: a FIFO or device named like a movie would
    // block its reader for good.
    explicit File(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        dravkit::FileStatus st;
        if (fd_ >= 0 && (dravkit::fileStatusOf(fd_, &st) != 0 || !S_ISREG(st.mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0) size_ = st.size;
    }
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool open() const { return fd_ >= 0; }
    std::int64_t size() const { return size_; }

    // Exactly `count` bytes at `offset`, or none.
    Bytes read(std::int64_t offset, std::uint64_t count) const {
        if (count == 0 || offset < 0 || offset > size_ || count > std::uint64_t(size_ - offset)) return {};
        Bytes out(count);
        if (dravkit::readAt(fd_, out.data(), count, offset) != std::int64_t(count)) return {};
        return out;
    }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

struct Box {
    std::string type;
    std::int64_t start = 0, payload = 0, end = 0;
};

// The box whose header starts at `from` within a range ending at `to`: a
// size of 1 is a 64-bit size after the type, 0 runs to `to`.
inline bool readBox(const File& file, std::int64_t from, std::int64_t to, Box& box) {
    if (from < 0 || to - from < 8) return false;
    const Bytes head = file.read(from, 8);
    if (head.empty()) return false;
    std::uint64_t size = be32(head.data());
    std::int64_t header = 8;
    if (size == 1) {
        const Bytes wide = file.read(from + 8, 8);
        if (wide.empty()) return false;
        size = be64(wide.data());
        header = 16;
    } else if (size == 0) {
        size = std::uint64_t(to - from);
    }
    if (size < std::uint64_t(header) || size > std::uint64_t(to - from)) return false;
    box.type.assign(reinterpret_cast<const char*>(head.data()) + 4, 4);
    box.start = from;
    box.payload = from + header;
    box.end = from + std::int64_t(size);
    return true;
}

// Calls `visit` with each box from `from` until it answers false or a header
// is not valid.
template <typename Visit>
void forEachBox(const File& file, std::int64_t from, std::int64_t to, Visit visit) {
    Box box;
    while (readBox(file, from, to, box)) {
        if (!visit(box)) return;
        from = box.end;
    }
}

inline bool child(const File& file, std::int64_t from, std::int64_t to, const char* type, Box& out) {
    bool found = false;
    forEachBox(file, from, to, [&](const Box& b) {
        if (b.type != type) return true;
        out = b;
        found = true;
        return false;
    });
    return found;
}

// Where the children of a "meta" box start: after its version and flags
// word when that is all zero (an ISO full box), else at its payload.
inline std::int64_t metaChildren(const File& file, const Box& meta) {
    const Bytes word = file.read(meta.payload, 4);
    return !word.empty() && be32(word.data()) == 0 ? meta.payload + 4 : meta.payload;
}

}  // namespace cq::media::boxfile
