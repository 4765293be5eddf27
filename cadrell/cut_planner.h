#pragma once
// The cut planner: a song's tracked beats and an item's cut settings become
// a cut plan, the cuts in song seconds and the clips between them, each with
// its beats, bar, frames, timecode and loudness. Pattern regions, anchors
// (user cuts that restart the pattern), forced cuts and suppressed cuts
// shape the plan. Pure computation: the same beats and settings give the
// same plan on any thread. Bad settings throw std::invalid_argument before
// anything is planned.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cadrell/duration_range.h"

namespace dravkit {
struct TrackBeatResult;
}

namespace cadrell {

// Project words: "beats", "bars", "downbeats", "range".
enum class CutPattern : std::int32_t { beats = 0, bars = 1, downbeats = 2, range = 3 };

struct ForcedCut {
    double sec = 0;
    bool anchor = false;  // the pattern restarts here
    double replaces = std::numeric_limits<double>::quiet_NaN();  // the automatic cut it stands in for; NaN: none
};

struct CutSettings {
    CutPattern pattern = CutPattern::downbeats;
    int n = 1;                   // beats: every n beats; bars: every n bars
    double fps = 25.0;           // one of the supported rates
    double offsetSec = 0;        // added to every pattern cut
    std::vector<bool> includeBeats;      // empty, or one flag per beat: a clear flag gives no cut
    std::vector<double> beatOffsetsSec;  // empty, or one offset per beat
    DurationRange range;
    int startOffsetBeats = 0;    // whole beats added to the pattern's phase
    double phaseBeat = std::numeric_limits<double>::quiet_NaN();   // the beat that starts the bars; NaN: the downbeats
    double originBeat = std::numeric_limits<double>::quiet_NaN();  // a position the pattern counts from; NaN: none
    std::vector<ForcedCut> forcedCuts;
    std::vector<double> suppressedCuts;  // times of automatic cuts left out

    // A forced or a suppressed cut.
    bool hasCutEdits() const;
};

// A part of the song with a pattern of its own (only the settings' pattern,
// n and range are read).
struct Region {
    double startSec = 0;
    CutSettings settings;
    double endSec = std::numeric_limits<double>::quiet_NaN();  // NaN: at the next region's start
};

// The regions in time order. Their editing operations belong with the
// planning of a project.
struct Regions : std::vector<Region> {
    using std::vector<Region>::vector;

    // Puts the settings' pattern into the selected region, snaps the regions
    // to the song's beats (dropping those shorter than a beat, butting those
    // that overlap) and selects the region that holds the old selection's
    // start; the settings then take its pattern. Without a tempo or beats
    // only the first step happens.
    static void apply(Regions& regions, int& selectedRegion, CutSettings& settings,
                      const dravkit::TrackBeatResult* beats, double songSec);
    // The first region holding `time`, else -1.
    static int indexAt(const Regions& regions, double time, double songSec);
    // Its own end when finite and not later than the next region's start
    // (songSec after the last), else that start; 0 out of range.
    static double endOf(const Regions& regions, int index, double songSec);
    // One region over the whole song.
    static bool isWholeSong(const Regions& regions, double songSec);
};

struct Cut {
    double sec = 0;
    int beat = 0;       // floor(beatPos + 1e-9)
    int bar = 0;        // from 1
    int beatInBar = 0;  // 0 .. beats a bar - 1
    std::string timecode;
    std::int64_t frame = 0;
    double beatPos = 0;
    bool fixed = false;  // region and gap starts, anchors, forced cuts: never removed
    bool anchor = false;
};

struct PlanClip {
    int index = 0;  // 1-based
    double startSec = 0;
    double endSec = 0;
    double lengthSec = 0;
    int bar = 0;
    int bars = 0;
    std::string startTimecode;
    std::string lengthTimecode;
    double loudnessDb = -120;
    int beats = 0;
    int startBeat = 0;
    std::int64_t startFrame = 0;
    std::int64_t lengthFrames = 0;
    double startBeatPos = 0;
    bool leadIn = false;      // starts before the grid's first beat
    bool fixedStart = false;
    bool anchorStart = false;
    bool tooShort = false;    // next to a fixed cut and shorter than its pattern's smallest step
};

struct CutPlan {
    CutPattern pattern = CutPattern::downbeats;
    int n = 1;
    int clipCount = 0;
    double meanLengthSec = 0;
    double minLengthSec = 0;
    double maxLengthSec = 0;
    std::vector<PlanClip> clips;  // the first starts at 0, the last ends at the song's end
    double fps = 25.0;
    DurationRange range;
    double gridStartSec = 0;
    int leadInCount = 0;
    std::vector<double> suppressedRemoved;    // ascending
    std::vector<double> replacedRemoved;      // ascending
    std::vector<double> suppressedUnmatched;  // in the settings' order
    std::vector<std::pair<double, double>> uncovered;  // spans no region covers

