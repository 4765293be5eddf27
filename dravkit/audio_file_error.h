#pragma once
// The error of a sound file that cannot be opened, read or decoded; caught
// where the operation started.

#include <stdexcept>
#include <string>

namespace dravkit {

class AudioFileError : public std::runtime_error {
public:
    explicit AudioFileError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace dravkit
