// Opus sound decoded by us with libopus: in Ogg files through our own page
// index, in MPEG-4 files through the MP4 Opus reader.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include "cq/media/audio_decoder.h"
#include "cq/media/codecs.h"
#include "cq/media/environment.h"
#include "cq/media/mp4_opus.h"
#include "cq/media/ogg_opus.h"
#include "dravkit/audio_file_error.h"
#include "dravkit/log.h"
#include "dravkit/sys/shims.h"

namespace cq::media {

namespace {

constexpr int kMaxPacketSamples = 5760;  // 120 ms at 48 kHz
constexpr std::int64_t kPreRoll = 3840;  // 80 ms at 48 kHz
// Bounds on what a file can make us hold: about 90 hours of 20 ms packets,
// and a packet far beyond the largest a multistream encoder writes.
constexpr std::size_t kMaxPackets = std::size_t(1) << 24;
constexpr std::uint64_t kMaxPacketBytes = 16u << 20;
// Enough of the identification header for 255 channels.
constexpr std::uint64_t kMaxHeadBytes = 512;

std::uint64_t le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
std::uint32_t le32(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// The first `length` bytes of a packet spread over pieces.
bool readPieces(const RandomAccessFile& file, const OggPiece* pieces, std::size_t count, std::uint8_t* out,
                std::uint64_t length) {
    std::uint64_t done = 0;
    for (std::size_t i = 0; i < count && done < length; ++i) {
        const std::uint64_t n = std::min<std::uint64_t>(pieces[i].length, length - done);
        if (!file.readAt(std::uint64_t(pieces[i].offset), out + done, n)) return false;
        done += n;
    }
    return done == length;
}

// The walk's state for the chosen stream.
struct PageWalk {
    const RandomAccessFile& file;
    OggOpusIndex& index;
    std::vector<OggPiece> open;  // pieces of the packet left unfinished
    std::uint64_t openLength = 0;
    std::int64_t packetNumber = 0;
    std::vector<std::uint8_t> head;
    std::int64_t durations = 0;  // of all audio packets so far
    bool tooMany = false;

    // A finished packet of the stream.
    bool finish(bool& audio) {
        const std::int64_t number = packetNumber++;
        if (number == 0) {
            head.resize(std::size_t(std::min(openLength, kMaxHeadBytes)));
            if (!readPieces(file, open.data(), open.size(), head.data(), head.size())) head.clear();
        } else if (number >= 2 && openLength > 0) {
            if (index.packets.size() >= kMaxPackets || openLength > UINT32_MAX) {
                tooMany = true;
                return false;
            }
            std::uint8_t toc[2] = {0, 0};
            readPieces(file, open.data(), open.size(), toc, std::min<std::uint64_t>(openLength, 2));
            const int samples = opus_packet_get_nb_samples(toc, 2, 48000);
            OpusPacketRef p;
            p.firstPiece = std::uint32_t(index.pieces.size());
            p.pieceCount = std::uint32_t(open.size());
            p.length = std::uint32_t(openLength);
            p.duration = samples > 0 ? samples : 0;
            index.pieces.insert(index.pieces.end(), open.begin(), open.end());
            index.packets.push_back(p);
            durations += p.duration;
            audio = true;
        }
        open.clear();
        openLength = 0;
        return true;
    }
};

std::string libopusText(int code) { return opus_strerror(code); }

}  // namespace

RandomAccessFile::RandomAccessFile(const std::string& path) : file_(path) {
    dravkit::FileStatus status;
    if (file_.isOpen() && dravkit::fileStatusOf(file_.fd(), &status) == 0 && status.size >= 0)
        size_ = std::uint64_t(status.size);
    else
        file_.close();
}

bool RandomAccessFile::readAt(std::uint64_t offset, void* buffer, std::uint64_t length) const {
    constexpr std::uint64_t kWindow = 256 << 10;
    if (offset > size_ || length > size_ - offset) return false;
    if (length > kWindow / 4)
        return dravkit::readAt(file_.fd(), buffer, length, std::int64_t(offset)) == std::int64_t(length);
    if (offset < windowStart_ || offset + length > windowStart_ + window_.size()) {
        window_.resize(std::size_t(std::min(kWindow, size_ - offset)));
        const std::int64_t got = dravkit::readAt(file_.fd(), window_.data(), window_.size(), std::int64_t(offset));
        window_.resize(got > 0 ? std::size_t(got) : 0);
        windowStart_ = offset;
        if (window_.size() < length) return false;
    }
    std::memcpy(buffer, window_.data() + (offset - windowStart_), std::size_t(length));
    return true;
}

bool readOggOpusIndex(const RandomAccessFile& file, OggOpusIndex& index, std::string& error) {
    error.clear();
    index = OggOpusIndex();
    if (file.size() < 27) return false;
    PageWalk walk{file, index, {}, 0, 0, {}, 0, false};
    bool found = false;
    std::uint32_t serial = 0;
    std::int64_t base = 0;
    bool granuleSeen = false;
    std::int64_t lastGranule = -1;
    std::uint64_t at = 0;
    while (at <= file.size() && file.size() - at >= 27) {
        std::uint8_t h[27];
        if (!file.readAt(at, h, sizeof h) || std::memcmp(h, "OggS", 4) != 0) break;
        const int flags = h[5];
        const std::int64_t granule = std::int64_t(le64(h + 6));
        const std::uint32_t serialNumber = le32(h + 14);
        const int segments = h[26];
        std::uint8_t table[255];
        if (!file.readAt(at + 27, table, std::uint64_t(segments))) break;
        std::uint64_t body = 0;
        for (int i = 0; i < segments; ++i) body += table[i];
        const std::uint64_t bodyStart = at + 27 + std::uint64_t(segments);
        at = bodyStart + body;
        if (!found) {
            std::uint8_t magic[8];
            if (!(flags & 2) || body < 19 || !file.readAt(bodyStart, magic, 8) || std::memcmp(magic, "OpusHead", 8) != 0)
                continue;
            found = true;
            serial = serialNumber;
        } else if (serialNumber != serial) {
            continue;
        }
        int s = 0;
        std::uint64_t pos = bodyStart;
        if (!(flags & 1)) {
            walk.open.clear();  // its continuation was lost
            walk.openLength = 0;
        } else if (walk.open.empty() && walk.openLength == 0) {
            // The rest of a packet whose start was never seen.
            while (s < segments) {
                pos += table[s];
                if (table[s++] < 255) break;
            }
        }
        bool audio = false;
        std::uint64_t pieceStart = pos;
        std::uint32_t pieceLength = 0;
        for (; s < segments; ++s) {
            pieceLength += table[s];
            pos += table[s];
            if (table[s] == 255 && s + 1 < segments) continue;
            walk.open.push_back({std::int64_t(pieceStart), pieceLength});
            walk.openLength += pieceLength;
            if (table[s] == 255) break;  // goes on on the next page
            if (!walk.finish(audio)) break;
            pieceStart = pos;
            pieceLength = 0;
        }
        if (walk.tooMany) {
            error = "its packets are too many to index";
            return false;
        }
        if (audio && granule != -1) {
            if (!granuleSeen) base = std::max<std::int64_t>(0, granule - walk.durations);
            granuleSeen = true;
            lastGranule = granule;
        }
        if (flags & 4) break;
    }
    if (!found) return false;

    const std::vector<std::uint8_t>& head = walk.head;
    if (head.size() < 19 || std::memcmp(head.data(), "OpusHead", 8) != 0 || head[8] >= 16) {
        error = "its OpusHead cannot be read";
        return false;
    }
    index.channels = head[9];
    index.preSkip = le16(&head[10]);
    index.outputGain = std::int16_t(le16(&head[16]));
    index.mappingFamily = head[18];
    if (index.channels == 0) {
        error = "its OpusHead gives no channels";
        return false;
    }
    if (index.mappingFamily == 0) {
        if (index.channels > 2) {
            error = "mapping family 0 with more than two channels";
            return false;
        }
        index.streams = 1;
        index.coupledStreams = index.channels == 2 ? 1 : 0;
        index.channelMapping.assign({0, 1});
        index.channelMapping.resize(std::size_t(index.channels));
    } else {
        if (head.size() < 21 + std::size_t(index.channels)) {
            error = "its OpusHead's channel mapping is cut short";
            return false;
        }
        index.streams = head[19];
        index.coupledStreams = head[20];
        index.channelMapping.assign(head.begin() + 21, head.begin() + 21 + index.channels);
    }
    if (index.packets.empty()) {
        error = "no Opus packets";
        return false;
    }
    std::int64_t start = granuleSeen ? base : 0;
    for (OpusPacketRef& p : index.packets) {
        p.start = start;
        start += p.duration;
    }
    index.firstAudible = index.packets.front().start + index.preSkip;
    std::int64_t end = start;
    if (granuleSeen && lastGranule < end) end = lastGranule;
    index.audibleFrames = std::max<std::int64_t>(0, end - index.firstAudible);
    return true;
}

std::string opusVersionText() { return opus_get_version_string(); }

namespace {

class OggOpusDecoder : public AudioDecoder {
public:
    OggOpusDecoder(const std::string& path, OggOpusIndex index, std::unique_ptr<RandomAccessFile> file)
        : path_(path), index_(std::move(index)), file_(std::move(file)) {
        info_.decoderText = "Opus (" + opusVersionText() + ", ours; its Ogg pages read by ours)";
        info_.container = "Ogg";
        info_.codec = "opus";
        info_.codecName = "Opus";
        info_.compressed = true;
        info_.sampleRate = 48000;
        info_.channels = index_.channels;
        info_.frames = index_.audibleFrames;
        if (index_.outputGain != 0) gain_ = float(std::pow(10.0, index_.outputGain / 5120.0));
        decoded_.resize(std::size_t(kMaxPacketSamples) * std::size_t(index_.channels));
    }
    ~OggOpusDecoder() override {
        if (decoder_) opus_multistream_decoder_destroy(decoder_);
        if (single_) opus_decoder_destroy(single_);
    }
    bool startLibopus(std::string& error) {
        int status = OPUS_OK;
        decoder_ = opus_multistream_decoder_create(48000, index_.channels, index_.streams, index_.coupledStreams,
                                                   index_.channelMapping.data(), &status);
        if (!decoder_ || status != OPUS_OK) {
            if (decoder_) opus_multistream_decoder_destroy(decoder_);
            decoder_ = nullptr;
            error = "Opus: libopus does not take " + std::to_string(index_.channels) + " channel(s) in mapping family " +
                    std::to_string(index_.mappingFamily) + " (" + libopusText(status) + ")";
            return false;
        }
        // One stream in its own channel order decodes the same through
        // libopus's single-stream decoder, which spares the multistream
        // decoder's copy of every channel.
        const bool plain = index_.streams == 1 && index_.coupledStreams == index_.channels - 1 &&
                           index_.channelMapping[0] == 0 && (index_.channels == 1 || index_.channelMapping[1] == 1);
        if (plain) single_ = opus_decoder_create(48000, index_.channels, &status);
        goToPacket(0);
        return true;
    }
    const AudioStreamInfo& info() const override { return info_; }
    std::int64_t read(float* out, std::int64_t frames, std::string& error) override;
    bool seek(std::int64_t frame, std::string&) override {
        position_ = std::clamp<std::int64_t>(frame, 0, index_.audibleFrames);
        const std::int64_t s = std::max<std::int64_t>(0, index_.firstAudible + position_ - kPreRoll);
        const auto after = std::upper_bound(index_.packets.begin(), index_.packets.end(), s,
                                            [](std::int64_t v, const OpusPacketRef& p) { return v < p.start; });
        goToPacket(after == index_.packets.begin() ? 0 : std::size_t(after - index_.packets.begin() - 1));
        return true;
    }

private:
    void goToPacket(std::size_t n) {
        if (single_) opus_decoder_ctl(single_, OPUS_RESET_STATE);
        else opus_multistream_decoder_ctl(decoder_, OPUS_RESET_STATE);
        next_ = std::min(n, index_.packets.size());
        decodedFrames_ = 0;
        readOffset_ = 0;
        bufferStart_ = next_ < index_.packets.size() ? index_.packets[next_].start : 0;
    }
    // False with no text past the last packet; false with a text when the
    // packet cannot be read (it stays next).
    bool decodeNextPacket(std::string& error);

