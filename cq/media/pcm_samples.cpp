#include "cq/media/pcm_samples.h"

#include <algorithm>
#include <cstring>

#include "dravkit/sys/shims.h"

namespace cq::media::detail {

namespace {

// One file read moves at most this much, whatever the request: a crafted
// block align cannot make the byte buffer huge.
constexpr std::size_t kPieceBytes = 4u << 20;

template <int Bytes, bool BigEndian>
inline std::uint32_t assemble(const std::uint8_t* p) {
    // The sample's bytes in the top of a 32-bit word, most significant first.
    std::uint32_t v = 0;
    for (int i = 0; i < Bytes; ++i) {
        const std::uint32_t b = p[BigEndian ? i : Bytes - 1 - i];
        v |= b << (24 - 8 * i);
    }
    return v;
}

template <int Bytes, bool BigEndian>
struct SignedLoad {
    static constexpr int size = Bytes;
    float operator()(const std::uint8_t* p) const {
        const std::int32_t v = std::int32_t(assemble<Bytes, BigEndian>(p));
        // Up to 24 bits the float holds the value exactly; 32 bits round once,
        // from double.
        if constexpr (Bytes == 4) return float(double(v) * 0x1p-31);
        else return float(v) * 0x1p-31f;
    }
};

struct Unsigned8Load {
    static constexpr int size = 1;
    float operator()(const std::uint8_t* p) const { return float(int(*p) - 128) * (1.0f / 128.0f); }
};

template <class T, bool BigEndian>
struct FloatLoad {
    static constexpr int size = sizeof(T);
    float operator()(const std::uint8_t* p) const {
        std::uint8_t b[sizeof(T)];
        if constexpr (BigEndian)
            for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = p[sizeof(T) - 1 - i];
        else
            std::memcpy(b, p, sizeof(T));
        T v;
        std::memcpy(&v, b, sizeof(T));
        return float(v);
    }
};

template <class Load>
void convertWith(const std::uint8_t* in, std::size_t stride, int channels, std::size_t frames, float* out) {
    const Load load;
    constexpr std::size_t size = std::size_t(Load::size);
    const std::size_t c = std::size_t(channels);
    if (stride == c * size) {
        // Packed frames: one run of samples.
        const std::size_t n = frames * c;
        for (std::size_t i = 0; i < n; ++i) out[i] = load(in + i * size);
        return;
    }
    for (std::size_t f = 0; f < frames; ++f, in += stride, out += c)
        for (std::size_t s = 0; s < c; ++s) out[s] = load(in + s * size);
}

}  // namespace

void convertSamples(const std::uint8_t* in, std::size_t stride, int channels, SampleLayout layout,
                    std::size_t frames, float* out) {
    const bool be = layout.bigEndian;
    switch (layout.kind) {
    case SampleKind::Unsigned8: return convertWith<Unsigned8Load>(in, stride, channels, frames, out);
    case SampleKind::Float:
        if (layout.bytes == 8)
            return be ? convertWith<FloatLoad<double, true>>(in, stride, channels, frames, out)
                      : convertWith<FloatLoad<double, false>>(in, stride, channels, frames, out);
        return be ? convertWith<FloatLoad<float, true>>(in, stride, channels, frames, out)
                  : convertWith<FloatLoad<float, false>>(in, stride, channels, frames, out);
    case SampleKind::Signed: break;
    }
    switch (layout.bytes) {
    case 1: return convertWith<SignedLoad<1, false>>(in, stride, channels, frames, out);
    case 2:
        return be ? convertWith<SignedLoad<2, true>>(in, stride, channels, frames, out)
                  : convertWith<SignedLoad<2, false>>(in, stride, channels, frames, out);
    case 3:
        return be ? convertWith<SignedLoad<3, true>>(in, stride, channels, frames, out)
                  : convertWith<SignedLoad<3, false>>(in, stride, channels, frames, out);
    default:
        return be ? convertWith<SignedLoad<4, true>>(in, stride, channels, frames, out)
                  : convertWith<SignedLoad<4, false>>(in, stride, channels, frames, out);
    }
}

std::int64_t ChunkedPcmDecoder::read(float* out, std::int64_t want, std::string& error) {
    const std::size_t channels = std::size_t(info_.channels);
    const std::int64_t piece = std::max<std::int64_t>(1, std::int64_t(kPieceBytes / stride_));
    std::int64_t written = 0;
    while (written < want && position_ < info_.frames) {
        while (chunk_ < chunks_.size() && chunks_[chunk_].firstFrame + chunks_[chunk_].frames <= position_) ++chunk_;
        if (chunk_ >= chunks_.size()) break;
        const SoundChunk& chunk = chunks_[chunk_];
        const std::int64_t into = position_ - chunk.firstFrame;
        const std::int64_t k = std::min({chunk.frames - into, want - written, info_.frames - position_, piece});
        const std::size_t length = std::size_t(k) * stride_;
        if (bytes_.size() < length) bytes_.resize(length);
        const std::uint64_t offset = std::uint64_t(chunk.offset) + std::uint64_t(into) * stride_;
        const std::int64_t got =
            offset > std::uint64_t(INT64_MAX) ? -1 : dravkit::readAt(file_.fd(), bytes_.data(), length, std::int64_t(offset));
        std::int64_t frames = k;
        if (got < 0 || std::size_t(got) < length) {
            if (got < 0 || shortReadFails) {
                error = got < 0 ? readFailedText : shortReadText;
                return written > 0 ? written : -1;
            }
            frames = got / std::int64_t(stride_);  // the file ended early
        }
        convertSamples(bytes_.data(), stride_, int(channels), layout_, std::size_t(frames), out + std::size_t(written) * channels);
        written += frames;
        position_ += frames;
        if (frames < k) break;
    }
    return written;
}

bool ChunkedPcmDecoder::seek(std::int64_t frame, std::string&) {
    position_ = std::clamp<std::int64_t>(frame, 0, info_.frames);
    const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), position_,
                                        [](std::int64_t p, const SoundChunk& c) { return p < c.firstFrame + c.frames; });
    chunk_ = std::size_t(after - chunks_.begin());
    return true;
}

}  // namespace cq::media::detail
