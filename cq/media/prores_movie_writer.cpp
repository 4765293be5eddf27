#include "cq/media/prores_movie_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "cq/media/pcm_pack.h"
#include "cq/media/yuv_convert.h"
#include "dravkit/log.h"
#include "dravkit/prores/encoder.h"

namespace cq::media {

namespace {

using dravkit::prores::Profile;

// A gap of sound beyond this (about 12 hours at 48 kHz) is no position an
// export makes: refused rather than filled with silence for hours.
constexpr std::int64_t kLongestSoundGap = std::int64_t(1) << 31;

Profile encoderProfile(std::int32_t profile) {
    return profile >= 0 && profile <= 4 ? Profile(profile + 1) : Profile::Hq;
}

void be16(std::uint8_t* at, std::uint32_t v) {
    at[0] = std::uint8_t(v >> 8);
    at[1] = std::uint8_t(v);
}
void be32(std::uint8_t* at, std::uint32_t v) {
    be16(at, v >> 16);
    be16(at + 2, v);
}

}  // namespace

ProResMovieWriter::ProResMovieWriter() = default;

ProResMovieWriter::~ProResMovieWriter() {
    if (open_) mov_.abandon();
}

const char* ProResMovieWriter::profileName() const {
    static const char* const names[] = {"ProRes 422 Proxy", "ProRes 422 LT", "ProRes 422", "ProRes 422 HQ",
                                        "ProRes 4444"};
    const std::int32_t p = options_.profile;
    return p >= 0 && p <= 4 ? names[p] : "ProRes";
}

bool ProResMovieWriter::fail(const std::string& message, std::string& error) {
    stored_ = message;
    error = message;
    return false;
}

bool ProResMovieWriter::writable(std::string& error) const {
    if (!open_)
        error = "the movie is not open";
    else if (!stored_.empty())
        error = stored_;
    return open_ && stored_.empty();
}

bool ProResMovieWriter::open(const ProResMovieOptions& options, std::string& error) {
    if (open_) {
        error = "the movie is already open";
        return false;
    }
    options_ = options;
    const ProResMovieOptions& o = options_;
    // Counters of an earlier file would misplace every frame of this one.
    lastIndex_ = -1;
    soundReceived_ = 0;
    pendingSound_.clear();
    pendingFrames_ = 0;
    stored_.clear();
    hdrWritten_ = timecodeWritten_ = false;
    if (o.path.empty() || o.width <= 0 || o.height <= 0 || o.frameTicks <= 0 || o.timeScale <= 0 ||
        o.rateNumerator <= 0 || o.rateDenominator <= 0) {
        error = "no path, size or frame rate";
        return false;
    }
    if (!endsWithNoCase(o.path, ".mov")) {
        error = "ProRes goes in a .mov, not an .mp4";
        return false;
    }

    const Profile profile = encoderProfile(o.profile);
    dravkit::prores::ProResEncoder::Settings settings;
    settings.profile = profile;
    settings.width = o.width;
    settings.height = o.height;
    settings.interlaceMode = 0;
    settings.alphaBits = profile == Profile::P4444 ? 16 : 0;
    settings.colorPrimaries = o.colourTags.primaries;
    settings.transferCharacteristic = o.colourTags.transfer;
    settings.matrixCoefficients = o.colourTags.matrix;
    settings.log2SliceMbs = 3;
    // The count includes the calling thread, which encodes slices too.
    settings.threads = std::max(1, hardwareThreads() - 1);
    settings.accelerated = true;
    settings.rateScale = 1.0;
    settings.quantizationIndex = 0;
    encoder_ = std::make_unique<dravkit::prores::ProResEncoder>(settings);
    if (!encoder_->validate(&error)) return false;

    MovVideoDescription video;
    video.codec = dravkit::prores::profileFourcc(profile);
    video.compressorName = dravkit::prores::compressorName(profile);
    video.width = o.width;
    video.height = o.height;
    video.timeScale = o.timeScale;
    video.colourPrimaries = o.colourTags.primaries;
    video.transferFunction = o.colourTags.transfer;
    video.colourMatrix = o.colourTags.matrix;
    video.orientation = o.rotation & 3;
    if (o.hdr10MetadataOn) {
        const Hdr10Metadata& m = o.hdr10Metadata;
        video.writeHdrMetadata = true;
        // ST 2086 order as "mdcv" stores it: green, blue, red, white.
        const std::uint16_t points[] = {m.greenX, m.greenY, m.blueX, m.blueY, m.redX, m.redY, m.whiteX, m.whiteY};
        for (int i = 0; i < 8; ++i) be16(video.masteringDisplay + 2 * i, points[i]);
        be32(video.masteringDisplay + 16, m.maxMasteringLuminance);
        be32(video.masteringDisplay + 20, m.minMasteringLuminance);
        be16(video.contentLightLevel, m.maxContentLightLevel);
        be16(video.contentLightLevel + 2, m.maxFrameAverageLightLevel);
        hdrWritten_ = true;
    }
    // The track's fields are 8 and 32 bits wide: values past them would be
    // another timecode.
    if (o.timecodeOn && o.timecodeFrames > 0 && o.timecodeFrames <= 255 && o.timecodeFrameDuration > 0 &&
        o.timecodeFrameDuration <= UINT32_MAX && o.timecodeTimeScale > 0 && o.timecodeStart >= 0) {
        video.hasTimecode = true;
        video.timecodeStart = std::uint32_t(o.timecodeStart);
        video.timecodeTimeScale = std::uint32_t(o.timecodeTimeScale);
        video.timecodeFrameDuration = std::uint32_t(o.timecodeFrameDuration);
        video.timecodeFrames = std::uint8_t(o.timecodeFrames);
        video.timecodeDropFrame = o.timecodeDropFrame;
        video.timecodeDuration = o.timecodeLength;
        timecodeWritten_ = true;
    }

    hasSound_ = o.sound != 0 && o.channels > 0 && o.sampleRate > 0;
    MovSoundDescription sound;
    sound.format = MovSoundFormat::Lpcm24;
    sound.sampleRate = o.sampleRate;
    sound.channels = o.channels;
    if (hasSound_) {
        chunkFrames_ = std::uint32_t(std::clamp(std::ceil(o.sampleRate * 0.5), 1.0, double(INT32_MAX)));
        if (o.sound == 1)
            dravkit::logMessage("export", "%s: AAC is not muxed with ProRes here (our .mov muxer writes PCM): "
                                          "24-bit PCM instead", o.path.c_str());
    }

    const double ticks = std::nearbyint(double(o.rateDenominator) * o.timeScale / o.rateNumerator);
    frameDuration_ = std::uint32_t(std::clamp(ticks, 1.0, double(UINT32_MAX)));

    if (!mov_.open(o.path, video, hasSound_ ? &sound : nullptr, error)) {
        hdrWritten_ = timecodeWritten_ = false;
        return false;
    }
    open_ = true;
    return true;
}

bool ProResMovieWriter::writeFrame(const void* pixels, std::ptrdiff_t rowBytes, std::int64_t index,
                                   std::string& error) {
    if (!writable(error)) return false;
    const std::string frameText = std::to_string(index);
    if (index <= lastIndex_) {
        error = "frame at " + frameText + " not after " + std::to_string(lastIndex_);
        return false;
    }
    const std::ptrdiff_t least = std::ptrdiff_t(options_.width) * (options_.deepFrames == 1 ? 8 : 4);
    if (!pixels || rowBytes < least || rowBytes > INT_MAX) {
        error = "no pixels for frame " + frameText;
        return false;
    }
    const std::uint64_t frameTicks = std::uint64_t(options_.frameTicks);
    if (lastIndex_ >= 0 && std::uint64_t(index - lastIndex_) > UINT32_MAX / frameTicks) {
        // The previous frame's duration would not fit the sample table.
        error = "frame at " + frameText + " lies too far after " + std::to_string(lastIndex_);
        return false;
    }
    std::string why;
    if (!encoder_->encodePacked(pixels, int(rowBytes), options_.deepFrames == 1 ? 1 : 0, frameBytes_, nullptr, &why))
        return fail(why, error);
    MovSampleTables& tables = mov_.tables();
    if (lastIndex_ >= 0 && !tables.durations.empty())
        tables.durations.back() = std::uint32_t(std::uint64_t(index - lastIndex_) * frameTicks);
    if (!mov_.writeFrame(frameBytes_.data(), frameBytes_.size(), frameDuration_, why)) return fail(why, error);
    lastIndex_ = index;
    return true;
}

bool ProResMovieWriter::writeSound(const float* samples, std::int64_t count, std::int64_t position,
                                   std::string& error) {
    if (!hasSound_ || count < 1) return true;
    if (!writable(error)) return false;
    std::int64_t skip = 0;
    if (position < soundReceived_) {
        skip = std::min(count, soundReceived_ - position);
        if (skip == count) return true;
    } else if (position > soundReceived_) {
        if (position - soundReceived_ > kLongestSoundGap) {
            error = "sound at sample " + std::to_string(position) + " lies too far beyond the sound written (" +
                    std::to_string(soundReceived_) + ")";
            return false;
        }
        if (!appendPcm(nullptr, position - soundReceived_, error)) return false;
    }
    return appendPcm(samples ? samples + std::size_t(skip) * std::size_t(options_.channels) : nullptr, count - skip,
                     error);
}

bool ProResMovieWriter::appendPcm(const float* samples, std::int64_t count, std::string& error) {
    const std::size_t channels = std::size_t(options_.channels);
    for (std::int64_t done = 0; done < count;) {
        // Never more than a chunk pending, so a long block or gap needs no
        // buffer of its whole length.
        const std::int64_t n = std::min<std::int64_t>(count - done, chunkFrames_ - pendingFrames_);
        const std::size_t at = pendingSound_.size();
        pendingSound_.resize(at + std::size_t(n) * channels * 3);
        if (samples)
            packPcm(samples + std::size_t(done) * channels, std::size_t(n) * channels, 3, pendingSound_.data() + at);
        else
            std::fill(pendingSound_.begin() + std::ptrdiff_t(at), pendingSound_.end(), std::uint8_t(0));
        pendingFrames_ += std::uint32_t(n);
        soundReceived_ += n;
        done += n;
        if (pendingFrames_ >= chunkFrames_ && !flushSound(error)) return false;
    }
    return true;
}

bool ProResMovieWriter::flushSound(std::string& error) {
    if (pendingFrames_ == 0) return true;
    std::string why;
    if (!mov_.writeSound(pendingSound_.data(), pendingFrames_, why)) return fail(why, error);
    pendingSound_.clear();
    pendingFrames_ = 0;
    return true;
}

bool ProResMovieWriter::finish(bool cancel, std::string& error) {
    if (!open_) return true;
    open_ = false;
    if (!cancel && stored_.empty()) {
        if (hasSound_ && !flushSound(error)) {
            mov_.abandon();
            return false;
        }
        return mov_.finish(false, error);
    }
    mov_.abandon();
    if (cancel) return true;
    error = stored_;
    return false;
}

}  // namespace cq::media
