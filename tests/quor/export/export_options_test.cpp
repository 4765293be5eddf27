// Codec names, scaled sizes and sound-only names and paths as the command
// line and tools give them.

#include <gtest/gtest.h>

#include "quor/export/export_scale.h"
#include "quor/export/sound_only.h"

namespace quor {
namespace {

TEST(ExportOptions, CodecNamesAreExactAndDefaultToH264) {
    const std::pair<const char*, int> cases[] = {
        {"prores", 0}, {"prores-4444", 1}, {"prores-lt", 2}, {"hevc", 3}, {"h264", 4}, {"proxy", 4},
        {"ProRes", 4}, {"HEVC", 4},        {"", 4},          {"wav", 4},  {"aac", 4},
    };
    for (const auto& [name, codec] : cases) EXPECT_EQ(parseExportCodec(name), codec) << name;
}

TEST(ExportOptions, ScaleTextIsAPercentOrAFraction) {
    const std::pair<const char*, double> accepted[] = {
        {"50", 0.5}, {"50%", 0.5}, {" 50 % ", 0.5}, {"0.5", 0.5}, {"100", 1},
        {"1", 1},    {"100%", 1},  {"10", 0.1},     {"0.1", 0.1}, {"0.0999999995", 0.1},
    };
    for (const auto& [text, fraction] : accepted) {
        double scale = -1;
        std::string reason;
        EXPECT_TRUE(parseExportScale(text, scale, reason)) << text << ": " << reason;
        EXPECT_DOUBLE_EQ(scale, fraction) << text;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"1.5", "a scale from 10 to 100 % (\"1.5\" is 1.5 %)"},
        {"5", "a scale from 10 to 100 % (\"5\" is 5 %)"},
        {"0", "a scale from 10 to 100 % (\"0\" is 0 %)"},
        {"120", "a scale from 10 to 100 % (\"120\" is 120 %)"},
        {"", "a percent (25, 50, 100, \"50%\") or a fraction (0.25, 0.5, 1), not \"\""},
        {"  ", "a percent (25, 50, 100, \"50%\") or a fraction (0.25, 0.5, 1), not \"  \""},
        {"%", "a percent (25, 50, 100, \"50%\") or a fraction (0.25, 0.5, 1), not \"%\""},
        {"half", "a percent (25, 50, 100, \"50%\") or a fraction (0.25, 0.5, 1), not \"half\""},
        {"50%%", "a percent (25, 50, 100, \"50%\") or a fraction (0.25, 0.5, 1), not \"50%%\""},
        {"1e400", "a percent (25, 50, 100, \"50%\") or a fraction (0.25, 0.5, 1), not \"1e400\""},
        {"nan", "a percent (25, 50, 100, \"50%\") or a fraction (0.25, 0.5, 1), not \"nan\""},
    };
    for (const auto& [text, why] : refused) {
        double scale = 0.75;
        std::string reason;
        EXPECT_FALSE(parseExportScale(text, scale, reason)) << text;
        EXPECT_EQ(reason, why);
        EXPECT_EQ(scale, 0.75) << text;
    }
}

TEST(ExportOptions, ScaledSizeIsEvenAndKeepsTheShape) {
    struct Case {
        int width, height;
        double scale;
        int outWidth, outHeight;
    };
    const Case cases[] = {
        {1920, 1080, 0.5, 960, 540}, {1920, 1080, 0.25, 480, 270}, {1919, 1079, 1, 1918, 1078},
        {1280, 720, 0.33, 422, 238}, {3, 3, 0.1, 2, 2},            {1, 1, 1, 2, 2},
        {0, 1080, 0.5, 2, 1080},     {1921, 1081, 2, 1920, 1080},
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        scaledExportSize(c.width, c.height, c.scale, w, h);
        EXPECT_EQ(w, c.outWidth) << c.width << "x" << c.height << " at " << c.scale;
        EXPECT_EQ(h, c.outHeight) << c.width << "x" << c.height << " at " << c.scale;
    }
}

TEST(ExportOptions, SoundOnlyKindFromKeyOrExtension) {
    struct Case {
        const char *key, *extension;
        int kind;
    };
    const Case cases[] = {
        {"", ".wav", 1}, {"", ".m4a", 3}, {"", ".M4A", 0},  {"", ".mov", 0},         {"wav", "", 1},
        {"wav-16", ".m4a", 2}, {"aac", ".wav", 3}, {"mp3", ".wav", 0}, {"WAV", ".wav", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(soundOnlyKind(c.key, c.extension), c.kind) << c.key << " " << c.extension;
    EXPECT_STREQ(soundOnlyCodecName(2), "wav-16");
    EXPECT_STREQ(soundOnlyCodecName(0), "wav");
    EXPECT_STREQ(soundOnlyExtension(3), ".m4a");
    // The AAC writer encodes at 192 kbit/s, and the description says so.
    EXPECT_STREQ(soundOnlyDescription(3), "AAC 192 kb/s (.m4a)");
}

TEST(ExportOptions, SoundOnlyPathTakesTheKindsExtension) {
    struct Case {
        const char* path;
        int kind;
        const char* out;
    };
    const Case cases[] = {
        {"/out/movie.MOV", 3, "/out/movie.m4a"},   {"/out/take.WAV", 1, "/out/take.WAV"},
        {"/out.b/take", 1, "/out.b/take.wav"},     {"/out/take.flac", 3, "/out/take.flac.m4a"},
        {"/out/mix.m4a", 2, "/out/mix.wav"},       {"/out/clip.mp4", 1, "/out/clip.wav"},
        {"take", 3, "take.m4a"},
    };
    for (const Case& c : cases) EXPECT_EQ(soundOnlyPath(c.path, c.kind), c.out) << c.path;
}

}  // namespace
}  // namespace quor
