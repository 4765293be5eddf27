// What a source's colour metadata says, the colour chain logged once per
// clip, and the text of how the viewer's pictures were obtained.

#include <gtest/gtest.h>

#include "cadrell/media_pool.h"
#include "dravkit/log.h"
#include "dravkit/ui/lut.h"
#include "layers_fixture.h"
#include "quor/colour/source_colour.h"
#include "render_jobs_fake.h"

namespace quor::test {
namespace {

cadrell::MediaSource movie(const std::string& gamma, const std::string& gamut = "", const std::string& transfer = "",
                           const std::string& primaries = "") {
    cadrell::MediaSource s;
    s.path = "/media/a.mov";
    s.name = "a.mov";
    s.isVideo = 1;
    s.status = 1;
    s.info.captureGamma = gamma;
    s.info.capturePrimaries = gamut;
    s.info.transfer = transfer;
    s.info.primaries = primaries;
    s.info.fullRange = true;
    return s;
}

TEST(SourceColour, WhatTheMetadataSaysAndTheSpaceItImplies) {
    struct Case {
        const char* what;
        cadrell::MediaSource source;
        cq::color::Space space;
        bool fullRange;
        const char* phrase;
    };
    cadrell::MediaSource pqStill, plainStill, raw = movie("s-log3"), apple = movie(""), apple2 = movie(""),
                                              panasonic = movie("V-Log", "V-Gamut"), unread = movie("s-log3");
    pqStill.still.profileName = "Rec. 2100 PQ";
    raw.info.codec = "aprn";
    apple.info.log = "Apple Log";
    apple2.info.log = "Apple Log 2";
    panasonic.info.captureSource = "its Panasonic XML";
    unread.status = 0;
    const Case cases[] = {
        {"a PQ still", pqStill, 6, true, "its PQ tag (a still)"},
        {"a plain still", plainStill, 0, false, "a still"},
        {"ProRes RAW", raw, 0, false, "ProRes RAW, developed by the decoder in Rec.709"},
        {"S-Log3 Cine", movie("s-log3-cine", "s-gamut3.cine"), 3, true,
         "the camera's metadata (s-log3-cine, s-gamut3.cine, full range)"},
        {"S-Log3 S-Gamut3", movie("S-Log3", "S-Gamut3"), 4, true,
         "the camera's metadata (S-Log3, S-Gamut3, full range)"},
        {"LogC4 from an MXF", movie("LogC4", "AWG4"), 11, true, "the camera's metadata in its MXF (LogC4, AWG4)"},
        {"LogC3 from an MXF", movie("logc3-ei800", "AWG3"), 10, true,
         "the camera's metadata in its MXF (logc3-ei800, AWG3)"},
        {"Apple Log", apple, 20, true, "its Apple Log tag (Apple Log, full range)"},
        {"Apple Log 2", apple2, 24, true, "its Apple Log 2 tag (Apple Log 2, full range)"},
        {"Panasonic V-Log", panasonic, 14, true,
         "its Panasonic XML (CaptureGamma V-Log, CaptureGamut V-Gamut, full range)"},
        {"an HLG tag", movie("", "", "ITU_R_2100_HLG"), 5, true, "its HLG tag"},
        {"a PQ tag", movie("", "", "SMPTE_ST_2084_PQ"), 6, true, "its PQ tag"},
        {"sRGB", movie("", "", "IEC_sRGB"), 1, true, "its IEC_sRGB tag"},
        {"sRGB curve on wide primaries", movie("", "", "IEC_sRGB", "ITU_R_2020"), 0, true, "its IEC_sRGB tag"},
        {"BT.2020 without a transfer", movie("", "", "", "ITU_R_2020"), 0, true,
         "BT.2020 primaries with no transfer tag (a camera's log? its Input to be chosen)"},
        {"an unknown camera curve", movie("N-Log"), 0, true, "the camera's metadata (N-Log)"},
        {"nothing", movie(""), 0, true, "no colour metadata"},
        {"not probed yet", unread, 3, true, "its metadata not read yet"},
    };
    for (const Case& c : cases) {
        const cq::color::PictureColour t = transformFromMetadata(c.source);
        EXPECT_EQ(t.input, c.space) << c.what;
        EXPECT_EQ(t.flag, c.fullRange) << c.what;
        EXPECT_FALSE(t.lut) << c.what;
        EXPECT_EQ(t.lutGamut, -1) << c.what;
        EXPECT_EQ(describeSourceColour(c.source), c.phrase) << c.what;
    }
    EXPECT_EQ(alnumLower("Apple-Log 2!"), "applelog2");
}

TEST(SourceColour, ToneMappingTexts) {
    cq::color::PictureColour c;
    c.working = 2;
    EXPECT_EQ(toneMapText(c), "");  // nothing tone-mapped
    c.output = 6;                   // PQ
    c.toneTarget = 1;
    EXPECT_EQ(toneMapText(c).rfind("tone-mapped to 1000 cd/m2 above the reference white (203 cd/m2), unchanged under "
                                   "it: 406 -> ",
                                   0),
              0u)
        << toneMapText(c);
    c.output = 0;
    c.toneTarget = 3;
    EXPECT_EQ(toneMapText(c).rfind("tone-mapped (Soft) into white above 80 % of it, unchanged under it: 1.00 -> ", 0),
              0u)
        << toneMapText(c);
}

TEST(ColourChain, EachChainIsLoggedOnceAsItWasChosen) {
    KnownMedia media;
    quor::sound::MediaInfo info = KnownMedia::videoFacts();
    info.captureGamma = "s-log3-cine";
    info.capturePrimaries = "s-gamut3.cine";
    media.movie("/media/cam.mov", info);
    media.video("/media/other.mov");
    Compositor compositor{media.services()};
    // Auto reads the metadata of a colour-managed timeline; a clip's own input space wins.
    compositor.services.inputColourOf = [](const ds::Sequence& timeline, const ds::ClipPart& clip,
                                           const cadrell::MediaSource& source) {
        cq::color::PictureColour c;
        if (!timeline.workingSpace.empty() || !timeline.outputSpace.empty()) c = transformFromMetadata(source);
        if (!clip.inputSpace.empty()) cq::color::findSpace(clip.inputSpace, c.input);
        return c;
    };
    ds::Item own = clipItem("c3", 20, 10, "/media/cam.mov");
    own.clip.inputSpace = "slog3-sgamut3";
    ds::Item lutMissing = clipItem("c4", 30, 10, "/media/other.mov");
    lutMissing.clip.inputLut = "Maker/look.cube";
    ds::Sequence timeline = timelineOf(
        {trackOf("t1", {clipItem("c1", 0, 10, "/media/cam.mov"), clipItem("c2", 10, 10, "/media/cam.mov"), own,
                        lutMissing})});
    CadrellItems items;
    FxLog log{"color"};
    // An unmanaged timeline's pictures are plain: nothing to tell.
    for (std::int64_t f : {0, 12}) compositor.compositeFrame(timeline, "", items, f, true, false, true);
    EXPECT_TRUE(log.take().empty());
    timeline.workingSpace = "dwg";
    timeline.outputSpace = "rec709";
    for (std::int64_t f : {0, 12, 5, 22, 33}) compositor.compositeFrame(timeline, "", items, f, true, false, true);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{
                  "cam.mov: S-Log3 / S-Gamut3.Cine (Auto: the camera's metadata (s-log3-cine, s-gamut3.cine, video "
                  "range)) -> Wide Gamut / Wide Gamut Log -> Rec.709 (gamma 2.4)",
                  "cam.mov: S-Log3 / S-Gamut3 (its own choice; Auto would take the camera's metadata (s-log3-cine, "
                  "s-gamut3.cine, video range)) -> Wide Gamut / Wide Gamut Log -> Rec.709 (gamma 2.4)",
                  "other.mov: Rec.709 (gamma 2.4) (Auto, its input LUT missing: no colour metadata) -> Wide Gamut / "
                  "Wide Gamut Log -> Rec.709 (gamma 2.4)",
              }));
    // A clip with its LUT names the LUT.
    auto lut = std::make_shared<dravkit::ui::Lut>();
    lut->name = "look.cube";
    lut->size3d = 2;
    lut->entries3d.assign(24, 0.5f);
    cq::color::PictureColour withLut = compositor.pictureColourOf(timeline, 3, false);
    withLut.lut = lut;
    compositor.logColourChain(*media.pool.source(media.find("/media/cam.mov")), withLut, "Auto:");
    compositor.logColourChain(*media.pool.source(media.find("/media/cam.mov")), withLut, "Auto:");
    EXPECT_EQ(log.take(), (std::vector<std::string>{"cam.mov: input LUT look.cube (3D 2) into S-Log3 / S-Gamut3.Cine "
                                                   "-> Wide Gamut / Wide Gamut Log -> Rec.709 (gamma 2.4)"}));
}

