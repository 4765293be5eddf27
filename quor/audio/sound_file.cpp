#include "quor/audio/sound_file.h"

#include <algorithm>
#include <cstring>

#include "dravkit/sys/shims.h"
#include "quor/audio/audio_cache.h"

namespace quor {

namespace sound {

std::unique_ptr<Decoder> openDecoder(const std::string& path, std::string& error) {
    const DecoderOpener& open = soundDecoders().openStream;
    if (!open) {
        error = "no sound decoder in this build";
        return nullptr;
    }
    try {
        return open(path, error);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

std::uint64_t foldSamples(std::uint64_t hash, const float* samples, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        hash = (hash ^ bits) * 0x100000001b3ull;
    }
    return hash;
}

void spreadFrames(const float* interleaved, std::int64_t frames, int stride, int count, float* const* out) {
    for (int c = 0; c < count; ++c) {
        float* dst = out[c];
        for (std::int64_t j = 0; j < frames; ++j) dst[j] = interleaved[j * stride + c];
    }
}

std::int64_t Decoder::readInterleaved(float*, std::int64_t, std::string& error) {
    error = "this decoder reads no interleaved frames";
    return -1;
}

PageAllocator systemPages() {
    PageAllocator pages;
    pages.take = [](std::size_t bytes) -> void* {
        void* p = dravkit::mapPages(nullptr, bytes, dravkit::kPageRead | dravkit::kPageWrite,
                                         dravkit::kMapAnonymous, -1, 0);
        if (p == dravkit::mapFailed()) return nullptr;
        dravkit::populatePages(p, bytes);  // a block is written whole
        return p;
    };
    pages.give = [](void* memory, std::size_t bytes) {
        if (memory) dravkit::freePages(memory, bytes);
    };
    return pages;
}

Cursor::Cursor(std::unique_ptr<Decoder> d) : decoder(std::move(d)) {
    channels = decoder ? std::max(decoder->channels, 0) : 0;
    kept = std::min(channels, 2);
    buffers.assign(std::size_t(channels), std::vector<float>(std::size_t(kReadFrames), 0.f));
    for (auto& b : buffers) pointers.push_back(b.data());
}

bool Cursor::refill() {
    if (atEnd || !decoder) {
        atEnd = true;
        return false;
    }
    std::string text;
    const std::int64_t got = decoder->read(pointers.data(), kReadFrames, text);
    if (got < 1) {
        atEnd = true;
        if (got < 0) error = text.empty() ? "a read failed" : text;
        return false;
    }
    count = std::min(got, kReadFrames);
    index = 0;
    return true;
}

std::int64_t Cursor::read(float* block, std::int64_t offset, std::int64_t n) {
    std::int64_t sum = 0;
    while (sum < n) {
        if (index == count && !refill()) return error.empty() ? sum : -1;
        const std::int64_t m = std::min(count - index, n - sum);
        for (int k = 0; k < kept; ++k)
            std::memcpy(block + k * kBlockStride + offset + sum, buffers[std::size_t(k)].data() + index,
                        std::size_t(m) * sizeof(float));
        index += m;
        position += m;
        sum += m;
    }
    return sum;
}

bool Cursor::peek(float* block, std::int64_t at) {
    if (index == count && !refill()) return false;
    for (int k = 0; k < kept; ++k) block[k * kBlockStride + at] = buffers[std::size_t(k)][std::size_t(index)];
    return true;
}

bool Cursor::skip(std::int64_t n) {
    while (n > 0) {
        if (index == count && !refill()) return false;
        const std::int64_t m = std::min(count - index, n);
        index += m;
        position += m;
        n -= m;
    }
    return true;
}

void Cursor::clear() {
    count = index = 0;
    atEnd = false;
    error.clear();
}

}  // namespace sound

SoundFile::SoundFile(std::uint64_t fileId, std::string filePath, double fileRate, std::int32_t keptChannels,
                     std::int64_t fileFrames)
    : id(fileId), path(std::move(filePath)), rate(fileRate), channels(keptChannels), frames(fileFrames),
      blockCount(std::int32_t((std::max<std::int64_t>(fileFrames, 0) + sound::kBlockFrames - 1) / sound::kBlockFrames)),
      blocks(new std::atomic<float*>[std::size_t(std::max(blockCount, 1))]) {
    for (int b = 0; b < std::max(blockCount, 1); ++b) blocks[std::size_t(b)].store(nullptr);
}

std::int64_t SoundFile::blockFrames(std::int64_t b) const {
    const std::int64_t left = frames - b * sound::kBlockFrames;
    return left < 0 ? 0 : std::min(left, sound::kBlockFrames);
}

bool SoundSamples::minMax(int channel, std::int64_t start, std::int64_t end, float* minimum, float* maximum) const {
    if (start >= end) return true;
    if (channel < 0 || channel >= file_.channels || start < 0 || end > file_.frames) return false;
    for (std::int64_t b = start / sound::kBlockFrames; b <= (end - 1) / sound::kBlockFrames; ++b)
        if (!file_.block(b)) return false;
    for (std::int64_t f = start; f < end;) {
        const std::int64_t b = f / sound::kBlockFrames;
        const float* memory = file_.block(b);
        if (!memory) return false;
        const std::int64_t stop = std::min(end, (b + 1) * sound::kBlockFrames);
        const std::int64_t first = b * sound::kBlockFrames;
        dravkit::ui::minMaxOf(memory + channel * sound::kBlockStride, f - first, stop - first, minimum, maximum);
        f = stop;
    }
    return true;
}

std::uint64_t readFrames(const SoundFile& file, std::int64_t first, std::int64_t count, float* left, float* right) {
    std::uint64_t missed = 0;
    for (std::int64_t i = 0; i < count;) {
        const std::int64_t f = first + i;
        const std::int64_t b = f < 0 ? -1 : f / sound::kBlockFrames;
        const std::int64_t run =
            b < 0 ? std::min(count - i, -f) : std::min(count - i, (b + 1) * sound::kBlockFrames - f);
        const float* memory = f < file.frames ? file.block(b) : nullptr;
        if (!memory) {
            std::fill(left + i, left + i + run, 0.f);
            std::fill(right + i, right + i + run, 0.f);
            // Before the start or past the end is silence, not a miss.
            if (f >= 0 && f < file.frames)
                missed += std::uint64_t(std::min(run, file.frames - f)) * std::uint64_t(file.channels);
        } else {
            const std::int64_t at = f - b * sound::kBlockFrames;
            const std::int64_t n = std::min(run, file.frames - f);
            std::memcpy(left + i, memory + at, std::size_t(n) * sizeof(float));
            std::memcpy(right + i, memory + (file.channels > 1 ? sound::kBlockStride : 0) + at,
                        std::size_t(n) * sizeof(float));
            std::fill(left + i + n, left + i + run, 0.f);
            std::fill(right + i + n, right + i + run, 0.f);
        }
        i += run;
    }
    return missed;
}

}  // namespace quor
