#pragma once
// ProRes movies in QuickTime files: the editor's own ProRes encoder, the
// QuickTime writer with colour, HDR10 and timecode atoms, and sound as
// 24-bit PCM in chunks of half a second. Frames come as packed 8-bit BGRA
// or 16-bit RGBA rows from the top.
//
// The QuickTime writer writes under a temporary name and moves the movie
// into place only once finished: a failed, cancelled or abandoned writer
// leaves whatever was at the path before. One thread drives a writer at a
// time; a writer makes one file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cq/media/mov_writer.h"
#include "cq/media/movie_tags.h"

namespace dravkit::prores {
class ProResEncoder;
}

namespace cq::media {

struct ProResMovieOptions {
    std::string path;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t profile = 3;         // 0 Proxy, 1 LT, 2 422, 3 HQ, 4 4444; others HQ
    std::int32_t deepFrames = 0;      // 1: 16-bit RGBA frames, else 8-bit BGRA
    std::int32_t frameTicks = 1;      // time-scale ticks per step of the frame index
    std::int32_t timeScale = 25;
    std::int32_t rateNumerator = 25;
    std::int32_t rateDenominator = 1;
    ColourTags colourTags = cq::media::colourTags(0);
    std::string colourName = "Rec. 709";
    bool hdr10MetadataOn = false;
    Hdr10Metadata hdr10Metadata;
    std::int32_t rotation = 0;        // low two bits: quarter turns clockwise
    bool timecodeOn = false;
    std::int64_t timecodeStart = 0;   // the first frame's timecode as a frame count
    std::int32_t timecodeFrames = 0;  // frames a second of the timecode
    bool timecodeDropFrame = false;
    std::int64_t timecodeFrameDuration = 0;
    std::int32_t timecodeTimeScale = 0;
    double timecodeLength = 0;        // seconds; 0 or less: the video's length
    std::int32_t sound = 0;           // 0 none, 1 AAC (written as 24-bit PCM), 2 24-bit PCM
    double sampleRate = 48000;
    std::int32_t channels = 2;
};

class ProResMovieWriter {
public:
    ProResMovieWriter();
    ~ProResMovieWriter();  // an open movie is abandoned
    ProResMovieWriter(const ProResMovieWriter&) = delete;
    ProResMovieWriter& operator=(const ProResMovieWriter&) = delete;

    bool open(const ProResMovieOptions& options, std::string& error);
    // Indexes must rise; a jump lengthens the previous frame. A refused
    // index leaves the writer usable; any other failure is kept and answers
    // every later write.
    bool writeFrame(const void* pixels, std::ptrdiff_t rowBytes, std::int64_t index, std::string& error);
    // Interleaved float sample frames at a position in sample frames: a gap
    // is filled with silence, what was received already is skipped.
    bool writeSound(const float* samples, std::int64_t count, std::int64_t position, std::string& error);
    bool finish(bool cancel, std::string& error);

    const char* profileName() const;
    bool hdrMetadataWritten() const { return hdrWritten_; }
    bool timecodeWritten() const { return timecodeWritten_; }
    bool isOpen() const { return open_; }

    // Tests: the QuickTime writer beneath, for its sample tables and seams.
    MovWriter& movWriterForTests() { return mov_; }

private:
    // Open, and no failure kept; else why not.
    bool writable(std::string& error) const;
    bool appendPcm(const float* samples, std::int64_t count, std::string& error);
    bool flushSound(std::string& error);
    bool fail(const std::string& message, std::string& error);

    ProResMovieOptions options_;
    std::unique_ptr<dravkit::prores::ProResEncoder> encoder_;
    MovWriter mov_;
    std::vector<std::uint8_t> frameBytes_;
    bool open_ = false;
    bool hasSound_ = false;
    bool hdrWritten_ = false;
    bool timecodeWritten_ = false;
    std::int64_t lastIndex_ = -1;
    std::uint32_t frameDuration_ = 1;
    std::int64_t soundReceived_ = 0;
    std::vector<std::uint8_t> pendingSound_;
    std::uint32_t pendingFrames_ = 0;
    std::uint32_t chunkFrames_ = 24000;  // half a second of sample frames
    std::string stored_;
};

}  // namespace cq::media
