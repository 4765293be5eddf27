#pragma once
// Reading the entropy codes: a bit reader over padded memory and the code
// look-up tables.

#include <cstdint>
#include <cstring>

#include "dravkit/prores/bitstream.h"

namespace dravkit::prores {

// Reads bits MSB first. The caller guarantees 8 readable bytes at every byte
// position up to the end it checks against.
struct BitReader {
    const uint8_t* base = nullptr;
    uint64_t pos = 0;  // in bits from base

    // The next 57 or more bits, left-aligned.
    uint64_t peek() const {
        uint64_t w;
        std::memcpy(&w, base + (pos >> 3), 8);
        return __builtin_bswap64(w) << (pos & 7);
    }
    uint32_t read(int bits) {  // 1..32 bits
        uint32_t v = uint32_t(peek() >> (64 - bits));
        pos += uint64_t(bits);
        return v;
    }
};

constexpr int kLongestCode = 57;

// Decodes one code from left-aligned bits; false when it is longer than
// kLongestCode.
inline bool decodeCodeSlow(uint64_t bits, const Codebook& cb, int& length, uint64_t& value) {
    int q = bits ? __builtin_clzll(bits) : 64;
    if (q > cb.switchBits) {
        length = 2 * q - cb.switchBits + cb.expOrder;
        if (length > kLongestCode) return false;
        value = (bits >> (64 - length)) - (uint64_t(1) << cb.expOrder) + (uint64_t(cb.switchBits + 1) << cb.rice);
    } else {
        length = q + 1 + cb.rice;
        value = uint64_t(q) << cb.rice;
        if (cb.rice) value |= (bits << (q + 1)) >> (64 - cb.rice);
    }
    return true;
}

// A 4096-entry table over the next 12 bits: (length << 12) | value for codes
// of 12 bits or fewer, 0 for longer ones.
struct CodeTable {
    Codebook codebook;
    uint16_t entries[4096];

    bool decode(BitReader& r, uint64_t& value) const {
        uint64_t bits = r.peek();
        uint16_t e = entries[bits >> 52];
        if (e) {
            r.pos += e >> 12;
            value = e & 0xfff;
            return true;
        }
        int length;
        if (!decodeCodeSlow(bits, codebook, length, value)) return false;
        r.pos += uint64_t(length);
        return true;
    }
};

// The tables of every codebook, built once on first use.
struct CodeTables {
    const CodeTable* firstDc;
    const CodeTable* dc[4];
    const CodeTable* run[16];
    const CodeTable* level[10];
};
const CodeTables& codeTables();

}  // namespace dravkit::prores

namespace dravkit::prores {

// Bits that value takes in a codebook.
inline int codeLength(const Codebook& cb, uint32_t value) {
    uint32_t riceLimit = uint32_t(cb.switchBits + 1) << cb.rice;
    if (value < riceLimit) return int(value >> cb.rice) + 1 + cb.rice;
    uint32_t m = value - riceLimit + (uint32_t(1) << cb.expOrder);
    int length = 32 - __builtin_clz(m);
    return cb.switchBits + 2 * length - cb.expOrder;
}

// Writes bits MSB first into a fixed capacity; a byte that does not fit sets
// `overflow` instead of being written.
class BitWriter {
public:
    BitWriter(uint8_t* data, size_t capacity) : data_(data), capacity_(capacity) {}

    void put(uint32_t value, int bits) {  // 0..32 bits
        if (bits == 0) return;
        acc_ = (acc_ << bits) | value;
        count_ += bits;
        while (count_ >= 8) {
            count_ -= 8;
            emit(uint8_t(acc_ >> count_));
        }
    }
    void putCode(const Codebook& cb, uint32_t value) {
        uint32_t riceLimit = uint32_t(cb.switchBits + 1) << cb.rice;
        if (value < riceLimit) {
            uint32_t q = value >> cb.rice;
            put(0, int(q));
            put((uint32_t(1) << cb.rice) | (value & ((uint32_t(1) << cb.rice) - 1)), 1 + cb.rice);
            return;
        }
        uint32_t m = value - riceLimit + (uint32_t(1) << cb.expOrder);
        int length = 32 - __builtin_clz(m);
        for (int zeros = cb.switchBits + length - cb.expOrder; zeros > 0; zeros -= 32) put(0, zeros > 32 ? 32 : zeros);
        put(m, length);
    }
    // Pads the last byte with zero bits; the bytes written.
    size_t finish() {
        if (count_ > 0) emit(uint8_t(acc_ << (8 - count_)));
        count_ = 0;
        return size_;
    }
    bool overflow() const { return overflow_; }

private:
    void emit(uint8_t byte) {
        if (size_ < capacity_)
            data_[size_++] = byte;
        else
            overflow_ = true;
    }

    uint8_t* data_;
    size_t capacity_;
    size_t size_ = 0;
    uint64_t acc_ = 0;
    int count_ = 0;
    bool overflow_ = false;
};

// Counts the bits a BitWriter would write.
struct BitCounter {
    uint64_t bits = 0;
    void put(uint32_t, int n) { bits += uint64_t(n); }
    void putCode(const Codebook& cb, uint32_t value) { bits += uint64_t(codeLength(cb, value)); }
};

}  // namespace dravkit::prores