TEST(PicturesText, CountersAndWhatIsKnown) {
    Compositor compositor;
    EXPECT_EQ(compositor.picturesText(),
              "pictures drawn: 0 exact (0 at the viewer's size), 0 standing in (0 another frame the viewer decoded), 0 "
              "from the frame engine (0 segments from proxies; 0 late frames, 0 switch(es) to the proxies), 0 last "
              "frames held across a late cut; none to draw yet: 0 stopped (decoding), 0 playing; the viewer's "
              "pictures: none; its pass: 0 Lanczos, 0 mipmapped draws");
    compositor.picturesExact = 7;
    compositor.picturesAtViewerSize = 3;
    compositor.noPicturePlaying = 2;
    compositor.pictures.decoderStats = [] { return std::string("12 decodes"); };
    compositor.pictures.motionStats = [] { return std::string("4 compositions"); };
    recordPlayedFrame(compositor.playedFrames, "c1", "T1 c1", 0, 0, 0.04);
    EXPECT_EQ(compositor.picturesText(),
              "pictures drawn: 7 exact (3 at the viewer's size), 0 standing in (0 another frame the viewer decoded), 0 "
              "from the frame engine (0 segments from proxies; 0 late frames, 0 switch(es) to the proxies), 0 last "
              "frames held across a late cut; none to draw yet: 0 stopped (decoding), 2 playing; the viewer's "
              "pictures: 12 decodes; its pass: 0 Lanczos, 0 mipmapped draws; motion: 4 compositions; retimed clips' "
              "frames played: c1 (T1 c1): 1 frames, 1 of the file's (0-0), the longest run of one 1, 0 back, steps : ");
}

}  // namespace
}  // namespace quor::test
