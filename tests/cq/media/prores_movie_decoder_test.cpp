#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "cq/media/media_open.h"
#include "cq/media/mov_reader.h"
#include "tests/cq/media/log_lines.h"
#include "tests/cq/media/video_files.h"

using namespace cq::media;
using namespace cq::media::testing;

namespace {

const std::string kStereo = "-f lavfi -i 'aevalsrc=sin(440*2*PI*t)|cos(440*2*PI*t):s=48000' ";
const std::string kHqCoding = "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le ";
const std::string kBt709 = "-color_primaries bt709 -color_trc bt709 -colorspace bt709 ";

// Five frames of 422 HQ at 29.97 with a stereo PCM track, the movie box at
// the front so that a cut leaves it whole.
std::string hqMovie() {
    return TestMovies::get().make(
        "prores-hq.mov", "-f lavfi -i testsrc2=size=328x186:rate=30000/1001 " + kStereo +
                             "-map 0:v -map 1:a -frames:v 5 -shortest " + kHqCoding + kBt709 +
                             "-c:a pcm_s16le -movflags +faststart");
}

// Three frames of 4444 with a 16-bit alpha plane: testsrc's luma as alpha.
std::string alphaMovie() {
    return TestMovies::get().make(
        "prores-4444.mov",
        "-filter_complex \"testsrc2=s=72x40:r=25:d=0.12,format=yuv444p10le[c];testsrc=s=72x40:r=25:d=0.12,"
        "format=gray[a];[c][a]alphamerge,format=yuva444p10le\" -c:v prores_ks -profile:v 4");
}

std::string interlacedMovie() {
    return TestMovies::get().make("prores-interlaced.mov",
                                  "-f lavfi -i testsrc2=size=64x48:rate=25 -vf setfield=tff -frames:v 2 " + kHqCoding +
                                      "-flags +ildct+ilme");
}

std::string singleFrameMovie() {
    return TestMovies::get().make("prores-single.mov",
                                  "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 1 -c:v prores_ks -profile:v 2");
}

// Two stereo sound tracks beside the pictures.
std::string twoSoundMovie() {
    return TestMovies::get().make("prores-two-sounds.mov", "-f lavfi -i testsrc2=size=64x48:rate=25 " + kStereo +
                                                               "-map 0:v -map 1:a -map 1:a -frames:v 2 -shortest " +
                                                               kHqCoding + "-c:a pcm_s24le");
}

std::unique_ptr<VideoDecoder> open(const std::string& path) {
    std::string why;
    auto d = openProResMovieDecoder(path, why);
    EXPECT_TRUE(d) << path << ": " << why;
    return d;
}

std::string copied(const std::string& source, const std::string& name) {
    const std::string path = TestMovies::get().file(name);
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

// Writes `bytes` at `offset` of the file.
void patch(const std::string& path, std::uint64_t offset, const std::string& bytes) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(offset));
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

MovIndex indexOf(const std::string& path) {
    MovIndex index;
    std::string error;
    EXPECT_TRUE(readMovIndex(path, index, error)) << error;
    return index;
}

// Where a picture's planes differ from FFmpeg's decode of it (raw planes in
// the same order): FFmpeg clips 12-bit colour to 4..4091, we to the video
// range 16..4079, so there only the clip may differ.
std::size_t differences(const VideoFrame& f, const std::string& reference) {
    const std::size_t words = f.pixels.size() / 2;
    if (reference.size() != f.pixels.size()) return words + 1;
    const std::size_t colourEnd = f.alpha ? std::size_t(f.alphaOffset) / 2 : words;
    const int shift = 16 - f.bits;
    std::size_t count = 0;
    for (std::size_t i = 0; i < words; ++i) {
        const int ours = (f.pixels[2 * i] | f.pixels[2 * i + 1] << 8);
        if ((ours & ((1 << shift) - 1)) != 0) ++count;
        int want = std::uint8_t(reference[2 * i]) | std::uint8_t(reference[2 * i + 1]) << 8;
        if (f.bits == 12 && i < colourEnd) want = std::clamp(want, 16, 4079);
        if ((ours >> shift) != want) ++count;
    }
    return count;
}

}  // namespace

