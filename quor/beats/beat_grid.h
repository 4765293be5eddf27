#pragma once
// The beat grid: the lines the timeline draws at the beats of songs, and the
// beats that snapping and the beat commands use. Built from the sequence (and
// the Auto Cadrell runtime) every time it is asked for, never stored: grids
// and spans point into the sequence and the runtime only while they are used.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dravkit/sequence/records.h"

namespace dravkit {
struct TrackBeatResult;
}

namespace quor {

class CadrellItems;

// The grid of one sound.
struct BeatGrid {
    const std::vector<double>* beats = nullptr;  // seconds of the source file; not owned
    double bpm = 0;
    int32_t downbeatPhase = 0;
    int32_t beatsPerBar = 4;
    double division = 1.0;  // beats per line; below 1, lines between the beats
    std::string name;       // the Auto Cadrell item whose tracked beats it follows

    bool hasBeats() const { return beats && !beats->empty(); }

    static BeatGrid gridOf(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::Item& item,
                           const CadrellItems* items);
    // Sorted by start within the top layer; `excluded` may be null.
    static std::vector<struct BeatSpan> beatSpansOf(const dravkit::sequence::Sequence& sequence,
                                                    const CadrellItems* items,
                                                    const std::set<std::string>* excluded, bool allLayers);
    // The same from the sequence's sources read before (gridSourcesOf).
    static std::vector<struct BeatSpan> beatSpansOf(const dravkit::sequence::Sequence& sequence,
                                                    const struct GridSources& sources, const CadrellItems* items,
                                                    const std::set<std::string>* excluded, bool allLayers);
};

// The items of a sequence a grid can come from, all that beatSpansOf reads
// of the sequence: read in one pass (add each item in order, then finish),
// they answer for the sequence until it changes, whatever the Auto Cadrell
// runtime holds by then. They point into the sequence.
struct GridSources {
    struct Source {
        const dravkit::sequence::Item* item = nullptr;
        const dravkit::sequence::Track* track = nullptr;
    };
    // After finish, only clips with beats of their own or an Auto Cadrell
    // item that refers to them: no other clip has a grid.
    std::vector<Source> used;  // clips used as a grid
    const dravkit::sequence::Item* music = nullptr;  // firstMusicClip
    uint64_t musicNumber = 0;
    // Sound clips that may share the music clip's file; after finish, those that do.
    std::vector<Source> takes;
    std::vector<const dravkit::sequence::Item*> cadrell;  // Auto Cadrell items, whose results may carry beats

    void add(const dravkit::sequence::Track& track, const dravkit::sequence::Item& item);
    void finish();
};
GridSources gridSourcesOf(const dravkit::sequence::Sequence& sequence);

// One stretch of the timeline where one sound's grid applies.
struct BeatSpan {
    int64_t start = 0;
    int64_t end = 0;  // exclusive
    const dravkit::sequence::Item* item = nullptr;
    const dravkit::sequence::Track* track = nullptr;
    BeatGrid grid;
    bool continues = false;  // the next span of the layer starts at this one's end
    int32_t layer = 0;       // 0 the top grid
};

struct GridLine {
    uint64_t index = 0;  // the beat (for a line between beats: the one before it)
    int32_t sub = 0;     // 0 a beat line; 1 .. n-1 the lines to the next beat
    double seconds = 0;  // in the source file
    bool downbeat = false;
};

// "off", "downbeats" or "beats".
std::string beatGridMode(const dravkit::sequence::Sequence& sequence);
// The process-wide automatic grid preference; the command line's setting wins
// over the settings file's.
bool autoBeatGrid();
void setAutoBeatGridFromArgs(bool on);
void setAutoBeatGrid(bool on);
bool autoGridOn(const dravkit::sequence::Sequence& sequence);
const dravkit::sequence::Item* firstMusicClip(const dravkit::sequence::Sequence& sequence);
bool hasUsedGrid(const dravkit::sequence::Sequence& sequence, const CadrellItems* items);
const dravkit::sequence::Item* autoGridItem(const dravkit::sequence::Sequence& sequence, const CadrellItems* items);
bool isGridSound(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::Item& item,
                 const CadrellItems* items);
bool isPlainSound(const dravkit::sequence::Item& item);
// Whether two paths end in the same file name: a song clip and the song an
// Auto Cadrell item tracked are the same sound only then.
bool sameFileName(const std::string& a, const std::string& b);

const dravkit::sequence::Item* beatSoundAt(const dravkit::sequence::Sequence& sequence, int64_t frame,
                                           const CadrellItems* items);
bool spansCover(const std::vector<BeatSpan>& spans, const dravkit::sequence::Item& item, int64_t frame);

double averageBeatInterval(const BeatGrid& grid);
int gridEvery(const BeatGrid& grid);
int gridSubdivisions(const BeatGrid& grid);
// Each line between `from` and `to` seconds of the source, in order.
void gridLines(const BeatGrid& grid, double from, double to, const std::function<void(const GridLine&)>& fn);
// The timeline frame of a source time of the clip; none when it is not a
// finite frame within ±2^53 (beat times come from project files unchecked).
std::optional<int64_t> beatFrame(const dravkit::sequence::Item& clip, double fps, double seconds);
// Each line of the span whose timeline frame lies between `from` and `to`.
void forEachGridLine(const dravkit::sequence::Sequence& sequence, const BeatSpan& span, int64_t from, int64_t to,
                     const std::function<void(const GridLine&, int64_t frame)>& fn);
// Each beat of the span in the window, whatever the division.
void forEachSpanBeat(const dravkit::sequence::Sequence& sequence, const BeatSpan& span, int64_t from, int64_t to,
                     const std::function<void(uint64_t index, int64_t frame)>& fn);

bool beatsEmpty(const dravkit::sequence::BeatInfo& beats);
// A timeline frame as the timecode users read (the timeline's start added),
// and a range of frames as two of them joined by "-".
std::string timelineTimecode(const dravkit::sequence::Sequence& sequence, int64_t frame);
std::string timelineRange(const dravkit::sequence::Sequence& sequence, int64_t start, int64_t end);
// Item ids joined with ", " for messages.
std::string joinedIds(const std::vector<std::string>& ids);
// "120.000 BPM, 64 beats, downbeat phase 1".
std::string beatGridSummary(const dravkit::sequence::BeatInfo& beats);
// One of 0.25, 0.5, 1, 2, 4, 8, 16, 32, 48; false for any other text.
bool parseBeatDivision(const std::string& text, double& division);
std::string beatDivisionText(double division);
// Analysed beats with the text of where they came from.
struct AnalysedBeats : dravkit::sequence::BeatInfo {
    std::string origin;
};
AnalysedBeats beatsFromTrack(const dravkit::TrackBeatResult& track, double rangeStart, double rangeEnd,
                             double offset);

}  // namespace quor
