#pragma once
// Finding and reading the top-level `moov` box of an MPEG-4 or QuickTime
// file, shared by the readers of movie facts and of Opus tracks.

#include <cstdint>
#include <string>
#include <vector>

namespace cq::media::detail {

// A read-only descriptor closed with the object.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int openError() const { return error_; }
    void close();

private:
    int fd_ = -1;
    int error_ = 0;
};

struct MovieBoxPlace {
    std::uint64_t payloadOffset = 0;
    std::uint64_t payloadSize = 0;
};

// Walks the top-level boxes of a file of `fileSize` bytes up to the first
// `moov`. maxBoxes 0 sets no limit on the boxes passed over; with
// firstTypeChecked the first box must be one an MPEG-4 file begins with.
// False for a box that does not fit in the file, a short read or no `moov`.
bool findMovieBox(int fd, std::uint64_t fileSize, int maxBoxes, bool firstTypeChecked, MovieBoxPlace& place);

// Exactly `length` bytes at `offset`, or false.
bool readExactly(int fd, std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& out);

inline std::uint32_t fourCC(const char* s) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

}  // namespace cq::media::detail
