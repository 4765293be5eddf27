// Export Still Frame: the file's format and name, the frame and size asked
// of the export job, its refusals, and stills written on llvmpipe that
// ffprobe (or, for HEIF, libheif) reads.

#include <gtest/gtest.h>

#include <filesystem>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/image/still_writer.h"
#include "quor/document/project_file.h"
#include "quor/viewer/export_still.h"
#include "tests/quor/export/export_window.h"
#include "tests/quor/export/running_export.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using testing::clipItem;
using testing::ExportWindow;
using testing::LogLines;
using testing::track;

TEST(ExportStill, TheFormatComesFromTheCallerOrTheExtension) {
    struct Case {
        const char* path;
        int asked;
        const char* written;
        int format;
    };
    const Case cases[] = {
        {"shot.TIF", 0, "shot.TIF", 2},         {"shot.png", 3, "shot.png.heic", 3},
        {"shot.jpg", 0, "shot.jpg.png", 1},     {"shot.png", 2, "shot.png.tiff", 2},
        {"shot.heif", 0, "shot.heif", 3},       {"shot", 0, "shot.png", 1},
        {"shot.tiff", 1, "shot.tiff.png", 1},   {"shot.PNG", 9, "shot.PNG", 1},
    };
    for (const Case& c : cases) {
        StillFormat format = c.asked;
        EXPECT_EQ(stillPathFor(c.path, format), c.written) << c.path << " " << c.asked;
        EXPECT_EQ(format, c.format) << c.path << " " << c.asked;
    }
}

TEST(ExportStill, AMaximumWidthScalesTheStillDownKeepingItsShape) {
    struct Case {
        int maxWidth, width, height;
        bool scaled;
    };
    const Case cases[] = {
        {1000, 1000, 562, true}, {1001, 1000, 562, true},   {1, 2, 2, true},
        {0, 1920, 1080, false},  {1920, 1920, 1080, false}, {4000, 1920, 1080, false},
    };
    for (const Case& c : cases) {
        const StillSize size = stillSizeFor(1920, 1080, c.maxWidth);
        EXPECT_EQ(size.width, c.width) << c.maxWidth;
        EXPECT_EQ(size.height, c.height) << c.maxWidth;
        EXPECT_EQ(size.scaled, c.scaled) << c.maxWidth;
    }
}

TEST(ExportStill, AbsolutePathsAreResolvedAgainstTheCurrentFolder) {
    const fs::path here = fs::current_path();
    EXPECT_EQ(absolutePathOf("a/../b.png"), (here / "b.png").string());
    EXPECT_EQ(absolutePathOf("./clips//clip.mov"), (here / "clips" / "clip.mov").string());
    EXPECT_EQ(absolutePathOf("/work/x/../y.mov"), "/work/y.mov");
    EXPECT_EQ(absolutePathOf(""), "");
}

TEST(ExportStill, RefusedWhileAnExportRunsAndForAnUntouchedDocument) {
    ExportWindow w({track("v1", {clipItem("x", 0, 100, "/m/x.mov")})});
    LogLines log;
    w.app->exporter = testing::runningExport();
    EXPECT_FALSE(w.app->exportStillFrame(w.dir / "a.png", 0, "test", -1));
    EXPECT_EQ(w.app->status.text, "a movie or a still is being exported already");
    EXPECT_EQ(w.app->status.kind, 1);
    w.app->exporter.reset();

    // A new document that nobody touched has no frame, whatever its settings say.
    w.app->document.filePath.clear();
    w.app->status.text.clear();
    EXPECT_FALSE(w.app->exportStillFrame(w.dir / "a.png", 0, "test", -1));
    EXPECT_EQ(log.count("Export Still Frame (test): no frame"), 1);
    EXPECT_EQ(w.app->status.text, "");
    EXPECT_FALSE(w.app->exporter);
    EXPECT_FALSE(fs::exists(w.dir / "a.png"));
}

// The whole road on llvmpipe: the job gets the frame, size, format and space
// asked, and writes a file that ffprobe reads.
TEST(ExportStill, WritesTheAskedFrameSizeAndFormat) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    NVGcontext* vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    {
        ExportWindow w({track("v1", {clipItem("x", 0, 100, "/m/offline.mov")})}, {}, vg);
        ds::Sequence& s = w.app->document.live;
        s.width = 192;
        s.height = 108;
        struct Case {
            const char* name;
            int format;
            std::int64_t frame;
            int maxWidth;
            bool sdr;
            const char* outputSpace;
            const char* written;
            std::int64_t startFrame;
            int width, height, space;
            const char* codec;
        };
        const Case cases[] = {
            {"shot.TIF", 0, 10000, 0, false, "rec709", "shot.TIF", 99, 192, 108, 0, "tiff"},
            {"shot.png", 3, 5, 100, false, "rec709", "shot.png.heic", 5, 100, 56, 0, "hevc"},
            {"pq.png", 1, -1, 0, true, "pq", "pq.png", 42, 192, 108, 0, "png"},
            {"p3.png", 1, -1, 0, true, "pq-p3d65", "p3.png", 42, 192, 108, 11, "png"},
        };
        w.app->playhead = 42;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            s.outputSpace = c.outputSpace;
            LogLines log;
            ASSERT_TRUE(w.app->exportStillFrame(w.dir / c.name, c.format, "test", c.frame, c.maxWidth, c.sdr))
                << w.app->status.text;
            const std::string file = w.dir / c.written;
            ASSERT_TRUE(w.app->exporter);
            const Exporter::Settings& job = w.app->exporter->settings();
            EXPECT_EQ(job.path, file);
            EXPECT_EQ(job.startFrame, c.startFrame);
            EXPECT_EQ(job.frameCount, 1);
            EXPECT_EQ(job.width, c.width);
            EXPECT_EQ(job.height, c.height);
            EXPECT_EQ(job.canvasWidth, c.maxWidth ? 192 : 0);
            if (c.space != 11) EXPECT_EQ(job.outputSpace, c.space);
            else EXPECT_NE(job.outputSpace, 0);  // pq-p3d65 stays as the timeline has it
            EXPECT_EQ(w.app->status.text, "exporting " + std::string(c.written));
            // A second still while this one runs is refused.
            EXPECT_FALSE(w.app->exportStillFrame(w.dir / "again.png", 0, "test", -1));
            ASSERT_TRUE(w.runOut());
            EXPECT_EQ(log.count("Export Still Frame (test): " + file + " at "), 1);
            EXPECT_FALSE(fs::exists(w.dir / "again.png"));
            if (c.format == 3 && !cq::image::heifTenBitStatus().empty()) continue;
            ASSERT_TRUE(fs::exists(file));
            if (c.format == 3) {
                // This ffprobe reads no HEIF images: libheif's reading says what was written.
                EXPECT_EQ(cq::image::describeStill(file).rfind("100x56, 10 bits a channel", 0), 0u)
                    << cq::image::describeStill(file);
                continue;
            }
            const std::string probe = testing::commandOutput(
                "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                file + "'");
            EXPECT_EQ(probe, std::string(c.codec) + "," + std::to_string(c.width) + "," + std::to_string(c.height) +
                                 "\n");
        }
    }
    cq::gpu::deleteVgContext(vg);
}

}  // namespace
}  // namespace quor
