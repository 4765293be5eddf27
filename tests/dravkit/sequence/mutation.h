#pragma once
// Small random edits of seed texts, for the readers' robustness tests.

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace mutation {

// One to four edits: a byte inserted, removed or replaced, or the text cut.
inline std::string mutate(std::string text, std::mt19937& random, std::string_view alphabet) {
    int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits; ++e) {
        std::size_t at = random() % (text.size() + 1);
        char c = alphabet[random() % alphabet.size()];
        switch (random() % 4) {
            case 0: text.insert(at, 1, c); break;
            case 1: if (at < text.size()) text.erase(at, 1); break;
            case 2: if (at < text.size()) text[at] = c; break;
            case 3: text.resize(at); break;
        }
    }
    return text;
}

// The text in a block of exactly its size, with no terminator after it, so
// that a read past the end is caught by the address sanitizer.
class ExactCopy {
public:
    explicit ExactCopy(const std::string& text) : bytes_(new char[text.size()]), size_(text.size()) {
        if (size_) std::memcpy(bytes_.get(), text.data(), size_);
    }
    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

}  // namespace mutation
