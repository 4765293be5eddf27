#include <gtest/gtest.h>

#include <opus/opus.h>

extern "C" {
#include <libavutil/error.h>
}

#include "cq/media/codecs.h"
#include "cq/media/environment.h"
#include "tests/dravkit/scratch.h"

using namespace cq::media;

TEST(DecodingDevice, TextBeforeAfterAndWhenForced) {
    detail::resetDecodingDeviceForTests();
    EXPECT_EQ(decodingDeviceText(), "decoding device not chosen yet");
    EXPECT_FALSE(hardwareDecodingReady());
    EXPECT_EQ(decodingDeviceText(), "decoding device not chosen yet");  // asking never chooses

    ensureDecodingDeviceChosen();
    EXPECT_EQ(decodingDeviceText(), "software decoding: hardware video decoding (VAAPI) is not used on Linux yet");
    std::string why;
    EXPECT_EQ(decodingDeviceManager(why), nullptr);
    EXPECT_EQ(why, kNoHardwareDecodingReason);
    EXPECT_EQ(decodingDevice(), nullptr);
    EXPECT_FALSE(hardwareDecodingReady());

    // Forcing after a software choice still takes effect: no manager exists.
    forceSoftwareDecoding("the interface draws with software rendering (no GPU to decode on)");
    EXPECT_EQ(decodingDeviceText(), "decoding device not chosen yet");
    ensureDecodingDeviceChosen();
    EXPECT_EQ(decodingDeviceText(),
              "software decoding: the interface draws with software rendering (no GPU to decode on)");
    ensureDecodingDeviceChosen();  // chosen once
    EXPECT_EQ(decodingDeviceText(),
              "software decoding: the interface draws with software rendering (no GPU to decode on)");

    int device = 0;
    setInterfaceDevice(&device);
    EXPECT_EQ(interfaceDevice(), &device);
    detail::resetDecodingDeviceForTests();
}

TEST(MediaEnvironment, StartErrorTextsAndPaths) {
    std::string why = "stale";
    EXPECT_TRUE(ensureMediaFoundation(why));
    EXPECT_EQ(why, "");
    bool ok = false;
    initComMultithreaded(ok);
    EXPECT_TRUE(ok);

    EXPECT_EQ(hresultText(AVERROR(ENOENT)), "No such file or directory (FFmpeg error -2)");
    EXPECT_EQ(hresultText(AVERROR_INVALIDDATA),
              "Invalid data found when processing input (FFmpeg error " + std::to_string(AVERROR_INVALIDDATA) + ")");
    EXPECT_EQ(hresultText(-123456789), "FFmpeg error -123456789");
    EXPECT_EQ(narrow(u"Gr\u00fc\u00dfe"), "Gr\u00fc\u00dfe");
    EXPECT_EQ(narrow(u""), "");

    const std::pair<const char*, const char*> extensions[] = {
        {"/a/b/clip.MOV", "mov"},    {"/a/b.c/clip", ""},    {"clip.", ""},   {"C:\\x.y\\name", ""},
        {"C:\\x\\name.Mp4", "mp4"},  {"archive.tar.GZ", "gz"}, {"noext", ""}, {".hidden", "hidden"},
    };
    for (const auto& [path, ext] : extensions) EXPECT_EQ(extensionOf(path), ext) << path;

    ScratchDir dir;
    const std::string file = dir.write("f.bin", "x");
    EXPECT_TRUE(isRegularFile(file));
    EXPECT_FALSE(isRegularFile(dir.path()));
    EXPECT_FALSE(isRegularFile(dir.file("missing")));
}

TEST(Codecs, NamesAndContainers) {
    EXPECT_EQ(audioCodecName("aac"), "AAC");
    EXPECT_EQ(audioCodecName("0x6D730011"), "IMA/DVI ADPCM");
    EXPECT_EQ(audioCodecName(".mp3"), "MPEG-1 Layer 3");
    EXPECT_EQ(audioCodecName("AAC"), "");  // exact match only
    EXPECT_EQ(audioCodecName("zzzz"), "");
    EXPECT_EQ(videoCodecName("hev1"), "HEVC");
    EXPECT_EQ(videoCodecName("ap4x"), "ProRes 4444 XQ");
    EXPECT_EQ(videoCodecName("AVdh"), "DNxHR");
    EXPECT_EQ(videoCodecName("zzzz"), "zzzz");

    const std::pair<const char*, const char*> containers[] = {
        {"a.wave", "WAVE"}, {"b.M4R", "m4af"}, {"c.qt", "mov"},   {"d.MKA", "webm"}, {"e.oga", "Ogg"},
        {"f.caf", "caff"},  {"g.adts", "adts"}, {"h.ac3", "ac-3"}, {"i.mkv", "mkv"},  {"/x.y/noext", "?"},
    };
    for (const auto& [path, name] : containers) EXPECT_EQ(containerName(path), name) << path;
}

TEST(Codecs, RefusalsAndSummaryNameWhatDecodes) {
    // FFmpeg decodes DNxHD and JPEG 2000, so they are not refused.
    EXPECT_EQ(notDecodedReason("AVdn"), "");
    EXPECT_EQ(notDecodedReason("AVdh"), "");
    EXPECT_EQ(notDecodedReason("mjp2"), "");
    EXPECT_EQ(notDecodedReason("aprn"), "ProRes RAW is not decoded on Linux (Apple's decoder is macOS only)");
    EXPECT_EQ(notDecodedReason("aprh"), notDecodedReason("aprn"));
    EXPECT_EQ(notDecodedReason("APRN"), "");
    EXPECT_EQ(notDecodedReason("avc1"), "");

    const OpusDecoderCheck check = checkOpusDecoder();
    ASSERT_TRUE(check.available);
    EXPECT_EQ(check.why, "");
    EXPECT_EQ(codecSupportText(),
              std::string("ProRes 422 / 4444: ours (SMPTE RDD 36), decoded and written on the CPU; H.264, HEVC, AAC, "
                          "MP3: FFmpeg; Opus: ours (") +
                  opus_get_version_string() + ") in MP4 and Ogg, in WebM FFmpeg; DNxHD / DNxHR: FFmpeg");
    EXPECT_EQ(opusRefusalText("webm", "Invalid data found when processing input (FFmpeg error -1094995529)"),
              "Opus in .webm: FFmpeg has the Opus decoder but cannot read this file (Invalid data found when "
              "processing input (FFmpeg error -1094995529))");
}
