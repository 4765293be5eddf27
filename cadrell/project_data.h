#pragma once
// The whole project of one Auto Cadrell item, as the engine reads it from
// and writes it to its "cadrell-project" JSON text (version 1), which the
// document keeps with the item. Clips are named by their index in the
// item's cut plan together with their start in seconds.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cadrell/clip_look.h"
#include "cadrell/effect_stack.h"
#include "cadrell/project_blocks.h"
#include "dravkit/ui/color_grade.h"

namespace cadrell {

struct ProjectData {
    struct PoolSource {
        std::string path;
        std::string relative;  // as read; the writer makes it afresh
        bool video = false;    // false: a still
        bool enabled = true;   // false: rejected
        bool removed = false;
        // Written only for a removed video.
        double durationSec = 0;
        double fps = 0;
        int64_t durationValue = 0;
        int64_t frameDurationNum = 0;
        int64_t frameDurationDen = 0;
        int32_t durationTimescale = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    struct ForcedCut {
        double sec = 0;  // above 0
        bool anchor = false;
        double replaces = NAN;  // the time of the cut it replaces; NaN: none
    };
    struct Region {
        double startSec = 0;
        int32_t pattern = 3;
        int32_t n = 1;
        double minSec = 0.25;
        double maxSec = 1;
        std::vector<double> subdivisionsBeats{0.5, 1, 2};
        int32_t rangeMode = 2;
        uint64_t seed = 1;
        double endSec = NAN;  // NaN: no end of its own
    };
    struct ManualChoice {
        int32_t clip = 0;
        double clipStartSec = 0;
        std::string path;
        std::string relative;
        int64_t inFrame = 0;
        double inSec = 0;
    };
    struct ClipLookEntry {
        int32_t clip = 0;
        double clipStartSec = 0;
        ClipLook look;
        StabSettings stab;
    };
    struct Stabilization {
        std::string path;
        std::string name;
        StabSettings settings;
    };
    struct ClipStack {
        int32_t clip = 0;
        double clipStartSec = 0;
        EffectStack stack;
    };
    struct EffectRange {
        double start = 0;
        double end = 0;
        EffectStack stack;
    };
    struct Member {
        int32_t clip = 0;
        double clipStartSec = 0;
    };
    struct Group {
        std::string name;
        int32_t color = 0;
        std::vector<Member> members;
        ClipLook look;
        EffectStack stack;
    };
    struct Bookmark {
        std::string path;
        std::string data;
    };

    enum CutPattern : int32_t { kBeats = 0, kBars = 1, kDownbeats = 2, kRange = 3 };
    enum RangeMode : int32_t { kFixed = 0, kRandom = 1, kEnergy = 2, kNoMode = 3 };

    std::string songPath;
    std::string songRelative;
    std::string poolFolder;
    std::string poolRelative;
    std::vector<PoolSource> poolSources;
    std::optional<double> forceBpm;
    std::optional<int32_t> forcePhase;
    double gridOffsetSec = 0;
    int32_t startOffsetBeats = 0;
    std::vector<ForcedCut> forcedCuts;
    std::vector<double> suppressedCuts;
    int32_t cutPattern = kRange;
    int32_t n = 1;
    double minSec = 0.25;
    double maxSec = 1;
    std::vector<double> subdivisionsBeats{0.5, 1, 2};
    int32_t rangeMode = kEnergy;
    uint64_t cutSeed = 1;
    double cutFps = 25;
    std::optional<int32_t> targetClips;
    std::vector<Region> regions;
    bool hasRegions = false;
    int32_t selectedRegion = 0;
    int32_t poolOrder = 0;     // 0 name, 1 shuffle, 2 reverse
    int32_t poolStrategy = 0;  // 0 sequential, 1 shuffle, 2 roundrobin
    uint64_t poolSeed = 1;
    int32_t imageSize = 1600;
    bool again = false;
    bool cover = true;  // false: fit inside the frame
    bool kenBurns = false;
    double kenBurnsIntensity = 0.08;
    bool crossfade = false;
    double crossfadeMs = 0;
    bool flash = false;
    bool liveVideo = true;  // false: poster
    bool view = true;
    int32_t scope = 0;  // 0 off, 1 waveform
    int32_t scopeCorner = 0;
    dravkit::ui::ColorGrade movieColor;
    int32_t renderSize = 1920;
    int32_t renderCodec = 0;  // 0 proxy, 1 lt, 2 hevc, 3 h264
    int32_t proxiesOverPx = 0;
    std::vector<std::string> proxySources;
    bool exportStabilized = true;
    int32_t outputWidth = 1920;
    int32_t outputHeight = 1080;
    double skipHeadSec = 0;
    int32_t panelTab = 0;
    std::vector<double> blanks;
    std::vector<double> locked;
    std::vector<int32_t> rippledSlots;  // ascending, no repeats
    bool rippleDelete = false;          // false: blank
    bool deleteModeChosen = false;
    std::vector<ManualChoice> manual;
    std::vector<ClipLookEntry> clipLooks;
    std::vector<Stabilization> stabilization;
    EffectStack trackEffects;
    std::vector<ClipStack> clipEffects;
    std::optional<bool> liveEffects;
    std::vector<EffectRange> effectRanges;
    std::vector<Group> groups;
    int32_t selectedClip = -1;
    double selectedClipStartSec = 0;
    std::vector<double> selectionStartSecs;
    double playheadSec = 0;
    double viewStartSec = 0;
    double viewSpanSec = 0;
    bool loop = false;
    bool click = false;
    bool mute = false;
    std::vector<Bookmark> bookmarks;
    double bpm = 0;
    int32_t downbeatPhase = 0;
    int32_t clipCount = 0;
};

// Replaces the whole record and returns true, or returns false with the
// reason and leaves the record untouched: the text is no JSON, its "format"
// is neither "cadrell-project" nor "tumbreo-project", or its "version" is
// not 1. Past those checks nothing fails: a missing or mistyped member takes
// its default and a record that lacks what it needs is left out.
bool readProject(const std::string& text, ProjectData& out, std::string& error);

// The "cadrell-project" text in its fixed member order and layout, with the
// "relative" members made afresh against the folder of projectFile (none
// when it is empty). Never fails.
std::string writeProject(const ProjectData& project, const std::string& projectFile);

// The twelve words "movie/edit" ... "group/fx" and the short forms "movie",
// "clip", "group", "look", "color", "fx", "transform"; -1 for another word.
int panelTabOf(const std::string& word);
// The index is held to 0..11.
const char* panelTabName(int index);

}  // namespace cadrell
