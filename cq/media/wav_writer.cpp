#include "cq/media/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "cq/media/file_publish.h"
#include "cq/media/pcm_pack.h"
#include "dravkit/log.h"

namespace cq::media {

namespace {

constexpr std::size_t kHeaderBytes = 44;
// Sample frames converted and written at a time: silence for a long gap
// never needs one huge buffer.
constexpr std::int64_t kChunkFrames = 65536;

void le(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

std::string systemText() { return std::strerror(errno); }

}  // namespace

std::array<std::uint8_t, 44> WavWriter::header(int channels, int bytesPerSample, std::uint32_t sampleRate,
                                               std::uint64_t frames) {
    const std::uint64_t block = std::uint64_t(channels) * std::uint64_t(bytesPerSample);
    const std::uint64_t data = frames > kLargestData / std::max<std::uint64_t>(block, 1)
                                   ? kLargestData
                                   : std::min(frames * block, kLargestData);
    std::array<std::uint8_t, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    le(&h[4], data + 36, 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    le(&h[16], 16, 4);
    le(&h[20], 1, 2);
    le(&h[22], std::uint64_t(channels), 2);
    le(&h[24], sampleRate, 4);
    le(&h[28], block * sampleRate, 4);
    le(&h[32], block, 2);
    le(&h[34], std::uint64_t(bytesPerSample) * 8, 2);
    std::memcpy(&h[36], "data", 4);
    le(&h[40], data, 4);
    return h;
}

WavWriter::~WavWriter() { discard(); }

void WavWriter::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool WavWriter::putHeader() {
    const auto h = header(channels_, bytes_, rate_, std::uint64_t(frames_));
    return ::fseeko(file_, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), file_) == h.size();
}

bool WavWriter::open(const std::string& path, int channels, int bytesPerSample, double sampleRate,
                     std::string& error) {
    if (file_) {
        error = "the WAV file is already open";
        return false;
    }
    // Halves to even, as the default rounding mode rounds.
    const double rate = std::isfinite(sampleRate) ? std::nearbyint(sampleRate) : 0;
    const std::uint64_t block = std::uint64_t(std::max(channels, 0)) * std::uint64_t(std::max(bytesPerSample, 0));
    // Every field of the header must hold its value, or readers take the
    // file for another.
    if ((bytesPerSample != 2 && bytesPerSample != 3) || channels < 1 || block > 0xFFFF || !(rate >= 1) ||
        rate > 4294967295.0 || double(block) * rate > 4294967295.0) {
        error = dravkit::formatString("a WAV file cannot hold %d channel(s) of %d bytes at %g Hz", channels,
                                      bytesPerSample, sampleRate);
        return false;
    }
    path_ = path;
    channels_ = channels;
    bytes_ = bytesPerSample;
    rate_ = std::uint32_t(rate);
    frames_ = 0;
    skipped_ = 0;
    temp_ = temporaryStem(path) + ".cqtmp";
    file_ = createExclusive(temp_, "w+b");
    if (!file_) {
        error = "the file cannot be made there (" + systemText() + ")";
        temp_.clear();
        return false;
    }
    if (!putHeader()) {
        error = "writing the WAV header failed";
        discard();
        return false;
    }
    return true;
}

bool WavWriter::writeSamples(const float* samples, std::int64_t count, std::string& error) {
    if (!file_) {
        error = "the WAV file is not open";
        return false;
    }
    if (count < 1) return true;
    const std::int64_t before = frames_;
    const std::uint64_t block = std::uint64_t(channels_) * std::uint64_t(bytes_);
    const std::uint64_t room = kLargestData / block - std::min<std::uint64_t>(std::uint64_t(frames_), kLargestData / block);
    if (std::uint64_t(count) > room) {
        // Past this the header cannot count the data, and readers would
        // lose the tail without a word.
        error = "the sound passes the WAV format's 4 GiB at sample " + std::to_string(before + std::int64_t(room));
        return false;
    }
    std::vector<std::uint8_t> bytes;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t n = std::min(kChunkFrames, count - done);
        const std::size_t values = std::size_t(n) * std::size_t(channels_);
        bytes.resize(values * std::size_t(bytes_));
        if (samples)
            packPcm(samples + std::size_t(done) * std::size_t(channels_), values, bytes_, bytes.data());
        else
            std::fill(bytes.begin(), bytes.end(), std::uint8_t(0));
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            // Later blocks go after the last whole chunk, not after a torn one.
            ::fseeko(file_, off_t(kHeaderBytes + std::uint64_t(frames_ - skipped_) * block), SEEK_SET);
            error = "writing the sound at sample " + std::to_string(before) + " failed (the disk full?)";
            return false;
        }
        frames_ += n;
        done += n;
    }
    return true;
}

bool WavWriter::finish(bool cancel, std::string& error) {
    if (!file_) return true;
    if (cancel) {
        discard();
        return true;
    }
    if (!putHeader()) {
        error = "ending the WAV file failed";
        discard();
        return false;
    }
    if (failClose_) {
        const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (readOnly >= 0) ::dup2(readOnly, ::fileno(file_)), ::close(readOnly);
    }
    std::FILE* f = file_;
    file_ = nullptr;
    if (!closeDurably(f)) {
        error = "closing the WAV file failed (" + systemText() + ")";
        discard();
        return false;
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        error = "moving the WAV file into place failed (" + systemText() + ")";
        discard();
        return false;
    }
    temp_.clear();
    syncFolderOf(path_);
    return true;
}

}  // namespace cq::media
