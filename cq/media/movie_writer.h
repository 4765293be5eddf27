#pragma once
// The one handle every export writes its movie or sound-only file through.
// The codec picks the writer: FFmpeg's encoders for H.264, HEVC and AAC
// files, the editor's own ProRes encoder in a QuickTime file, its own WAV
// writer for sound-only WAV. The handle lends frame buffers, fills gaps in
// sound with silence, cuts overlaps, and paces picture and sound within
// half a second of each other.
//
// Operations answer 0 for success and 1 for failure, with the reason copied
// into the caller's buffer (cut to its size); the open operations answer
// the handle or null. Frames are lent on one thread while another writes
// them; everything else belongs to the one writer thread.

#include <cstdint>

namespace cq::media {

struct MovieWriter;

using MovieCodec = std::int32_t;
inline constexpr MovieCodec kProRes422Hq = 0;
inline constexpr MovieCodec kProRes4444 = 1;
inline constexpr MovieCodec kProRes422Lt = 2;
inline constexpr MovieCodec kHevc = 3;
inline constexpr MovieCodec kH264 = 4;
inline constexpr MovieCodec kProRes4444Premultiplied = 5;  // written exactly as 4444
inline constexpr MovieCodec kProRes422Proxy = 100;
inline constexpr MovieCodec kProRes422 = 101;
inline constexpr MovieCodec kFirstDnxhd = 110;  // 110..114, refused
inline constexpr MovieCodec kLastDnxhd = 114;

// 0 Rec. 709, 1 sRGB, 2 P3-D65, 3 Rec. 2020, 4 Rec. 2100 PQ, 5 Rec. 2100
// HLG; other values are taken as 0. 4 and 5 are HDR.
using MovieColour = std::int32_t;

// 0 none, 1 AAC, 2 24-bit PCM.
using MovieSound = std::int32_t;

// 0 WAV 24-bit, 1 WAV 16-bit, 2 AAC in an MPEG-4 file (.m4a).
using SoundFileKind = std::int32_t;

// False for every id that is not ProRes; profile 0 Proxy, 1 LT, 2 422,
// 3 HQ, 4 4444.
bool proResProfileOf(MovieCodec codec, std::int32_t& profile);

MovieWriter* openMovieWriterFull(const char* path, int width, int height, int rateNumerator, int rateDenominator,
                                 MovieCodec codec, MovieSound sound, double sampleRate, int channels,
                                 MovieColour colour, long long maxCll, long long maxFall, bool deep, char* error,
                                 int errorSize);
MovieWriter* openMovieWriter(const char* path, int width, int height, int rateNumerator, int rateDenominator,
                             MovieCodec codec, MovieSound sound, double sampleRate, int channels, MovieColour colour,
                             char* error, int errorSize);
MovieWriter* openMovieWriterDeep(const char* path, int width, int height, int rateNumerator, int rateDenominator,
                                 MovieCodec codec, MovieSound sound, double sampleRate, int channels,
                                 MovieColour colour, char* error, int errorSize);
MovieWriter* openMovieWriterHdr(const char* path, int width, int height, int rateNumerator, int rateDenominator,
                                MovieCodec codec, MovieSound sound, double sampleRate, int channels,
                                MovieColour colour, long long maxCll, long long maxFall, char* error, int errorSize);
MovieWriter* openSoundWriter(const char* path, SoundFileKind kind, double sampleRate, int channels, char* error,
                             int errorSize);

// A buffer of height x row bytes: rows from the top, 8-bit B, G, R, A or,
// with deep frames, 16-bit R, G, B, A. Answers its lending id, or 0 when
// nothing can be lent now (the limit is reached or memory is short). A
// reused buffer keeps its last frame's pixels.
std::uint32_t lendFrame(MovieWriter* writer, void** pixels, std::int64_t* rowBytes);
// Writes the lent buffer as the frame at that index and takes it back,
// also when the write fails.
int writeLentFrame(MovieWriter* writer, std::uint32_t id, std::int64_t frameIndex, char* error, int errorSize);
// No writer here has a GPU surface of its own: always null, answer 0.
int lendSurface(void** surface);
// The most buffers lent at once, clamped to 1..3.
void setMaxLentFrames(MovieWriter* writer, int n);

// count interleaved float sample frames at `position` (sample frames from
// the start); gaps become silence, what was written already is skipped.
int writeMovieSound(MovieWriter* writer, const float* samples, std::int64_t count, std::int64_t position,
                    char* error, int errorSize);
// No more sound will come: the pacing stops waiting for it.
void endSound(MovieWriter* writer);

// 0 with what the writer wants next, or 1 with the reason once a write
// has failed.
int writerStatus(MovieWriter* writer, bool* wantsFrame, bool* wantsSound, char* error, int errorSize);
// Finishes the file, or drops it with cancel, then frees the handle in
// every case.
int finishMovieWriter(MovieWriter* writer, bool cancel, char* error, int errorSize);

MovieColour taggedColour(const MovieWriter* writer);
// 2 when HDR10 metadata reached the file, else 0.
int hdrMetadataPlace(const MovieWriter* writer);
int takesDeepFrames(const MovieWriter* writer);

// 1 when the codec can be written here, else 0 with the reason.
int codecAvailable(MovieCodec codec, char* error, int errorSize);
int soundFormatAvailable(SoundFileKind kind, char* error, int errorSize);

}  // namespace cq::media
