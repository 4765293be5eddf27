#pragma once
// Decoded sound as readers see it, and what the sound store decodes with.
//
// A SoundFile is one source's sound in blocks of 524,288 frames whose
// memory the store publishes and takes back while the file lives. Readers
// on any thread load block pointers without locks, but only between
// SoundStore::usersUp and usersDown: the store frees a block only after
// clearing its slot and seeing no reader inside block memory. A missing
// block is silence, and the reader counts the samples it missed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dravkit/ui/media_info.h"
#include "dravkit/ui/waveform.h"

namespace quor {

namespace sound {

constexpr std::int64_t kBlockFrames = 524288;         // 2^19
constexpr std::int64_t kBlockStride = kBlockFrames + 1;  // floats a channel: the frames and one extra
constexpr std::int64_t kReadFrames = 16384;              // frames a decoder read

// A 64-bit hash of samples' bit patterns, folded sample after sample from
// kHashStart (FNV-1a over 32-bit words); a run may come in pieces.
constexpr std::uint64_t kHashStart = 0x14650fb0739d0383ull;
// A run's hash from `hash` on: runs folded one after another.
std::uint64_t foldSamples(std::uint64_t hash, const float* samples, std::int64_t count);

// Channels [0, count) of interleaved frames of `stride` channels into one
// array each.
void spreadFrames(const float* interleaved, std::int64_t frames, int stride, int count, float* const* out);

// One sound stream delivered as deinterleaved floats.
class Decoder {
public:
    virtual ~Decoder() = default;
    // The store reads sampleRate and soundChannels (the source's channels);
    // announcedFrames is the decoder's own estimate, a hint only.
    sound::MediaInfo info;
    double rate = 0;
    std::int32_t channels = 0;
    std::int64_t announcedFrames = 0;
    // Frames into one array per source channel; 0 at the end, -1 with the
    // error text on failure.
    virtual std::int64_t read(float* const* channels, std::int64_t frames, std::string& error) = 0;
    // A decoder whose frames come interleaved says so and also reads them
    // as they come (every source channel, frame after frame; answers as
    // read): the first decode then spreads them off its reading thread.
    bool interleaves = false;
    virtual std::int64_t readInterleaved(float* out, std::int64_t frames, std::string& error);
    // The next read starts at the frame; false with the error text.
    virtual bool seek(std::int64_t frame, std::string& error) = 0;
};

// Opens a path's sound: the media layer fills this at start
// (SoundDecoders::openStream). Empty with the error text when it cannot.
using DecoderOpener = std::function<std::unique_ptr<Decoder>(const std::string& path, std::string& error)>;
std::unique_ptr<Decoder> openDecoder(const std::string& path, std::string& error);

// Committed zero-filled pages for block memory. Tests refuse them to reach
// "no memory for a block".
struct PageAllocator {
    std::function<void*(std::size_t bytes)> take;  // null when refused
    std::function<void(void* memory, std::size_t bytes)> give;
};
PageAllocator systemPages();

// The store's reading place in a decoder: a buffer of 16,384 frames of every
// source channel, of which the first two (the kept ones) reach blocks.
class Cursor {
public:
    explicit Cursor(std::unique_ptr<Decoder> decoder);

    // Up to n frames into block memory at offset; the frames copied, or -1
    // when it stopped at the end with an error text.
    std::int64_t read(float* block, std::int64_t offset, std::int64_t n);
    // Copies the next frame to float `at` of each kept channel without
    // consuming it; false when there is none.
    bool peek(float* block, std::int64_t at);
    // Reads and drops n frames; false when they were not all there.
    bool skip(std::int64_t n);
    // Forgets the buffer, the end mark and the error before a seek.
    void clear();

    std::unique_ptr<Decoder> decoder;
    std::int32_t channels = 0;
    std::int32_t kept = 0;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> pointers;
    std::int64_t count = 0, index = 0, position = 0;
    bool atEnd = false;
    std::string error;
    double lastUse = 0;

private:
    bool refill();
};

}  // namespace sound

class SoundFile {
public:
    SoundFile(std::uint64_t id, std::string path, double rate, std::int32_t channels, std::int64_t frames);

    std::int64_t blockFrames(std::int64_t b) const;
    // The block's memory or null; only inside the readers' bracket.
    const float* block(std::int64_t b) const {
        return b < 0 || b >= blockCount ? nullptr : blocks[std::size_t(b)].load();
    }

    const std::uint64_t id;
    const std::string path;
    const double rate;
    const std::int32_t channels;  // kept: 1 or 2
    const std::int64_t frames;
    sound::MediaInfo description;  // the source's: its channels may be above 2
    dravkit::ui::Peaks peaks;
    const std::int32_t blockCount;
    std::unique_ptr<std::atomic<float*>[]> blocks;  // max(blockCount, 1) slots
};

// A file as waveform drawing and peak queries read it; the caller keeps the
// file alive and holds the readers' bracket or the store's lock.
class SoundSamples : public dravkit::ui::WaveformSamples {
public:
    explicit SoundSamples(const SoundFile& file) : file_(file) {}
    std::int64_t length() const override { return file_.frames; }
    int channels() const override { return file_.channels; }
    double sampleRate() const override { return file_.rate; }
    // False, with minimum and maximum as they stand, when a block of the
    // range is not in memory.
    bool minMax(int channel, std::int64_t start, std::int64_t end, float* minimum, float* maximum) const override;

private:
    const SoundFile& file_;
};

// Frames [first, first + count) of the file as left and right (a mono file
// feeds both), inside the readers' bracket: a missing block is silence.
// Answers the samples missed; the caller adds them to SoundStore::countMisses.
std::uint64_t readFrames(const SoundFile& file, std::int64_t first, std::int64_t count, float* left, float* right);

}  // namespace quor
