// Movies and stills exported end to end on llvmpipe: clips made with ffmpeg
// are decoded a frame ahead, composited, read back into the writer's
// buffers and checked through ffprobe and ffmpeg.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "cq/gpu/gpu.h"
#include "cq/image/still_reader.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/vg_context.h"
#include "quor/app/clock.h"
#include "tests/quor/export/vg_suite.h"
#include "tests/quor/export/export_support.h"

namespace quor {
namespace {

using testing::commandOutput;
using testing::LogLines;
using testing::ScratchFolder;

class ExportFrames : public testing::VgSuite {
protected:
    // A 160x90 clip of ffmpeg's test pattern, `seconds` long at 25 fps.
    std::string clip(const std::string& name, double seconds) {
        const std::string path = dir_ / name;
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x90:rate=25 -t " +
                                    std::to_string(seconds) + " -pix_fmt yuv420p -c:v libx264 '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }

    static Layer clipLayer(const std::string& path, double mediaTime, double clipSeconds) {
        Layer l;
        l.label = "V1 clip";
        l.mediaName = "clip";
        l.mediaPath = path;
        l.key = path + "#0";
        l.width = l.nominalWidth = 160;
        l.height = l.nominalHeight = 90;
        l.frameDuration = 0.04;
        l.mediaStart = 0;
        l.mediaDuration = clipSeconds;
        l.mediaTime = mediaTime;
        return l;
    }

    // An opaque colour layer filling the frame.
    static Layer colourLayer(float r, float g, float b) {
        Layer l;
        l.label = "colour";
        l.solid = true;
        l.solidColour[0] = r;
        l.solidColour[1] = g;
        l.solidColour[2] = b;
        l.solidColour[3] = 1.0f;
        return l;
    }

    static Exporter::Settings movie(const std::string& path, std::int64_t frames, int codec = 4) {
        Exporter::Settings s;
        s.path = path;
        s.codec = codec;
        s.sound = 0;
        s.width = 160;
        s.height = 90;
        s.frameCount = frames;
        return s;
    }

    // Steps the job as the window would, until it ends.
    static int run(Exporter& job, double budgetMs = 30, double seconds = 120) {
        const double until = nowMs() + seconds * 1000;
        while (job.state() == 0 && nowMs() < until) {
            job.step(budgetMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return job.state();
    }

    static std::vector<std::vector<Layer>> clipFrames(const std::string& path, std::int64_t frames,
                                                      double clipSeconds) {
        std::vector<std::vector<Layer>> out;
        for (std::int64_t i = 0; i < frames; ++i) out.push_back({clipLayer(path, double(i) * 0.04, clipSeconds)});
        return out;
    }

    static std::string probe(const std::string& path, const std::string& entries) {
        std::string out = commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" +
                                        entries + " -of csv=p=0 '" + path + "'");
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

    // The mean luma PSNR (RGB pictures: the mean of all) against a reference (a 4:2:2
    // file's chroma rows are interpolated from 4:2:0, not copied).
    static double psnr(const std::string& path, const std::string& reference) {
        const std::string out = commandOutput("ffmpeg -v info -i '" + path + "' -i '" + reference +
                                              "' -lavfi '[0:v][1:v]psnr' -f null - 2>&1");
        std::smatch m;
        if (!std::regex_search(out, m, std::regex("(?:PSNR y|average):([0-9.]+|inf)"))) return 0;
        return m[1] == "inf" ? 100 : std::stod(m[1]);
    }

    ScratchFolder dir_;
};

TEST_F(ExportFrames, AClipExportsToEachCodecAndMatchesItsSource) {
    const std::string source = clip("source.mp4", 1.0);
    const struct {
        int codec;
        const char* name;
        const char* codecName;
        double floor;
    } cases[] = {{4, "h264.mp4", "h264", 30}, {3, "hevc.mp4", "hevc", 30}, {0, "prores.mov", "prores", 35}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir_ / c.name;
        Exporter job(vg_, movie(out, 25, c.codec), clipFrames(source, 25, 1.0), nullptr);
        ASSERT_EQ(run(job), 1) << job.message();
        EXPECT_EQ(probe(out, "codec_name,nb_read_frames"), std::string(c.codecName) + ",25");
        EXPECT_EQ(commandOutput("ffmpeg -v error -xerror -i '" + out + "' -f null - 2>&1"), "");
        EXPECT_GT(psnr(out, source), c.floor);
    }
}

TEST_F(ExportFrames, TwoExportsLogEqualPixelHashes) {
    const std::string source = clip("source.mp4", 0.4);
    std::vector<std::string> runs[2];
    for (auto& hashes : runs) {
        LogLines log;
        Exporter::Settings s = movie(dir_ / "hashed.mp4", 10);
        s.pixelHashes = true;
        Exporter job(vg_, s, clipFrames(source, 10, 0.4), nullptr);
        ASSERT_EQ(run(job), 1) << job.message();
        std::lock_guard<std::mutex> hold(log.mutex);
        for (const auto& l : log.lines)
            if (l.find("its pixels' hash") != std::string::npos) hashes.push_back(l);
    }
    EXPECT_EQ(runs[0].size(), 10u);
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(ExportFrames, MediaThatEndsEarlyRepeatsItsLastPicture) {
    // The clip asks for 2 s of a 0.4-s file: every frame after its end shows the last picture.
    const std::string source = clip("short.mp4", 0.4);
    const std::string out = dir_ / "long.mp4";
    Exporter job(vg_, movie(out, 20), clipFrames(source, 20, 2.0), nullptr);
    ASSERT_EQ(run(job), 1) << job.message();
    EXPECT_EQ(probe(out, "nb_read_frames"), "20");
    const std::string last = dir_ / "last.png", tail = dir_ / "tail.png";
    std::system(("ffmpeg -v error -y -i '" + out + "' -vf select='eq(n\\,9)' -frames:v 1 '" + last + "'").c_str());
    std::system(("ffmpeg -v error -y -i '" + out + "' -vf select='eq(n\\,19)' -frames:v 1 '" + tail + "'").c_str());
    EXPECT_GT(psnr(tail, last), 40);
}

TEST_F(ExportFrames, WithOneFrameInFlightDecodingWaitsForTheComposite) {
    const std::string source = clip("source.mp4", 0.4);
    Exporter::Settings s = movie(dir_ / "one.mp4", 10);
    s.framesInFlight = 1;
    Exporter job(vg_, s, clipFrames(source, 10, 0.4), nullptr);
    const double until = nowMs() + 60000;
    while (job.state() == 0 && nowMs() < until) {
        // Frame i is decoded only once i frames are composited, and one more sits in the queue.
        EXPECT_LE(job.decoded.load(), job.composited.load() + 1);
        job.step(30);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(job.state(), 1) << job.message();
}

TEST_F(ExportFrames, TheStepKeepsToItsBudgetAndItsWatchdog) {
    const std::string source = clip("source.mp4", 0.4);
    Exporter job(vg_, movie(dir_ / "watched.mp4", 10), clipFrames(source, 10, 0.4), nullptr);
    double fake = 0;
    job.clockMs = [&fake] { return fake; };
    // A budget of 0 composites nothing, however long the frame waits.
    for (int i = 0; i < 50 && job.decoded.load() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(job.decoded.load(), 1);
    job.step(0);
    job.step(-5);
    EXPECT_EQ(job.composited.load(), 0);
    // Frames written, then 120 s with nothing: not yet; 121 s: the watchdog ends the job.
    // One frame a step, so the job cannot run through to its last frame
    // however fast the machine; then the writer catches up before the clock moves.
    while (job.written.load() < 3 && job.state() == 0) {
        job.step(0.001);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 500 && job.written.load() < job.composited.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    job.step(0);
    const std::int64_t at = job.written.load();
    fake += 120000;
    job.step(0);
    EXPECT_EQ(job.state(), 0);
    fake += 1000;
    job.step(0);
    EXPECT_EQ(job.state(), 2);
    EXPECT_NE(job.message().find("nothing written for 120 s, at frame " + std::to_string(at) +
                                 " of 10 (movie " + std::to_string(at) + "/10 frames written"),
              std::string::npos)
        << job.message();
    EXPECT_NE(job.message().find("): the encoder or a decoder stopped"), std::string::npos);
}

TEST_F(ExportFrames, TheWatchdogNeverFiresAfterTheLastFrame) {
    const std::string source = clip("source.mp4", 0.2);
    Exporter job(vg_, movie(dir_ / "done.mp4", 5), clipFrames(source, 5, 0.2), nullptr);
    double fake = 0;
    job.clockMs = [&fake] { return fake; };
    ASSERT_EQ(run(job), 1) << job.message();
    fake += 500000;
    job.step(30);
    EXPECT_EQ(job.state(), 1);
}

TEST_F(ExportFrames, BadInputFailsWithItsReasonAndLeavesNoFile) {
    const std::string source = clip("source.mp4", 0.4);
    const std::string broken = dir_ / "broken.mp4";
    std::ofstream(broken) << "not a movie at all";
    {
        const std::string out = dir_ / "from-broken.mp4";
        Exporter job(vg_, movie(out, 10), clipFrames(broken, 10, 0.4), nullptr);
        EXPECT_EQ(run(job), 2);
        EXPECT_EQ(job.message().rfind(broken + ": ", 0), 0u) << job.message();
        EXPECT_GT(job.message().size(), broken.size() + 2);
    }
    {
        const std::string out = dir_ / "cancelled.mp4";
        Exporter job(vg_, movie(out, 10), clipFrames(source, 10, 0.4), nullptr);
        while (job.composited.load() < 2 && job.state() == 0) job.step(30);
        job.cancel();
        EXPECT_EQ(testing::finish(job), 3);
    }
    std::vector<std::string> left = dir_.names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"broken.mp4", "source.mp4"}));
}

TEST_F(ExportFrames, AnOfflineClipExportsAsItsPlaceholder) {
    // The compositor's placeholder for missing media: a dark red colour layer naming the file.
    Layer offline = clipLayer(dir_ / "gone.mp4", 0, 0.4);
    offline.solid = offline.placeholder = true;
    offline.solidColour[0] = 92.0f / 255;
    offline.solidColour[1] = 22.0f / 255;
    offline.solidColour[2] = 27.0f / 255;
    const std::string out = dir_ / "offline.mp4";
    Exporter job(vg_, movie(out, 3), std::vector<std::vector<Layer>>(3, {offline}), nullptr);
    ASSERT_EQ(run(job), 1) << job.message();
    const std::string rgb = commandOutput("ffmpeg -v error -i '" + out +
                                          "' -frames:v 1 -vf format=rgb24,crop=1:1:80:45 -f rawvideo -");
    ASSERT_EQ(rgb.size(), 3u);
    EXPECT_NEAR(std::uint8_t(rgb[0]), 92, 8);
    EXPECT_NEAR(std::uint8_t(rgb[1]), 22, 8);
    EXPECT_NEAR(std::uint8_t(rgb[2]), 27, 8);
}

TEST_F(ExportFrames, AFullDiskFailsWithTheWritersReasonAndLeavesNoFile) {
    // A file size limit stands in for a full disk; it binds the whole process,
    // so each export runs in a child of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        int codec;
        const char* name;
        const char* reason;
    } cases[] = {{0, "full.mov", "full\\.mov \\(disco pieno\\?\\)"}, {4, "full.mp4", "\\(File too large "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto exportUnderLimit = [&] {
            const std::string source = clip("source.mp4", 2.0);
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
            int state = 0;
            std::string message;
            {
                Exporter job(vg_, movie(dir_ / c.name, 50, c.codec), clipFrames(source, 50, 2.0), nullptr);
                state = run(job);
                message = job.message();
            }
            const std::vector<std::string> left = dir_.names();
            std::fprintf(stderr, "state %d, %zu file(s) left: %s\n", state, left.size(), message.c_str());
            std::error_code ignored;
            std::filesystem::remove_all(dir_.path, ignored);
            std::_Exit(state == 2 && left == std::vector<std::string>{"source.mp4"} ? 0 : 1);
        };
        EXPECT_EXIT(exportUnderLimit(), ::testing::ExitedWithCode(0),
                    std::string("state 2, 1 file\\(s\\) left: .*") + c.reason);
    }
}

TEST_F(ExportFrames, AFolderThatTakesNoFilesFailsAtOnceWithTheWritersReason) {
    // The tests run as root, who may write in any ordinary folder but never create files in /proc.
    const std::string folder = "/proc/cq-export-" + std::to_string(getpid());
    const Layer colour = colourLayer(0, 0, 0);
    const struct {
        int codec, stillFormat;
        const char* name;
        const char* prefix;
    } cases[] = {{0, 0, "out.mov", ""}, {4, 0, "out.mp4", ""}, {4, 1, "out.png", "the picture not written: "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exporter::Settings s = movie(folder + "/" + c.name, 2, c.codec);
        s.stillFormat = c.stillFormat;
        Exporter job(vg_, s, std::vector<std::vector<Layer>>(2, {colour}), nullptr);
        EXPECT_EQ(run(job), 2);
        EXPECT_EQ(job.message().rfind(c.prefix, 0), 0u) << job.message();
        EXPECT_GT(job.message().size(), std::strlen(c.prefix)) << job.message();
    }
}

TEST_F(ExportFrames, TheMemoryLineBreaksTheGpusShareDownByTarget) {
    const Layer colour = colourLayer(0, 0, 0);
    Exporter::Settings s = movie(dir_ / "large.mp4", 2);
    s.width = 1920;
    s.height = 1080;
    // A linear composite: a working target and the frame's conversion out of it.
    s.convert = true;
    LogLines log;
    Exporter job(vg_, s, std::vector<std::vector<Layer>>(2, {colour}), nullptr);
    ASSERT_EQ(run(job), 1) << job.message();
    std::string line;
    {
        std::lock_guard<std::mutex> hold(log.mutex);
        for (const auto& l : log.lines)
            if (l.rfind("movie: memory: frame 2 composited: ", 0) == 0) line = l;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m,
                                  std::regex("its composites ([0-9]+) MB \\(working ([0-9]+), a track's ([0-9]+), "
                                             "the master's ([0-9]+), nests' ([0-9]+)\\), the conversions ([0-9]+) "
                                             "MB \\(the frame's ([0-9]+), a track's grade ([0-9]+), the pictures' "
                                             "([0-9]+)\\)")))
        << line;
    const auto mb = [&](int k) { return std::stoi(m[k]); };
    // The 1080p working composite, the rest unused by a single colour layer.
    EXPECT_GE(mb(2), 7);
    EXPECT_NEAR(mb(1), mb(2) + mb(3) + mb(4) + mb(5), 2);
    EXPECT_NEAR(mb(6), mb(7) + mb(8) + mb(9), 2);
}

TEST_F(ExportFrames, AReverseClipReopensItsReaderForEachEarlierFrame) {
    const std::string source = clip("source.mp4", 0.4);
    std::vector<std::vector<Layer>> frames;
    for (int i = 0; i < 8; ++i) {
        Layer l = clipLayer(source, 0.28 - 0.04 * i, 0.4);
        l.reversed = true;
        frames.push_back({l});
    }
    const std::string out = dir_ / "reverse.mp4";
    Exporter job(vg_, movie(out, 8), frames, nullptr);
    ASSERT_EQ(run(job), 1) << job.message();
    EXPECT_EQ(job.readersReopened.load(), 7);
    EXPECT_NE(job.progressText().find("; 7 reader(s) opened again for a reverse clip's frames"), std::string::npos);
}

TEST_F(ExportFrames, ARetimedClipLogsItsFirst96Frames) {
    const std::string source = clip("source.mp4", 2.0);
    std::vector<std::vector<Layer>> frames;
    for (int i = 0; i < 97; ++i) {
        Layer l = clipLayer(source, 0.02 * i, 2.0);
        l.speed = 0.5;
        l.speedText = "50%";
        frames.push_back({l});
    }
    LogLines log;
    Exporter job(vg_, movie(dir_ / "slow.mp4", 97), frames, nullptr);
    ASSERT_EQ(run(job), 1) << job.message();
    EXPECT_EQ(log.count("): V1 clip (clip), 50%, media "), 96);
    EXPECT_EQ(log.count("movie: frame 95 (sequence frame 95): V1 clip (clip), 50%, media 1.900 s"), 1);
    // Each file frame shown twice, none skipped or shown backwards.
    EXPECT_EQ(log.count("movie: retimed clips' frames: " + source + "#0 (clip): 97 frames, 49 of the file's (0-48), "
                        "the longest run of one 2, 0 back, steps 0 x48, 1 x48: "),
              1);
}

TEST_F(ExportFrames, AnUnreadableStillIsTriedOnceAndTheExportGoesOn) {
    const std::string bad = dir_ / "bad.png";
    std::ofstream(bad) << "no picture";
    Layer still;
    still.label = "still";
    still.still = true;
    still.mediaPath = bad;
    LogLines log;
    Exporter job(vg_, movie(dir_ / "with-still.mp4", 6), std::vector<std::vector<Layer>>(6, {still}), nullptr);
    ASSERT_EQ(run(job), 1) << job.message();
    EXPECT_EQ(log.count("movie: " + bad + ": "), 1);
}

TEST_F(ExportFrames, TransparentProResKeepsAlphaZeroWhereNothingCovers) {
    const Layer colour = colourLayer(0, 0, 0);
    Exporter::Settings s = movie(dir_ / "alpha.mov", 2, 5);
    s.transparent = true;
    // The first frame holds nothing, the second an opaque colour layer.
    Exporter job(vg_, s, {{}, {colour}}, nullptr);
    ASSERT_EQ(run(job), 1) << job.message();
    const std::string alpha = commandOutput("ffmpeg -v error -i '" + (dir_ / "alpha.mov") +
                                            "' -vf crop=1:1:80:45,alphaextract -f rawvideo -pix_fmt gray -");
    ASSERT_EQ(alpha.size(), 2u);
    EXPECT_LE(std::uint8_t(alpha[0]), 1);
    EXPECT_GE(std::uint8_t(alpha[1]), 254);
}

TEST_F(ExportFrames, SubtitlesAreBurntInAlsoThroughTheColourPassForPq) {
    const struct {
        int space, codec;
        const char* name;
    } cases[] = {{0, 4, "sdr.mp4"}, {6, 3, "pq.mp4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exporter::Settings s = movie(dir_ / c.name, 2, c.codec);
        s.outputSpace = c.space;
        // White over the left half of the frame.
        s.subtitles = [](NVGcontext* vg, const dravkit::ui::Rect& r, std::int64_t) {
            nvgBeginPath(vg);
            nvgRect(vg, r.x, r.y, r.w / 2, r.h);
            nvgFillColor(vg, nvgRGBA(255, 255, 255, 255));
            nvgFill(vg);
        };
        Exporter job(vg_, s, {{}, {}}, nullptr);
        ASSERT_EQ(run(job), 1) << job.message();
        const std::string luma = commandOutput("ffmpeg -v error -i '" + (dir_ / c.name) +
                                               "' -frames:v 1 -vf 'format=gray,crop=1:1:40:45' -f rawvideo - ; "
                                               "ffmpeg -v error -i '" + (dir_ / c.name) +
                                               "' -frames:v 1 -vf 'format=gray,crop=1:1:120:45' -f rawvideo -");
        ASSERT_EQ(luma.size(), 2u);
        EXPECT_GT(std::uint8_t(luma[0]), 100);
        EXPECT_LT(std::uint8_t(luma[1]), 30);
    }
}

TEST_F(ExportFrames, AColourLayerStillIsWrittenIn16Bits) {
    const Layer colour = colourLayer(1.0f, 0.5f, 0.0f);
    const struct {
        int format;
        const char* name;
    } cases[] = {{1, "still.png"}, {2, "still.tiff"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exporter::Settings s = movie(dir_ / c.name, 1);
        s.stillFormat = c.format;
        Exporter job(vg_, s, {{colour}}, nullptr);
        ASSERT_EQ(run(job), 1) << job.message();
        EXPECT_EQ(job.written.load(), 1);
        // The middle pixel as 16-bit RGB.
        const std::string raw = commandOutput("ffmpeg -v error -i '" + (dir_ / c.name) +
                                              "' -vf crop=1:1:80:45 -f rawvideo -pix_fmt rgb48le -");
        ASSERT_EQ(raw.size(), 6u);
        const auto sample = [&](int k) { return int(std::uint8_t(raw[2 * k])) | int(std::uint8_t(raw[2 * k + 1])) << 8; };
        EXPECT_NEAR(sample(0), 65535, 64);
        EXPECT_NEAR(sample(1), 32768, 300);
        EXPECT_NEAR(sample(2), 0, 64);
    }
}

TEST_F(ExportFrames, ATenBitHeifStillEqualsThe16BitCompositeWithinItsRounding) {
    const Layer colour = colourLayer(0.8f, 0.3f, 0.1f);
    // Each still read back as RGBA samples on a 16-bit scale (the reader gives 8 bits for a 10-bit SDR still).
    std::vector<int> samples[2];
    const struct {
        int format;
        const char* name;
    } cases[] = {{1, "still.png"}, {3, "still.heic"}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].name);
        Exporter::Settings s = movie(dir_ / cases[k].name, 1);
        s.stillFormat = cases[k].format;
        Exporter job(vg_, s, {{colour}}, nullptr);
        ASSERT_EQ(run(job), 1) << job.message();
        std::string error;
        dravkit::ui::Picture read;
        ASSERT_TRUE(dravkit::ui::readStillDeep(dir_ / cases[k].name, 4096, true, true, read, nullptr, error)) << error;
        ASSERT_EQ(read.width, 160);
        ASSERT_EQ(read.height, 90);
        const std::uint8_t* p = read.pixels.data();
        for (std::size_t i = 0; i < std::size_t(read.width) * read.height * 4; ++i)
            samples[k].push_back(read.sixteenBit ? int(p[2 * i]) | int(p[2 * i + 1]) << 8 : int(p[i]) * 257);
    }
    ASSERT_EQ(samples[0].size(), samples[1].size());
    int worst = 0;
    for (std::size_t i = 0; i < samples[0].size(); ++i) worst = std::max(worst, std::abs(samples[0][i] - samples[1][i]));
    // Ten bits' rounding, and the 8-bit read of it.
    EXPECT_LE(worst, 64 + 257) << worst;
}

TEST(ExportSizes, DecodeLongSideFollowsTheShownSize) {
    const struct {
        int mediaWidth, mediaHeight, boxWidth, boxHeight;
        double scale;
        int longSide;
    } cases[] = {
        {1920, 1080, 480, 270, 1, 480},   {1920, 1080, 192, 108, 1, 256},  {1920, 1080, 1920, 1080, 2, 1920},
        {1920, 1080, 960, 540, 1.5, 1440}, {0, 0, 640, 360, 1, 640},       {200, 100, 1920, 1080, 1, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.boxWidth) + "x" + std::to_string(c.boxHeight));
        Layer l;
        l.width = c.mediaWidth;
        l.height = c.mediaHeight;
        l.scale = c.scale;
        l.cover = false;
        EXPECT_EQ(Exporter::decodeLongSide(l, c.boxWidth, c.boxHeight), c.longSide);
    }
}

TEST(ExportSizes, ANestedPictureIsDecodedForItsNestsBox) {
    const struct {
        int nestWidth, nestHeight, fitMode, canvasWidth;
        double nestScale;
        int boxWidth, boxHeight, longSide;
    } cases[] = {
        {0, 0, -1, 0, 1, 1920, 1080, 1920},       // no nest: the frame
        {480, 270, 0, 0, 1, 480, 270, 480},       // fitted up to the frame, yet no larger than itself
        {1920, 1080, 0, 0, 0.1, 192, 108, 256},   // shown small
        {960, 540, 3, 3840, 1, 480, 270, 480},    // its native size on a canvas twice the frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nestWidth) + "x" + std::to_string(c.nestHeight));
        Layer l;
        l.width = 1920;
        l.height = 1080;
        l.cover = false;
        if (c.fitMode >= 0) {
            auto nest = std::make_shared<NestLook>();
            nest->width = c.nestWidth;
            nest->height = c.nestHeight;
            nest->fitMode = c.fitMode;
            nest->scale = c.nestScale;
            l.nest = nest;
        }
        Exporter::Settings s;
        s.canvasWidth = c.canvasWidth;
        int w = 0, h = 0;
        Exporter::decodeBox(l, s, w, h);
        EXPECT_EQ(w, c.boxWidth);
        EXPECT_EQ(h, c.boxHeight);
        EXPECT_EQ(Exporter::decodeLongSide(l, w, h), c.longSide);
    }
}

TEST(ExportSizes, PreviewFitsItsBox) {
    const struct {
        int width, height, previewWidth, previewHeight;
    } cases[] = {{3840, 2160, 480, 270}, {1080, 1920, 152, 270}, {160, 90, 160, 90}, {1, 1, 2, 2}};
    for (const auto& c : cases) {
        int w = 0, h = 0;
        Exporter::previewSize(c.width, c.height, 480, 270, w, h);
        EXPECT_EQ(w, c.previewWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.previewHeight) << c.width << "x" << c.height;
    }
}

TEST(ExportSizes, PixelHashCoversWholeWordsOfEachRow) {
    // 3 pixels of 8-bit BGRA: 12 bytes a row, of which the hash reads one word.
    std::vector<std::uint8_t> rows(2 * 16, 7);
    const std::uint64_t base = Exporter::pixelHash(rows.data(), 2, 16, 12);
    rows[8] = 9;  // the odd pixel's bytes and the padding are left out
    rows[15] = 1;
    EXPECT_EQ(Exporter::pixelHash(rows.data(), 2, 16, 12), base);
    rows[16 + 3] = 0;  // a byte of the second row's first word
    EXPECT_NE(Exporter::pixelHash(rows.data(), 2, 16, 12), base);
}

}  // namespace
}  // namespace quor
