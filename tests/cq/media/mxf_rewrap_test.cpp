#include "cq/media/mxf_rewrap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "dravkit/folders.h"
#include "dravkit/ui/mxf.h"
#include "tests/cq/media/log_lines.h"
#include "tests/cq/media/movie_files.h"
#include "tests/dravkit/scratch.h"
#include "tests/dravkit/ui/mxf_builder.h"

using namespace cq::media;
using namespace mxf_test;
using movie_test::readFile;
using movie_test::run;

namespace {

std::string ffmpeg(const std::string& args) { return run("ffmpeg -hide_banner -loglevel error -y " + args + " 2>&1"); }

std::string streamFacts(const std::string& path, const std::string& streams,
                        const std::string& entries = "codec_name,width,height,r_frame_rate,nb_read_packets") {
    return run("ffprobe -v error -count_packets -select_streams " + streams + " -show_entries stream=" + entries +
               " -of csv=p=0 '" + path + "' 2>/dev/null");
}
const std::string kSoundEntries = "codec_name,channels,sample_rate";

// The pictures' digests in the order they are shown.
std::vector<std::string> pictureDigests(const std::string& path) {
    std::istringstream lines(run("ffmpeg -hide_banner -loglevel error -i '" + path + "' -map 0:v:0 -f framemd5 - 2>/dev/null"));
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.rfind(' ') + 1));
    return out;
}

struct RewrapFolder {
    ScratchDir dir;
    std::string folder = dir.file("MXF rewrapped");
    RewrapFolder() { setMxfRewrapFolder(folder); }
    ~RewrapFolder() { setMxfRewrapFolder(""); }
    std::size_t files() const {
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator(); ++it) ++n;
        return n;
    }
};

// HEVC frames from x265, one access unit per element, in a file built here.
std::string hevcMxf(const ScratchDir& dir, std::string& raw) {
    raw = dir.file("a.hevc");
    ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.4 -c:v libx265 -x265-params log-level=none:aud=1:bframes=0 "
           "-f hevc " + raw);
    const std::string stream = readFile(raw);
    std::vector<std::string> frames;
    const std::string aud = std::string("\0\0\0\x01\x46\x01", 6);
    for (std::size_t at = stream.find(aud); at != std::string::npos;) {
        const std::size_t next = stream.find(aud, at + 1);
        frames.push_back(stream.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    Bytes body;
    for (const std::string& f : frames) body += klv(essenceKey(0x15, 1, 1), f);
    Packages p;
    const Bytes head = pictureDescriptor(kUnnamedLabel, std::int64_t(frames.size())) + packages(p);
    const std::int64_t footer = std::int64_t(partition(2, 0).size() + head.size() + body.size());
    return dir.write("hevc.mxf", partition(2, std::uint64_t(footer)) + head + body + partition(4, std::uint64_t(footer)));
}

// ProRes-coded frames with one sound element each of the given bits.
std::string proResWithSound(const ScratchDir& dir, int bits, int frames = 3) {
    Bytes body;
    for (int i = 0; i < frames; ++i)
        body += klv(essenceKey(0x15, 1, 1), be(40, 4) + "icpf" + Bytes(32, char(i))) +
                klv(essenceKey(0x16, 2, 1), Bytes(1920 * ((bits + 7) / 8), char(i)));
    const Bytes head = pictureDescriptor(kProResHq, frames) + soundDescriptor(bits);
    return dir.write("sound" + std::to_string(bits) + ".mxf", partition(2, 0) + head + body);
}

}  // namespace