TEST(ProResMovieDecoder, ProResCodes) {
    for (const char* code : {"apcn", "apco", "apcs", "apch", "ap4h", "ap4x"}) EXPECT_TRUE(isProResCode(code)) << code;
    for (const char* code : {"aprn", "aprh", "avc1", "ap4", "ap", ""}) EXPECT_FALSE(isProResCode(code)) << code;
}

// Stream facts, sound facts and the open line of each kind of movie.
TEST(ProResMovieDecoder, OpensWithTheStreamFacts) {
    struct Case {
        std::string path;
        const char* code;
        int width, height, bits;
        bool alpha;
        double fps;
        std::int64_t frameTicks, frameTimescale, durationTicks;
        std::uint32_t timescale;
        int soundStreams, soundChannels, soundChannelsTotal, soundRate;
        const char* openLine;  // from the codec name on
    } cases[] = {
        {hqMovie(), "apch", 328, 186, 10, false, 30000.0 / 1001, 1001, 30000, 5005, 30000, 1, 2, 2, 48000,
         "ProRes 422 HQ 328x186 29.970 fps, 10 bit 4:2:2, progressive, decoder ProRes (ours, CPU, "},
        {alphaMovie(), "ap4h", 72, 40, 12, true, 25, 512, 12800, 1536, 12800, 0, 0, 0, 0,
         "ProRes 4444 72x40 25.000 fps, 12 bit 4:4:4 + alpha, progressive, decoder"},
        {interlacedMovie(), "apch", 64, 48, 10, false, 25, 512, 12800, 1024, 12800, 0, 0, 0, 0,
         "10 bit 4:2:2, interlaced, decoder"},
        // One sample: no rate, one tick long, the picture a second long.
        {singleFrameMovie(), "apcn", 64, 48, 10, false, 0, 12800, 12800, 1, 12800, 0, 0, 0, 0,
         "ProRes 422 64x48 0.000 fps, 10 bit 4:2:2, progressive"},
        {twoSoundMovie(), "apch", 64, 48, 10, false, 25, 512, 12800, 1024, 12800, 2, 2, 4, 48000, "4:2:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        const auto since = dravkit::logCount();
        auto d = open(c.path);
        ASSERT_TRUE(d);
        const VideoInfo& info = d->info();
        EXPECT_EQ(info.engine, "ProRes (ours)");
        EXPECT_EQ(info.codecCode, c.code);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.displayHeight, c.height);
        EXPECT_EQ(info.bits, c.bits);
        EXPECT_EQ(info.alpha, c.alpha);
        EXPECT_NEAR(info.fps, c.fps, 1e-9);
        EXPECT_FALSE(info.variableRate);
        EXPECT_EQ(info.frameTicks, c.frameTicks);
        EXPECT_EQ(info.frameTimescale, c.frameTimescale);
        EXPECT_EQ(info.durationTicks, c.durationTicks);
        EXPECT_EQ(info.timescale, c.timescale);
        EXPECT_DOUBLE_EQ(info.duration, double(c.durationTicks) / c.timescale);
        EXPECT_EQ(info.soundStreams, c.soundStreams);
        EXPECT_EQ(info.soundChannels, c.soundChannels);
        EXPECT_EQ(info.soundChannelsTotal, c.soundChannelsTotal);
        EXPECT_EQ(info.soundRate, c.soundRate);
        const auto lines = log_test::linesSince(since, "media");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("opened " + c.path + ": ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.openLine), std::string::npos) << lines[0];

        // The last picture lasts one frame.
        VideoFrame f;
        std::string error;
        int r, pictures = 0;
        double end = 0;
        while ((r = d->next(f, error, kSkipNothing)) == 1) {
            ++pictures;
            end = f.time + f.duration;
        }
        EXPECT_EQ(r, 0) << error;
        EXPECT_EQ(pictures, c.fps > 0 ? int(std::lround(c.durationTicks / double(c.frameTicks))) : 1);
        EXPECT_NEAR(f.duration, double(c.frameTicks) / double(c.frameTimescale), 1e-12);
        EXPECT_NEAR(end, c.fps > 0 ? info.duration : 1.0, 1e-9);
    }
}

// Every picture's planes are FFmpeg's decode of the same frame, with the
// significant bits at the top of each word.
TEST(ProResMovieDecoder, PlanesEqualFfmpegs) {
    struct Case {
        std::string path;
        const char* pixelFormat;
        std::size_t planeWords;  // per picture, all planes
    } cases[] = {
        {hqMovie(), "yuv422p10le", 328 * 186 * 2},
        {alphaMovie(), "yuva444p12le", 72 * 40 * 4},
        {interlacedMovie(), "yuv422p10le", 64 * 48 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<std::string> reference =
            commandLinePictures(c.path, c.pixelFormat, 2 * c.planeWords, "-map 0:v");
        ASSERT_FALSE(reference.empty());
        auto d = open(c.path);
        ASSERT_TRUE(d);
        VideoFrame f;
        std::string error;
        std::size_t i = 0;
        for (; d->next(f, error, kSkipNothing) == 1; ++i) {
            ASSERT_LT(i, reference.size());
            EXPECT_EQ(f.form, FrameForm::planar16);
            EXPECT_EQ(f.alpha, d->info().alpha);
            EXPECT_EQ(f.chroma444, d->info().alpha);
            EXPECT_EQ(f.rowBytes, 2 * f.width);
            EXPECT_EQ(f.chromaRowBytes, f.chroma444 ? 2 * f.width : 2 * ((f.width + 1) / 2));
            EXPECT_EQ(f.crOffset - f.cbOffset, f.chromaRowBytes * f.height);
            EXPECT_EQ(differences(f, reference[i]), 0u) << "picture " << i;
        }
        EXPECT_EQ(i, reference.size()) << error;
    }
}

TEST(ProResMovieDecoder, SeeksAndSkips) {
    auto d = open(hqMovie());
    ASSERT_TRUE(d);
    const double frame = 1001.0 / 30000;
    struct Case {
        double seconds;
        int first;  // the picture `next` gives
    } cases[] = {{-3, 0},        {0, 0},           {frame, 1}, {2.5 * frame, 2},
                 {4 * frame, 4}, {4.99 * frame, 4}, {1e6, 4},   {std::nan(""), 0}};
    VideoFrame f;
    std::string error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ASSERT_TRUE(d->seek(c.seconds, error));
        ASSERT_EQ(d->next(f, error, kSkipNothing), 1) << error;
        EXPECT_NEAR(f.time, c.first * frame, 1e-9);
        EXPECT_FALSE(f.pixels.empty());
    }
    // Past the end the last picture is passed over at the seek point.
    ASSERT_TRUE(d->seek(7 * frame, error));
    ASSERT_EQ(d->next(f, error, 7 * frame), 1);
    EXPECT_TRUE(f.pixels.empty());
    EXPECT_EQ(d->next(f, error, 7 * frame), 0);

    // Pictures that end before the skip point come back without pixels.
    ASSERT_TRUE(d->seek(0, error));
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(d->next(f, error, 3 * frame), 1);
        EXPECT_EQ(f.pixels.empty(), i < 3) << i;
        EXPECT_EQ(f.width, 328);
        EXPECT_NEAR(f.duration, frame, 1e-12);
    }
    EXPECT_EQ(d->next(f, error, kSkipNothing), 0);

    // Through the factory, with the frame shown at a time.
    auto factory = makeVideoDecoder(hqMovie(), error);
    ASSERT_TRUE(factory) << error;
    EXPECT_EQ(factory->info().engine, "ProRes (ours)");
    ASSERT_EQ(decodeFrameAt(*factory, 3.2 * frame, f, error), 1) << error;
    EXPECT_NEAR(f.time, 3 * frame, 1e-9);
    EXPECT_EQ(decodeFrameAt(*factory, 6 * frame, f, error), 0);
    EXPECT_EQ(error, "no frame at that time");
}

