// The media description records, decoded frames in page-mapped storage, the
// R3D refusals and the words about stills.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "dravkit/ui/decoded_frame.h"
#include "dravkit/ui/media_info.h"
#include "dravkit/ui/r3d.h"
#include "dravkit/ui/still_names.h"
#include "tests/dravkit/scratch.h"

namespace {

using namespace dravkit::ui;

TEST(MediaInfo, FreshAndWithATimecode) {
    quor::sound::MediaInfo info;
    EXPECT_EQ(info.timecode.rateDen, 1);
    EXPECT_FALSE(info.timecode.valid);
    EXPECT_EQ(info.durationValue + info.durationScale + info.width + info.height + info.frameDuration +
                  info.frameScale + info.timecodeValue + info.timecodeScale + info.timecodeBase + info.soundStreams +
                  info.firstStreamChannels + info.soundChannels + info.sampleRate,
              0);
    EXPECT_EQ(info.durationSeconds + info.fps, 0);
    EXPECT_TRUE(info.codec.empty() && info.timecodeText.empty() && info.log.empty() && info.captureGamma.empty());
    EXPECT_FALSE(info.hasTimecode || info.timecodeDrop || info.fullRange);
    EXPECT_TRUE(info.untagged());

    MediaTimecode tc;
    tc.valid = true;
    tc.start = 1800;
    tc.base = 30;
    tc.rateNum = 30000;
    tc.rateDen = 1001;
    tc.dropFrame = true;
    tc.source = "its timecode track";
    info.setTimecode(tc);
    EXPECT_TRUE(info.hasTimecode);
    EXPECT_EQ(info.timecodeText, "00:01:00;02");
    EXPECT_EQ(info.timecodeBase, 30);
    EXPECT_TRUE(info.timecodeDrop);
    EXPECT_EQ(info.timecodeValue, 1800 * 1001);
    EXPECT_EQ(info.timecodeScale, 30000);
    EXPECT_EQ(info.timecode.source, "its timecode track");

    // A drop flag at a base that counts plainly, then no timecode at all.
    tc.base = 25;
    tc.valid = false;
    info.setTimecode(tc);
    EXPECT_FALSE(info.hasTimecode);
    EXPECT_EQ(info.timecodeText, "");
    EXPECT_EQ(info.timecodeBase, 0);
    EXPECT_FALSE(info.timecodeDrop);
    EXPECT_EQ(info.timecodeValue, 0);
    EXPECT_EQ(info.timecodeScale, 0);
}

TEST(MediaInfo, RecordedGammaFallsBackOnTheLogCurve) {
    quor::sound::MediaInfo info;
    EXPECT_EQ(info.recordedGamma(), "");
    info.log = "S-Log3";
    EXPECT_EQ(info.recordedGamma(), "S-Log3");
    info.captureGamma = "s-log3-cine";
    EXPECT_EQ(info.recordedGamma(), "s-log3-cine");
}

TEST(StillInfo, Fresh) {
    quor::StillInfo s;
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.orientation, 1);
    EXPECT_EQ(s.bitsPerChannel, 8);
    EXPECT_TRUE(s.typeName.empty() && s.profileName.empty());
}

// Heap blocks carry the allocator's header before them; a mapping starts
// on a page of its own.
bool pageAligned(const void* p) { return uintptr_t(p) % uintptr_t(sysconf(_SC_PAGESIZE)) == 0; }