TEST(MxfRewrap, PlayableFilesBecomeMoviesWithTheSameFrames) {
    RewrapFolder rf;
    const std::string src = "-f lavfi -i testsrc2=size=128x72:rate=25:duration=0.48 ";
    const std::string sine = "-f lavfi -i sine=sample_rate=48000:duration=0.48 ";
    std::string raw;
    struct Case {
        std::string path, sound;
    } cases[] = {
        {rf.dir.file("h264.mxf"), "pcm_s24le,48000,2\n"},
        {rf.dir.file("prores.mxf"), ""},
        {rf.dir.file("atom.mxf"), ""},
        {hevcMxf(rf.dir, raw), ""},
    };
    ffmpeg(src + sine + sine + "-map 0 -map 1 -map 2 -c:v libx264 -bf 2 -g 6 -c:a pcm_s24le -timecode 10:00:00:00 " + cases[0].path);
    ffmpeg(src + "-c:v prores_aw -profile:v 3 " + cases[1].path);
    ffmpeg(src + "-c:v prores_aw -f mxf_opatom " + cases[2].path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        const std::string movie = playableVideoPath(c.path, &error);
        ASSERT_NE(movie, "") << error;
        EXPECT_EQ(std::filesystem::path(movie).parent_path().string(), rf.folder);
        EXPECT_EQ(std::filesystem::path(movie).extension().string(), ".mov");
        const std::string original = c.path == cases[3].path ? raw : c.path;
        EXPECT_EQ(streamFacts(movie, "v:0"), streamFacts(original, "v:0"));
        EXPECT_EQ(streamFacts(movie, "a", kSoundEntries), c.sound);
        const std::vector<std::string> digests = pictureDigests(movie);
        EXPECT_GE(digests.size(), 10u);
        EXPECT_EQ(digests, pictureDigests(original));
        EXPECT_FALSE(mxfRewrapStatus(c.path, nullptr, nullptr));
        // Asked again: the same movie, not made again.
        const std::uint64_t before = dravkit::logCount();
        EXPECT_EQ(playableVideoPath(c.path, &error), movie);
        EXPECT_EQ(dravkit::logCount(), before);
    }
    EXPECT_EQ(rf.files(), 4u);
    EXPECT_EQ(playableVideoPath("/a/clip.mov", nullptr), "/a/clip.mov");

    // The two mono streams side by side, sample for sample.
    const std::string movie = playableVideoPath(cases[0].path, nullptr);
    const std::string merged = run("ffmpeg -hide_banner -loglevel error -i '" + cases[0].path +
                                   "' -filter_complex '[0:a:0][0:a:1]amerge=inputs=2' -f s24le -c:a pcm_s24le - | md5sum");
    EXPECT_EQ(merged.find("d41d8cd98f00b204e9800998ecf8427e"), std::string::npos);  // not empty
    EXPECT_EQ(run("ffmpeg -hide_banner -loglevel error -i '" + movie + "' -map 0:a -f s24le -c:a pcm_s24le - | md5sum"), merged);
}

TEST(MxfRewrap, SoundOfEightBitsIsLeftOutAndSixteenKept) {
    RewrapFolder rf;
    for (int bits : {8, 16}) {
        const std::string path = proResWithSound(rf.dir, bits);
        const std::uint64_t before = dravkit::logCount();
        std::string error;
        const std::string movie = playableVideoPath(path, &error);
        ASSERT_NE(movie, "") << error;
        const std::vector<std::string> lines = log_test::linesSince(before, "mxf");
        const std::string leftOut = path + ": its sound (8 bits) is not rewrapped: only 16, 24 and 32-bit PCM are";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), leftOut), bits == 8 ? 1 : 0);
        EXPECT_EQ(streamFacts(movie, "a", kSoundEntries), bits == 8 ? "" : "pcm_s16le,48000,1\n");
    }
}

TEST(MxfRewrap, DnxhdIsRefusedOnceAndAnsweredFromItsVerdict) {
    RewrapFolder rf;
    const std::string path = rf.dir.file("dnx.mxf");
    ffmpeg("-f lavfi -i testsrc2=size=1280x720:rate=25:duration=0.08 -c:v dnxhd -b:v 90M -pix_fmt yuv422p " + path);
    const std::string want = "an MXF of DNxHD / DNxHR (VC-3) is not read on Linux yet (ProRes, H.264 and HEVC MXF are)";
    std::string error;
    EXPECT_EQ(playableVideoPath(path, &error), "");
    EXPECT_EQ(error, want);
    std::filesystem::remove(path);  // the verdict needs no reading
    error.clear();
    EXPECT_EQ(playableVideoPath(path, &error), "");
    EXPECT_EQ(error, want);
    EXPECT_EQ(rf.files(), 0u);
}