// The movie's colour box wins over the frame header, except where it says
// unspecified; without one the frame header's codes count.
TEST(ProResMovieDecoder, ColourFromTagsThenFrameHeader) {
    const std::string source = hqMovie();
    const std::string bytes = readBytes(source);
    const std::size_t colr = bytes.find("colr");
    ASSERT_NE(colr, std::string::npos);
    const std::uint64_t first = indexOf(source).offsets.at(0);
    const auto codes = [](int p, int t, int m) { return be16(p) + be16(t) + be16(m); };
    struct Case {
        const char* name;
        std::string tags;    // the colour box's codes; "free": no colour box
        std::string header;  // the first frame header's primaries, transfer, matrix
        int primaries, transfer, matrix;
        bool described;
    } cases[] = {
        {"both", "", "", 1, 1, 1, true},
        {"tags win", codes(9, 16, 9), "", 9, 16, 9, true},
        {"unspecified tags fall back", codes(9, 2, 2), std::string("\x05\x06\x06", 3), 9, 6, 6, true},
        {"no colour box", "free", std::string("\x09\x10\x09", 3), 9, 16, 9, true},
        {"neither", "free", std::string("\x00\x00\x00", 3), 2, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = copied(source, "colour.mov");
        if (c.tags == "free")
            patch(path, colr, "free");
        else if (!c.tags.empty())
            patch(path, colr + 8, c.tags);  // after the type and "nclc"
        if (!c.header.empty()) patch(path, first + 22, c.header);
        auto d = open(path);
        ASSERT_TRUE(d);
        const ColourDescription& colour = d->info().colour;
        EXPECT_EQ(colour.primaries, c.primaries);
        EXPECT_EQ(colour.transfer, c.transfer);
        EXPECT_EQ(colour.matrix, c.matrix);
        EXPECT_FALSE(colour.fullRange);
        EXPECT_EQ(d->info().colourDescribed, c.described);
    }
}

TEST(ProResMovieDecoder, RefusesWhatItCannotOpen) {
    const std::string hq = hqMovie();
    const std::string h264 = TestMovies::get().make(
        "prores-test-h264.mov", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 2 -c:v libx264 -pix_fmt yuv420p");
    const std::string badFirst = copied(hq, "bad-first.mov");
    patch(badFirst, indexOf(hq).offsets.at(0) + 4, "xcpf");
    const std::string missing = TestMovies::get().file("missing.mov");
    struct Case {
        std::string path;
        std::string why;
    } cases[] = {
        {missing, "cannot read its movie tables (non si apre: " + missing + ")"},
        {h264, "not ProRes (avc1)"},
        {badFirst, "its first frame is not ProRes this decoder reads (frame_identifier diverso da 'icpf')"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto since = dravkit::logCount();
        EXPECT_FALSE(openProResMovieDecoder(c.path, why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(dravkit::logCount(), since);  // refusals are not logged
    }
    std::string why;
    EXPECT_FALSE(makeVideoDecoder(badFirst, why));
    EXPECT_EQ(why, "cannot decode: " + cases[2].why);
}

// A damaged picture and pictures cut off the file fail one by one while the
// others decode; the close line counts the decoded ones.
TEST(ProResMovieDecoder, DamagedAndCutPicturesFailAlone) {
    const std::string hq = hqMovie();
    const MovIndex index = indexOf(hq);
    ASSERT_EQ(index.offsets.size(), 5u);
    const std::string path = copied(hq, "damaged.mov");
    patch(path, index.offsets[1] + 4, "xcpf");
    auto d = open(path);
    ASSERT_TRUE(d);
    // Cut in the middle of picture 3 after the movie was opened.
    std::filesystem::resize_file(path, index.offsets[3] + index.sizes[3] / 2);
    const char* const expected[] = {
        "",
        "ProRes frame 1 could not be decoded (frame_identifier diverso da 'icpf')",
        "",
        "frame 3 could not be read from the file (cut short?)",
        "frame 4 could not be read from the file (cut short?)",
    };
    VideoFrame f;
    for (const char* want : expected) {
        std::string error;
        const int r = d->next(f, error, kSkipNothing);
        EXPECT_EQ(r, *want ? -1 : 1) << want;
        EXPECT_EQ(error, want);
    }
    std::string error;
    EXPECT_EQ(d->next(f, error, kSkipNothing), 0);

    const auto since = dravkit::logCount();
    d.reset();
    const auto lines = log_test::linesSince(since, "media");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("closed " + path + ": 2 ProRes frame(s) decoded by the CPU (ours, ", 0), 0u) << lines[0];

    // Opened after the cut, the movie ends where its whole pictures end.
    d = open(path);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->info().durationTicks, 3 * 1001);
}
