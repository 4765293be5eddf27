#pragma once
// Sound-only exports as canonical WAV files of 24-bit or 16-bit integer PCM:
// a 44-byte header, then the interleaved samples. The header is written
// with no data when the file is made and again with the final sizes at the
// end, so a file that was never finished reads as empty.
//
// The file is written under a temporary name beside the target and moved
// over it only by a successful finish: a failed or cancelled write leaves
// whatever was at the path before. One thread drives a writer at a time.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace cq::media {

class WavWriter {
public:
    // The most data bytes a header can count: data + 36 still fits 32 bits.
    static constexpr std::uint64_t kLargestData = 0xFFFFFFDBull;

    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // bytesPerSample 3 or 2; the rate is rounded to whole Hz, halves to even.
    bool open(const std::string& path, int channels, int bytesPerSample, double sampleRate, std::string& error);
    // Appends count interleaved sample frames, clamped to -1..1; null
    // samples append silence.
    bool writeSamples(const float* samples, std::int64_t count, std::string& error);
    // Writes the final header and moves the file into place; with cancel
    // the file is dropped. True when there is nothing open.
    bool finish(bool cancel, std::string& error);

    bool isOpen() const { return file_ != nullptr; }
    std::int64_t framesWritten() const { return frames_; }
    std::uint32_t sampleRate() const { return rate_; }

    static std::array<std::uint8_t, 44> header(int channels, int bytesPerSample, std::uint32_t sampleRate,
                                               std::uint64_t frames);

    // Test seam: counts frames as written without writing them, to reach
    // the size cap without writing 4 GiB (the file then lacks those bytes).
    void skipForTests(std::int64_t frames) { frames_ += frames, skipped_ += frames; }
    // Test seam: the file refuses every write once the final header is
    // buffered, so that the close fails as on a disk that fills at the end.
    void failCloseForTests() { failClose_ = true; }

private:
    bool putHeader();
    void discard();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string temp_;
    int bytes_ = 3;
    int channels_ = 2;
    std::uint32_t rate_ = 48000;
    std::int64_t frames_ = 0;
    std::int64_t skipped_ = 0;
    bool failClose_ = false;
};

}  // namespace cq::media