    // The last clip starting at or before `time` (0 before the first), -1
    // without clips.
    int clipAt(double time) const;
    // The clip a stored clip start belongs to: the one whose start is
    // nearest, when within half its length; else -1.
    int slotNear(double time) const;
    // The clip of `other` (of this plan when `other` has none) that this
    // plan's clip `slot` starts in; -1 for a slot out of range.
    int slotIn(const CutPlan& other, int slot) const;
};

// Where a region's pattern starts: the first pattern position at or after
// the region's start and the bar phase it counts from, with their times.
struct RegionSnap {
    double position = 0;
    double time = 0;
    double phase = 0;
    double phaseTime = 0;
};

// Throws std::invalid_argument with the first fault of the settings.
void checkCutSettings(const dravkit::TrackBeatResult& beats, const CutSettings& settings);

// How much of each cut and clip a plan fills: `times` leaves frames,
// timecodes and loudness out, for callers that only count or place clips.
enum class PlanDetail { full, times };

// The whole song with one settings.
CutPlan planCuts(const dravkit::TrackBeatResult& beats, const CutSettings& settings);
CutPlan planCuts(const dravkit::TrackBeatResult& beats, const CutSettings& settings, PlanDetail detail);

// The song over pattern regions with anchors, forced and suppressed cuts;
// cutsOut, when given, receives the planned cuts.
CutPlan planRegions(const dravkit::TrackBeatResult& beats, const Regions& regions, const CutSettings& settings,
                    std::vector<Cut>* cutsOut = nullptr);

// The cuts of the settings' pattern over the whole song, ascending.
std::vector<Cut> patternCuts(const dravkit::TrackBeatResult& beats, const CutSettings& settings);

// Fills the plan's clips and summary from an ascending cut list.
void buildPlanClips(const dravkit::TrackBeatResult& beats, const CutSettings& settings, const std::vector<Cut>& cuts,
                    CutPattern lastPattern, CutPlan& plan);

// Copies the pattern fields: pattern, n and the duration range.
void copyPatternFields(CutSettings& to, const CutSettings& from);
// A copy of the settings with the region's pattern, n and range.
CutSettings regionSettings(const CutSettings& settings, const Region& region);
// Where region `index` ends: the next region's start (the song's end after
// the last), or its own end when that is finite and not later.
double regionEnd(const Regions& regions, const dravkit::TrackBeatResult& beats, std::size_t index);

// The beat position the pattern counts from.
double patternOrigin(const dravkit::TrackBeatResult& beats, const CutSettings& settings);
// Whether beat i lies on the pattern (never for the range pattern).
bool isPatternBeat(const dravkit::TrackBeatResult& beats, const CutSettings& settings, std::int64_t i);
RegionSnap snapRegionStart(const dravkit::TrackBeatResult& beats, const CutSettings& settings, double sec);
// The cut at sec with its beat position, bar, frame and timecode.
Cut makeFixedCut(const dravkit::TrackBeatResult& beats, const CutSettings& settings, double sec, bool fixed,
                 bool anchor);

}  // namespace cadrell