TEST(MxfRewrap, TwoThreadsMakeOneRewrap) {
    RewrapFolder rf;
    const std::string path = rf.dir.file("p.mxf");
    ffmpeg("-f lavfi -i testsrc2=size=128x72:rate=25:duration=1 -c:v prores_aw " + path);
    const std::uint64_t before = dravkit::logCount();
    std::string a, b;
    std::thread t1([&] { a = playableVideoPath(path, nullptr); });
    std::thread t2([&] { b = playableVideoPath(path, nullptr); });
    t1.join();
    t2.join();
    EXPECT_NE(a, "");
    EXPECT_EQ(a, b);
    int preparing = 0;
    for (const std::string& line : log_test::linesSince(before, "mxf")) preparing += line.find(": preparing: ") != std::string::npos;
    EXPECT_EQ(preparing, 1);
    EXPECT_EQ(rf.files(), 1u);
}

TEST(MxfRewrap, ASourceCutShortLeavesNothingUnderTheName) {
    RewrapFolder rf;
    const std::string path = proResWithSound(rf.dir, 24, 6);
    dravkit::ui::MxfRecord record;
    ASSERT_TRUE(dravkit::ui::readMxf(path, record, dravkit::ui::MxfFullRead));
    ASSERT_EQ(record.pictureFrames.size(), 6u);
    std::filesystem::resize_file(path, std::uint64_t(record.pictureFrames[4].first + 10));
    std::filesystem::create_directories(rf.folder);
    const std::string movie = rf.folder + "/cut.mov";
    std::string message;
    EXPECT_FALSE(rewrapMxfToMov(path, record, movie, message));
    EXPECT_EQ(message, "cannot read frame 4");
    EXPECT_EQ(rf.files(), 0u);  // neither the movie nor a partial file

}

TEST(MxfRewrap, AFailedRewrapSaysWhyAndKeepsNothing) {
    RewrapFolder rf;
    // H.264 slices without a parameter set anywhere.
    Bytes body;
    for (int i = 0; i < 3; ++i) body += klv(essenceKey(0x15, 1, 1), std::string("\0\0\0\x01\x65\x88\x84", 7) + char(i + 1));
    const std::string path = rf.dir.write("nosets.mxf", partition(2, 0) + pictureDescriptor(kH264Label, 3) + body);
    std::string error;
    EXPECT_EQ(playableVideoPath(path, &error), "");
    EXPECT_EQ(error, "its rewrap failed: no SPS and PPS in its first frames");
    EXPECT_FALSE(mxfRewrapStatus(path, nullptr, nullptr));
    EXPECT_EQ(rf.files(), 0u);
}

TEST(MxfRewrap, StatusKeyAndExistingMovies) {
    RewrapFolder rf;
    setMxfRewrapStatus("/x.mxf", "reading", 7);
    double progress = 0;
    std::string phase;
    ASSERT_TRUE(mxfRewrapStatus("/x.mxf", &progress, &phase));
    EXPECT_EQ(phase, "reading");
    EXPECT_EQ(progress, 1.0);
    setMxfRewrapStatus("/x.mxf", "", 0);
    EXPECT_FALSE(mxfRewrapStatus("/x.mxf", &progress, &phase));

    // A movie already under the name is used as it is.
    const std::string path = proResWithSound(rf.dir, 24);
    const std::string key = mxfRewrapKey(path);
    EXPECT_EQ(key.size(), 16u);
    std::filesystem::create_directories(rf.folder);
    const std::string movie = rf.folder + "/sound24-" + key + ".mov";
    rf.dir.write("MXF rewrapped/sound24-" + key + ".mov", "kept");
    EXPECT_EQ(playableVideoPath(path, nullptr), movie);
    EXPECT_EQ(readFile(movie), "kept");
    // A changed source gets a new key.
    rf.dir.write("sound24.mxf", "changed, and longer than before....................");
    EXPECT_NE(mxfRewrapKey(path), key);
    // Without a folder set, the user's cache folder's.
    setMxfRewrapFolder("");
    EXPECT_EQ(mxfRewrapFolder(), dravkit::cachesFolder() + "/MXF rewrapped");
}
