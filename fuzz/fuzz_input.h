#pragma once
// Shared by the fuzz harnesses: a check that ends the run with what broke,
// and the input taken apart into numbers and text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzz {

// A property every input must keep; a broken one aborts, so that both
// libFuzzer and the corpus runner report the input.
inline void check(bool ok, const char* property, std::string_view detail = {}) {
    if (ok) return;
    std::fprintf(stderr, "fuzz: %s\n", property);
    if (!detail.empty()) std::fprintf(stderr, "%.*s\n", int(detail.size()), detail.data());
    std::abort();
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next sizeof(T) bytes as a T (zero bytes past the end).
    template <typename T>
    T take() {
        T value{};
        std::size_t n = size_ < sizeof value ? size_ : sizeof value;
        if (n) std::memcpy(&value, data_, n);
        data_ += n;
        size_ -= n;
        return value;
    }
    // Text up to the next zero byte (or the end), the zero byte skipped.
    std::string takeLine() {
        const void* zero = size_ ? std::memchr(data_, 0, size_) : nullptr;
        std::size_t n = zero ? std::size_t(static_cast<const std::uint8_t*>(zero) - data_) : size_;
        std::string text(reinterpret_cast<const char*>(data_), n);
        std::size_t used = zero ? n + 1 : n;
        data_ += used;
        size_ -= used;
        return text;
    }
    // The rest, in place.
    std::string_view rest() const { return {reinterpret_cast<const char*>(data_), size_}; }
    bool empty() const { return size_ == 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace fuzz
