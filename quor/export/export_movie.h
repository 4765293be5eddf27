#pragma once
// What one Export Movie is asked to do, and the rules that turn a request
// into files: the writer's codec and sound, the name of the version without
// music, the file names of Individual clips and of Extract Still, and the
// scan that lays out every export frame before a job starts.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/export/export_sound.h"
#include "quor/export/sound_only.h"

namespace dravkit::sequence {
struct Item;
struct Rate;
struct Sequence;
}  // namespace dravkit::sequence

namespace quor {


enum class ExportRange : int { whole = 0, selection = 1, inOut = 2, clips = 3 };
// How a start treats renders still to do: now (no question), ask, afterWait.
enum class ExportMode : int { now = 0, ask = 1, afterWait = 2 };

// "whole", "selection", "in-out", "clips"; any other value is "whole".
const char* exportRangeName(ExportRange range);
// Those words and "all"; false for any other text.
bool parseExportRange(std::string_view text, ExportRange& range);

struct ExportMovieRequest {
    ExportRange range = ExportRange::whole;
    bool audio = true;
    std::string codec;  // empty: "h264", or the sound-only kind of the extension
    double scale = 1.0;
    bool noMusicCopy = false;
    bool noMusicPass = false;  // this is the version without music
};

// A stretch of timeline frames; the parts of one movie follow each other.
using ExportPart = SoundTimeMap::Range;

// The file, codec and sound a request comes to for a chosen path.
struct ExportFileChoice {
    std::string path;
    std::string extension;  // lower case, with its dot
    SoundOnlyKind soundOnly = 0;
    std::string codecKey;
    int codec = 4;  // the writer's codec
    int sound = 0;  // 0 none, 1 AAC, 2 PCM
};
ExportFileChoice chooseExportFile(const std::string& path, const ExportMovieRequest& request);

// Clip numbers counted from 0 as the texts show them: "3-5, 8" for 2, 3, 4
// and 7 (sorted, without repeats).
std::string clipRangesText(const std::vector<int>& clips);

// "Trip.mov" -> "Trip (no music).mov", in the same folder.
std::string noMusicPath(const std::string& path);

// The music warning from the names of risky and unknown files; empty when
// both are empty.
std::string contentIdText(const std::vector<std::string>& commercial, const std::vector<std::string>& unknown);

// --- Individual clips -------------------------------------------------------

struct IndividualClip {
    std::string itemId;
    std::string name;
    std::string trackLabel;
    std::string path;
    std::int64_t first = 0, end = 0;
    std::size_t trackIndex = 0;
};

struct IndividualClipsRun {
    std::deque<IndividualClip> pending;
    std::vector<std::string> made;
    std::string folder;
    std::string sourceName;
    ExportMovieRequest request;
    std::size_t total = 0;  // 0: no run
    double started = 0;
};

// Bytes below 0x20 and 0x7F dropped, "/", "\" and ":" as "-", spaces and
// dots trimmed, at most 80 bytes without splitting a character.
std::string safeFileName(std::string_view text);
// The clip's name for its file, media paths resolved against `base`.
std::string individualClipName(const dravkit::sequence::Item& item, const std::string& base);
// Digits of the clips' numbers: 2 up to 99 clips, then as many as needed.
int individualClipDigits(std::size_t count);
// The movie kinds kept for the clips' files; others become ".mov".
std::string individualClipsExtension(const std::string& chosenPath);

// --- Extract Still -----------------------------------------------------------

// Five seconds in frames at the rate (25 fps when its denominator is below 1), at least 1.
std::int64_t stillClipFrames(const dravkit::sequence::Rate& rate);
// "<timeline> Still <timecode>" with "/" and "\" as "-" and ":" as ".".
std::string extractStillName(const std::string& timelineName, const std::string& timecode);
// The first path of folder/name.png, folder/name 2.png, … where nothing is;
// a path whose status cannot be read counts as taken. Empty when none up to
// kMostStillNumbers is free.
inline constexpr int kMostStillNumbers = 9999;
std::string freeStillPath(const std::string& folder, const std::string& name);

struct PendingStill {
    bool pending = false;
    std::string path;
    std::int64_t frame = 0;
    std::string trackId;
    std::string origin;
};

// What the window keeps between an export's start and its end.
struct ExportCommandState {
    struct NoMusic {
        std::string path;
        ExportMovieRequest request;
        double fromSeconds = -1, toSeconds = -1;
    };
    std::optional<NoMusic> noMusic;
    IndividualClipsRun clipsRun;
    PendingStill still;
    bool reveal = false;        // show the written file when the export ends
    bool partOfScript = false;  // the scripted run waits for this export
    double startedAt = 0;
};

}  // namespace quor
