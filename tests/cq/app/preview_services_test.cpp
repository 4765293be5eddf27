// Source previews made by the real decoders, still reader and JPEG writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cq/app/preview_services.h"
#include "tests/dravkit/scratch.h"
#include "tests/quor/library/own_data_folder.h"

namespace cq::app {
namespace {

bool ffmpeg(const std::string& arguments) {
    return std::system(("ffmpeg -nostdin -v error -y " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(PreviewServices, MovieFramesSpreadOverItsLength) {
    ScratchDir dir;
    const std::string movie = dir.file("two.mp4");
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=640x360:rate=25 -t 2 -c:v libx264 -g 12 -pix_fmt yuv420p " + movie));
    quor::preview::Index index;
    std::string error;
    ASSERT_TRUE(quor::preview::makePreview(previewServices(), movie, quor::preview::fileIdOf(movie), {}, index, error))
        << error;
    ASSERT_EQ(index.frames.size(), 12u);
    EXPECT_EQ(index.width, 640);
    EXPECT_TRUE(index.colour.present);
    EXPECT_EQ(index.colour.codec, "avc1");
    for (std::size_t i = 0; i < index.frames.size(); ++i) {
        const quor::preview::Frame& f = index.frames[i];
        // Twelve slots of a sixth of a second: each gives the frame shown
        // where its slot begins (asked at its middle, half a slot early).
        EXPECT_LE(f.t, i / 6.0 + 1e-6) << i;
        EXPECT_GT(f.t + 0.04, i / 6.0) << i;
        EXPECT_EQ(f.w, 320);
        EXPECT_EQ(f.h, 180);
        const std::string jpeg = readWhole(index.folder + "/" + f.file);
        EXPECT_EQ(jpeg.size(), f.bytes);
        EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    }
    EXPECT_LE(index.bytes, 153600u);

    const std::string still = dir.file("still.png");
    ASSERT_TRUE(ffmpeg("-f lavfi -i color=red:size=64x48 -frames:v 1 " + still));
    ASSERT_TRUE(quor::preview::makePreview(previewServices(), still, quor::preview::fileIdOf(still), {}, index, error))
        << error;
    ASSERT_EQ(index.frames.size(), 1u);
    EXPECT_EQ(index.frames[0].w, 64);  // never enlarged
    EXPECT_TRUE(std::filesystem::exists(index.folder + "/f00.jpg"));
    EXPECT_FALSE(index.colour.present);
}

TEST(PreviewServices, JpegSizes) {
    quor::preview::PreviewPicture p;
    p.width = 1000;
    p.height = 3;
    p.pixels.assign(std::size_t(p.width) * std::size_t(p.height) * 4, 128);
    int w = 0, h = 0;
    EXPECT_FALSE(previewJpeg(p, 180, 0.6, w, h).empty());
    EXPECT_EQ(w, 180);
    EXPECT_EQ(h, 1);  // at least one row
    p.width = 0;
    EXPECT_TRUE(previewJpeg(p, 180, 0.6, w, h).empty());
}

}  // namespace
}  // namespace cq::app
