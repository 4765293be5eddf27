#include "quor/anim/describe.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using namespace animtest;
using quor::FxOwner;

const quor::AnimChannel kTrackOpacity{ds::AnimParam::gainDb, "out", "opacity"};

TEST(DescribeKeyframes, CountsAndLists) {
    ds::Sequence s = sequenceOf({{clip("i1", 0, 100)}});
    FxOwner t{FxOwner::track, "t1"};
    auto line = [&](std::vector<ds::Keyframe> list) {
        s.tracks[0].keyframes["opacity"] = std::move(list);
        return quor::describeKeyframes(s, t, kTrackOpacity);
    };
    EXPECT_EQ(line({}), "T1 Opacity: 0 keyframes");
    EXPECT_EQ(line({{25, 0.5}}), "T1 Opacity: 1 keyframe (00:00:01:00 50 %)");
    std::vector<ds::Keyframe> nine;
    for (int i = 0; i < 9; ++i) nine.push_back({i, 1});
    std::string eight = "T1 Opacity: 8 keyframes (";
    for (int i = 0; i < 8; ++i) eight += (i ? ", " : "") + std::string("00:00:00:0") + std::to_string(i) + " 100 %";
    EXPECT_EQ(line({nine.begin(), nine.begin() + 8}), eight + ")");
    std::string more = line(nine);
    EXPECT_EQ(more.substr(0, 24), "T1 Opacity: 9 keyframes ");
    EXPECT_NE(more.find("00:00:00:07 100 %, ... (1 more))"), std::string::npos) << more;
}

TEST(DescribeKeyframes, ClipKeysShowTimelineAndMediaFrames) {
    registerTestEffects();
    ds::Sequence s = sequenceOf({{clip("i1", 50, 100, 100)}});
    s.startTimecode = 90000;  // 01:00:00:00 at 25 fps
    ds::Item& i1 = s.tracks[0].items[0];
    i1.clip.keyframes[5] = keys({{120, 0.5}});
    EXPECT_EQ(quor::describeKeyframes(s, {FxOwner::clip, "i1"}, {ds::AnimParam::opacity, "", ""}),
              "i1 Opacity: 1 keyframe (01:00:02:20 (media 120) 50.0 %)");
    ds::NativeEffect blur = blurEffect("fx1");
    blur.keyframes["radius"] = keys({{100, 2}, {125, 4}});
    i1.clip.nativeEffects.push_back(blur);
    EXPECT_EQ(quor::describeKeyframes(s, {FxOwner::clip, "i1"}, {ds::AnimParam::gainDb, "fx1", "radius"}),
              "i1 Test Blur \xC2\xB7 Radius: 2 keyframes (01:00:02:00 (media 100) 2.0 px, "
              "01:00:03:00 (media 125) 4.0 px)");
}

}  // namespace
