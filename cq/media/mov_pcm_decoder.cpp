// Uncompressed sound tracks of QuickTime and MPEG-4 files, read straight
// from the file through the track's chunk table.
#include "cq/media/audio_decoder.h"
#include "cq/media/environment.h"
#include "cq/media/pcm_samples.h"
#include "cq/media/sound_track.h"

namespace cq::media {

namespace {

class MovPcmDecoder : public detail::ChunkedPcmDecoder {
public:
    MovPcmDecoder(const std::string& path, SoundTrack track) : ChunkedPcmDecoder(path) {
        shortReadFails = true;
        shortReadText = "the sound could not be read from the file (cut short?)";
        readFailedText = shortReadText;
        info_.decoderText = "PCM";
        info_.container = "mov";
        info_.codec = "lpcm";
        info_.codecName = "PCM";
        info_.compressed = false;
        info_.sampleRate = track.sampleRate;
        info_.channels = track.channels;
        info_.frames = track.frames;
        info_.bitsPerSample = track.bitsPerSample;
        info_.floatSamples = track.floatSamples;
        info_.bigEndian = track.bigEndian;
        const int bytes = track.bitsPerSample / 8;
        layout_ = {bytes,
                   track.floatSamples     ? detail::SampleKind::Float
                   : track.signedSamples ? detail::SampleKind::Signed
                                         : detail::SampleKind::Unsigned8,
                   track.bigEndian};
        stride_ = std::size_t(bytes) * std::size_t(track.channels);
        chunks_ = std::move(track.chunks);
    }
    bool isOpen() const { return file_.isOpen(); }
};

}  // namespace

std::unique_ptr<AudioDecoder> openMovPcmDecoder(const std::string& path, std::string& error, int soundStream) {
    const std::string ext = extensionOf(path);
    if (ext != "mov" && ext != "mp4" && ext != "m4v" && ext != "m4a" && ext != "qt") {
        error = "not a QuickTime / MP4 file";
        return nullptr;
    }
    SoundTrack track;
    std::string codec;
    if (!readSoundTrack(path, soundStream, track, &codec)) {
        error = codec.empty() ? "no audio track" : "the sound (" + codec + ") is not PCM";
        return nullptr;
    }
    // Unsigned samples other than 8-bit ("raw ") have no conversion here.
    if (!track.signedSamples && !track.floatSamples && track.bitsPerSample != 8) {
        error = "the sound (" + codec + ") is not PCM";
        return nullptr;
    }
    auto decoder = std::make_unique<MovPcmDecoder>(path, std::move(track));
    if (!decoder->isOpen()) {
        error = "cannot open it";
        return nullptr;
    }
    return decoder;
}

}  // namespace cq::media
