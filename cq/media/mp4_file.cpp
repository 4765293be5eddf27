#include "cq/media/mp4_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "dravkit/sys/shims.h"

namespace cq::media::detail {

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
    // Without O_NONBLOCK a FIFO given as a movie would block the open for
    // good; regular files read the same either way.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) error_ = errno;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

void ReadOnlyFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool startsMpeg4(std::uint32_t type) {
    for (const char* t : {"ftyp", "moov", "wide", "free", "mdat", "skip", "uuid"})
        if (type == fourCC(t)) return true;
    return false;
}

}  // namespace

bool findMovieBox(int fd, std::uint64_t fileSize, int maxBoxes, bool firstTypeChecked, MovieBoxPlace& place) {
    std::uint64_t at = 0;
    for (int count = 0; (maxBoxes == 0 || count < maxBoxes) && fileSize >= 8 && at <= fileSize - 8; ++count) {
        std::uint8_t head[16];
        const std::int64_t got = dravkit::readAt(fd, head, sizeof head, std::int64_t(at));
        if (got < 8) return false;
        std::uint64_t size = be32(head);
        const std::uint32_t type = be32(head + 4);
        std::uint64_t header = 8;
        if (size == 1) {
            if (got < 16) return false;
            size = std::uint64_t(be32(head + 8)) << 32 | be32(head + 12);
            header = 16;
        } else if (size == 0) {
            size = fileSize - at;
        }
        if (size < header || size > fileSize - at) return false;
        if (count == 0 && firstTypeChecked && !startsMpeg4(type)) return false;
        if (type == fourCC("moov")) {
            place.payloadOffset = at + header;
            place.payloadSize = size - header;
            return true;
        }
        at += size;
    }
    return false;
}

bool readExactly(int fd, std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& out) {
    out.resize(length);
    const std::int64_t got = dravkit::readAt(fd, out.data(), length, std::int64_t(offset));
    if (got < 0 || std::uint64_t(got) != length) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace cq::media::detail