    std::string path_;
    OggOpusIndex index_;
    std::unique_ptr<RandomAccessFile> file_;
    AudioStreamInfo info_;
    OpusMSDecoder* decoder_ = nullptr;
    OpusDecoder* single_ = nullptr;  // in place of decoder_ for one plain stream
    std::vector<float> decoded_;  // interleaved, one packet
    std::vector<std::uint8_t> packet_;
    std::size_t next_ = 0;
    std::int64_t decodedFrames_ = 0;
    std::int64_t readOffset_ = 0;
    std::int64_t bufferStart_ = 0;
    std::int64_t position_ = 0;
    float gain_ = 1.0f;
};

bool OggOpusDecoder::decodeNextPacket(std::string& error) {
    if (next_ >= index_.packets.size()) return false;
    const OpusPacketRef& p = index_.packets[next_];
    const std::string which = std::to_string(next_) + " of \"" + path_ + "\"";
    int n = OPUS_INVALID_PACKET;
    if (p.length <= kMaxPacketBytes) {
        if (packet_.size() < p.length) packet_.resize(p.length);
        if (!readPieces(*file_, index_.pieces.data() + p.firstPiece, p.pieceCount, packet_.data(), p.length)) {
            error = "cannot read Opus packet " + which;
            return false;
        }
        n = single_ ? opus_decode_float(single_, packet_.data(), opus_int32(p.length), decoded_.data(),
                                        kMaxPacketSamples, 0)
                    : opus_multistream_decode_float(decoder_, packet_.data(), opus_int32(p.length), decoded_.data(),
                                                    kMaxPacketSamples, 0);
    }
    if (n < 0) {
        // A damaged packet becomes silence of its length; the sound goes on.
        dravkit::logMessage("media", "libopus failed at packet %s: %s", which.c_str(), libopusText(n).c_str());
        n = std::min(p.duration, kMaxPacketSamples);
        std::fill_n(decoded_.begin(), std::size_t(n) * std::size_t(index_.channels), 0.0f);
    }
    bufferStart_ = p.start;
    decodedFrames_ = n;
    readOffset_ = 0;
    ++next_;
    return true;
}

std::int64_t OggOpusDecoder::read(float* out, std::int64_t frames, std::string& error) {
    const std::size_t channels = std::size_t(index_.channels);
    std::int64_t written = 0;
    // Past the end (a gap can move the position there) nothing is read.
    while (written < frames && position_ < index_.audibleFrames) {
        if (readOffset_ >= decodedFrames_) {
            std::string text;
            if (!decodeNextPacket(text)) {
                if (text.empty()) break;
                error = text;
                return written > 0 ? written : -1;
            }
            continue;
        }
        const std::int64_t have = bufferStart_ + readOffset_;
        const std::int64_t want = index_.firstAudible + position_;
        if (have < want) {
            readOffset_ += std::min(decodedFrames_ - readOffset_, want - have);
        } else if (have > want) {
            position_ += have - want;  // a gap in the packets
        } else {
            const std::int64_t k =
                std::min({frames - written, decodedFrames_ - readOffset_, index_.audibleFrames - position_});
            const float* from = decoded_.data() + std::size_t(readOffset_) * channels;
            float* to = out + std::size_t(written) * channels;
            const std::size_t count = std::size_t(k) * channels;
            for (std::size_t i = 0; i < count; ++i) to[i] = from[i] * gain_;
            readOffset_ += k;
            position_ += k;
            written += k;
        }
    }
    return written;
}

class Mp4OpusDecoder : public AudioDecoder {
public:
    Mp4OpusDecoder(const std::string& path, Mp4OpusTrack track) : reader_(path, std::move(track)) {
        info_.decoderText = "Opus (" + opusVersionText() + ", ours)";
        info_.container = containerName(path);
        info_.codec = "opus";
        info_.codecName = "Opus";
        info_.compressed = true;
        info_.sampleRate = 48000;
        info_.channels = reader_.track().channels;
        info_.frames = reader_.outputLength();
        planes_.resize(std::size_t(info_.channels));
        pointers_.assign(std::size_t(info_.channels), nullptr);
    }
    const AudioStreamInfo& info() const override { return info_; }
    std::int64_t read(float* out, std::int64_t frames, std::string& error) override {
        if (frames <= 0) return 0;
        for (std::size_t c = 0; c < planes_.size(); ++c) {
            if (planes_[c].size() < std::size_t(frames)) planes_[c].resize(std::size_t(frames));
            pointers_[c] = planes_[c].data();
        }
        std::int64_t k = 0;
        try {
            k = reader_.read(pointers_.data(), frames);
        } catch (const dravkit::AudioFileError& e) {
            error = e.what();
            return -1;
        }
        const std::size_t channels = planes_.size();
        for (std::size_t c = 0; c < channels; ++c) {
            const float* from = planes_[c].data();
            for (std::int64_t f = 0; f < k; ++f) out[std::size_t(f) * channels + c] = from[f];
        }
        return k;
    }
    bool seek(std::int64_t frame, std::string&) override {
        reader_.seek(frame);
        return true;
    }

private:
    Mp4OpusReader reader_;
    AudioStreamInfo info_;
    std::vector<std::vector<float>> planes_;
    std::vector<float*> pointers_;
};

}  // namespace

std::unique_ptr<AudioDecoder> openOpusDecoder(const std::string& path, std::string& error, bool& taken) {
    taken = false;
    const std::string ext = extensionOf(path);
    if (ext == "opus" || ext == "ogg" || ext == "oga") {
        auto file = std::make_unique<RandomAccessFile>(path);
        if (!file->opened() || file->size() == 0) return nullptr;
        OggOpusIndex index;
        std::string reason;
        if (!readOggOpusIndex(*file, index, reason)) {
            if (reason.empty()) return nullptr;
            taken = true;
            error = "Opus in ." + ext + ": " + reason;
            return nullptr;
        }
        taken = true;
        auto decoder = std::make_unique<OggOpusDecoder>(path, std::move(index), std::move(file));
        if (!decoder->startLibopus(error)) return nullptr;
        return decoder;
    }
    if (!isMp4Extension(path)) return nullptr;
    Mp4OpusTrack track;
    std::string reason;
    if (!readMp4OpusTrack(path, track, reason)) {
        if (reason.empty()) return nullptr;
        taken = true;
        error = opusInMp4Message(path, reason);
        return nullptr;
    }
    taken = true;
    try {
        return std::make_unique<Mp4OpusDecoder>(path, std::move(track));
    } catch (const dravkit::AudioFileError& e) {
        error = e.what();
        return nullptr;
    }
}

}  // namespace cq::media