TEST(DecodedFrame, BigFramesLiveInPageMappings) {
    struct Case {
        int w, h;
        std::size_t bytes;
        bool mapped;
    } cases[] = {
        {1920, 1080, 1920u * 1080 * 4, true},
        {512, 512, 1048576, true},  // exactly 1 MiB
        {256, 256, 262144, false},
    };
    for (const Case& c : cases) {
        const std::size_t before = pages::mappedBlocks(), bytesBefore = pages::mappedBytes();
        {
            DecodedFrame f;
            f.width = c.w;
            f.height = c.h;
            f.pixels.resize(c.bytes);
            EXPECT_EQ(pages::mappedBlocks() - before, c.mapped ? 1u : 0u) << c.w;
            EXPECT_EQ(pages::mappedBytes() - bytesBefore, c.mapped ? c.bytes : 0u) << c.w;
            if (c.mapped) EXPECT_TRUE(pageAligned(f.pixels.data()));
            f.pixels[c.bytes - 1] = 7;
            // A move carries the storage along.
            DecodedFrame moved = std::move(f);
            EXPECT_EQ(moved.pixels.size(), c.bytes);
            EXPECT_EQ(moved.pixels.back(), 7);
        }
        EXPECT_EQ(pages::mappedBlocks(), before);
        EXPECT_EQ(pages::mappedBytes(), bytesBefore);
    }
}

TEST(DecodedFrame, OwnerGoesBeforeThePixels) {
    std::size_t pixelsAtRelease = 99;
    auto* frame = new DecodedFrame;
    frame->pixels.resize(2 << 20);
    const std::size_t mappedWithFrame = pages::mappedBlocks();
    frame->owner = std::shared_ptr<void>(nullptr, [&](void*) { pixelsAtRelease = pages::mappedBlocks(); });
    delete frame;
    EXPECT_EQ(pixelsAtRelease, mappedWithFrame);
    EXPECT_EQ(pages::mappedBlocks(), mappedWithFrame - 1);
}

TEST(R3d, Paths) {
    for (const char* yes : {"clip.R3D", "A001_C002.r3d", "/cards/A001/x.R3d"}) EXPECT_TRUE(isR3dPath(yes)) << yes;
    for (const char* no : {"clip.r3d.bak", ".r3d", "clip", "clip.mov", ""}) EXPECT_FALSE(isR3dPath(no)) << no;
}

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

TEST(R3d, Messages) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"good.R3D", be32(16) + "RED2" + std::string(24, '\0'),
         "R3D (REDCODE RAW, RED2): needs RED's R3D SDK, which this app does not look for"},
        {"text.r3d", "this is a text file, not a camera file\n",
         "R3D: not an R3D file this reader knows (its first atom is not RED1 or RED2)"},
        {"short.r3d", "RED1x", "R3D: not an R3D file this reader knows (shorter than an atom's header)"},
        {"tiny.r3d", be32(4) + "RED1" + std::string(8, '\0'),
         "R3D: not an R3D file this reader knows (its RED1 atom's size does not fit the file)"},
        {"long.r3d", be32(4096) + "RED1" + std::string(8, '\0'),
         "R3D: not an R3D file this reader knows (its RED1 atom's size does not fit the file)"},
    };
    for (const Case& c : cases) EXPECT_EQ(r3dNotReadMessage(dir.write(c.name, c.bytes)), c.message) << c.name;
    EXPECT_EQ(r3dNotReadMessage(dir.file("missing.r3d")), "R3D: its file cannot be read: No such file or directory");

    R3dHeader h;
    EXPECT_TRUE(readR3dHeader(dir.file("good.R3D"), h));
    EXPECT_EQ(h.atom, "RED2");
    EXPECT_EQ(h.atomSize, 16);
    EXPECT_TRUE(h.error.empty());

    // The probe refuses with the same message and leaves a fresh record.
    quor::sound::MediaInfo info;
    info.width = 4096;
    info.codec = "R3D";
    std::string why;
    EXPECT_FALSE(probeR3d(dir.file("good.R3D"), info, why));
    EXPECT_EQ(why, r3dNotReadMessage(dir.file("good.R3D")));
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.codec, "");
    std::string playWhy;
    EXPECT_EQ(r3dPlayablePath(dir.file("good.R3D"), &playWhy), "");
    EXPECT_EQ(playWhy, why);
    EXPECT_EQ(r3dPlayablePath(dir.file("good.R3D"), nullptr), "");
    EXPECT_EQ(r3dDecoder(), nullptr);
}

