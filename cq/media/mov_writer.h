#pragma once
// QuickTime movie writer: one video track of coded frames, optional PCM sound
// and an optional timecode track. Media data goes to the file as it comes;
// the sample tables stay in memory and become the movie atom at `finish`,
// behind the media data or, with fast start, in front of it.
//
// The movie is written under a temporary name in the target's folder and
// moved over the target only once complete, so a failed, abandoned or
// crashed write never leaves a partial file under the final name nor
// destroys a file that was there before.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cq::media {

struct MovVideoDescription {
    std::string codec = "apch";                          // first four characters used
    std::string compressorName = "Apple ProRes 422 HQ";
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t timeScale = 24;                         // 0 means 600
    std::int32_t depth = 24;
    std::int32_t colourPrimaries = 1;
    std::int32_t transferFunction = 1;
    std::int32_t colourMatrix = 1;
    std::int32_t fieldCount = 1;
    std::int32_t fieldOrdering = 0;
    bool writePasp = true;
    bool writeClap = true;
    bool writeHdrMetadata = false;
    std::uint8_t masteringDisplay[24] = {};              // "mdcv" payload, big-endian
    std::uint8_t contentLightLevel[4] = {};              // "clli" payload, big-endian
    std::int32_t orientation = 0;                        // low two bits: 0, 90, 180, 270 clockwise
    bool hasTimecode = false;
    std::uint32_t timecodeStart = 0;                     // frame count
    std::uint32_t timecodeTimeScale = 0;
    std::uint32_t timecodeFrameDuration = 0;
    std::uint8_t timecodeFrames = 0;
    bool timecodeDropFrame = false;
    double timecodeDuration = 0;                         // seconds; <= 0: the video's length
    std::string extraAtomType;                           // e.g. "avcC" or "hvcC"
    std::vector<std::uint8_t> extraAtomPayload;
    std::int32_t mediaTimeOffset = 0;                    // edit's media time, movie time scale
};

enum class MovSoundFormat : std::int32_t {
    Lpcm24 = 0,       // "lpcm" version 2, signed 24-bit little-endian
    LpcmFloat32 = 1,  // "lpcm" version 2, float little-endian
    Sowt16 = 2,       // "sowt", 16-bit little-endian
    In24 = 3,         // "in24"
    Fl32 = 4,         // "fl32"
};

int bytesPerSample(MovSoundFormat format);

struct MovSoundDescription {
    MovSoundFormat format = MovSoundFormat::Lpcm24;
    double sampleRate = 48000;
    std::int32_t channels = 2;
};

struct MovSampleTables {
    std::uint64_t timecodeOffset = 0;
    // Per video frame, in write order. The sync flags and composition offsets
    // may be shorter than the others: missing entries are sync frames with
    // offset 0.
    std::vector<std::uint8_t> syncFlags;
    std::vector<std::int32_t> compositionOffsets;
    std::vector<std::uint64_t> chunkOffsets;
    std::vector<std::uint32_t> sizes;
    std::vector<std::uint32_t> durations;  // movie time scale; the owner may lengthen the last
    // Per sound chunk.
    std::vector<std::uint64_t> soundChunkOffsets;
    std::vector<std::uint32_t> soundChunkFrames;
    std::uint64_t soundFrames = 0;
};

class MovWriter {
public:
    MovWriter() = default;
    ~MovWriter();
    MovWriter(const MovWriter&) = delete;
    MovWriter& operator=(const MovWriter&) = delete;

    // `sound` null: no sound track. Drops (and deletes) any file still open.
    bool open(const std::string& path, const MovVideoDescription& video,
              const MovSoundDescription* sound, std::string& error);
    bool writeFrame(const void* data, std::uint64_t size, std::uint32_t duration, std::string& error);
    bool writeCodedFrame(const void* data, std::uint64_t size, std::uint32_t duration, bool isSync,
                         std::int32_t compositionOffset, std::string& error);
    // `frames` interleaved sample frames in the format's own byte layout.
    bool writeSound(const void* data, std::uint32_t frames, std::string& error);
    bool finish(bool fastStart, std::string& error);
    void abandon();

    bool isOpen() const { return file_ != nullptr; }
    MovSampleTables& tables() { return tables_; }
    // Bytes written so far: the offset of the next byte.
    std::uint64_t position() const { return position_; }

    // Test seams. A fixed clock for the "now" fields, so that whole files
    // compare byte for byte. A jump of the position without writing, to reach
    // the paths of offsets past 4 GiB without writing 4 GiB (the file then
    // lacks the skipped bytes and plays no more).
    void setClockForTests(std::int64_t unixSeconds) { fixedClock_ = unixSeconds, hasFixedClock_ = true; }
    void skipForTests(std::uint64_t bytes) { position_ += bytes, skipped_ += bytes; }
    // The fast-start copy through the buffer, as on file systems that copy
    // nothing inside the kernel.
    void setKernelCopyForTests(bool on) { kernelCopy_ = on; }

private:
    bool put(const void* data, std::uint64_t size, std::string& error);
    bool putAt(std::uint64_t offset, const void* data, std::size_t size);
    bool appendFrame(const void* data, std::uint64_t size, std::uint32_t duration, std::string& error);
    std::vector<std::uint8_t> buildMovie(std::uint64_t shift) const;
    bool checkLimits(std::string& error) const;
    bool rewriteFastStart(const std::vector<std::uint8_t>& movie, std::string& error);
    bool closeAndPublish(std::string& error);
    void discard();

    std::FILE* file_ = nullptr;
    std::string path_;       // the target
    std::string temp_;       // where the media data is written
    std::string fastStart_;  // where the fast-start rewrite goes
    MovVideoDescription video_;
    bool hasSound_ = false;
    MovSoundDescription sound_;
    MovSampleTables tables_;
    std::uint64_t position_ = 0;
    std::uint64_t skipped_ = 0;
    bool hasFixedClock_ = false;
    std::int64_t fixedClock_ = 0;
    bool kernelCopy_ = true;
};

}  // namespace cq::media