TEST(R3d, SdkReason) {
    ScratchDir dir;
    const std::string path = dir.write("a.r3d", be32(8) + "RED1");
    EXPECT_EQ(r3dSdkSummary(), "not looked for");
    setR3dSdkReason("is not installed");
    EXPECT_EQ(r3dSdkSummary(), "not looked for (is not installed)");
    EXPECT_EQ(r3dNotReadMessage(path), "R3D (REDCODE RAW, RED1): needs RED's R3D SDK, which is not installed");
    setR3dSdkReason("");
    EXPECT_EQ(r3dSdkSummary(), "not looked for");
}

TEST(StillNames, PathsAndWords) {
    for (const char* yes : {"IMG.HEIC", "photo.tiff", "a.jpg", "b.JPEG", "c.png", "d.heif", "e.TIF"})
        EXPECT_TRUE(isStillPath(yes)) << yes;
    for (const char* no : {"photo.webp", "photo", ".png", "clip.mov", "a.png.bak"})
        EXPECT_FALSE(isStillPath(no)) << no;

    struct Case {
        const char* text;
        const char* word;
        bool has;
    } cases[] = {
        {"Rec. 2100 PQ", "PQ", true},  {"ITU-R BT.2100 PQ", "PQ", true}, {"PQ-based", "PQ", true},
        {"PQ1", "PQ", false},          {"pq", "PQ", false},              {"Rec.2100 HLG", "HLG", true},
        {"HLGx", "HLG", false},        {"", "PQ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasWord(c.text, c.word), c.has) << c.text;
    quor::StillInfo s;
    s.profileName = "Rec. 2100 PQ";
    EXPECT_TRUE(isPqStill(s));
    EXPECT_FALSE(isHlgStill(s));
    s.profileName = "BT.2100 HLG";
    EXPECT_TRUE(isHlgStill(s));
    EXPECT_FALSE(isPqStill(s));
}

// A profile of 132 header bytes and the given tags (signature, element).
std::string profileWith(const std::vector<std::pair<std::string, std::string>>& tags) {
    std::string header(128, '\0');
    std::string table = be32(uint32_t(tags.size()));
    std::string data;
    const std::size_t start = 132 + 12 * tags.size();
    for (const auto& [sig, element] : tags) {
        table += sig + be32(uint32_t(start + data.size())) + be32(uint32_t(element.size()));
        data += element;
    }
    return header + table + data;
}

std::string descElement(const std::string& text) {
    return "desc" + std::string(4, '\0') + be32(uint32_t(text.size() + 1)) + text + std::string(1, '\0');
}

std::string mlucElement(const std::u16string& text) {
    std::string units;
    for (char16_t c : text) units += {char(c >> 8), char(c & 0xFF)};
    return "mluc" + std::string(4, '\0') + be32(1) + be32(12) + "enUS" + be32(uint32_t(units.size())) + be32(28) +
           units;
}

TEST(StillNames, ProfileDescriptions) {
    EXPECT_EQ(iccDescription(profileWith({{"desc", descElement("sRGB IEC61966-2.1")}})), "sRGB IEC61966-2.1");
    EXPECT_EQ(iccDescription(profileWith({{"cprt", descElement("x")}, {"desc", mlucElement(u"Display P3 \u00e9")}})),
              "Display P3 \xC3\xA9");
    EXPECT_EQ(iccDescription(profileWith({{"desc", "XYZ " + std::string(16, '\0')}})), "");
    EXPECT_EQ(iccDescription(std::string(131, '\0')), "");

    // Tags that run past the profile's end have no name.
    std::string past = profileWith({{"desc", descElement("Display P3")}});
    past.resize(past.size() - 4);
    EXPECT_EQ(iccDescription(past), "");
    std::string count = profileWith({{"desc", descElement("Display P3")}});
    count.replace(128, 4, be32(0xFFFFFFFF));  // a tag count far beyond the table
    EXPECT_EQ(iccDescription(count), "Display P3");
    std::string record = profileWith({{"desc", mlucElement(u"Display P3")}});
    record.replace(record.size() - 20 - 8, 4, be32(4000));  // the record's length
    EXPECT_EQ(iccDescription(record), "");
}

}  // namespace
