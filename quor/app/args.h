#pragma once
// The launch options: the command line `cadrell-quor [FILE] [options]` read
// into one record. The parser only reads and tests text; the subsystems that
// act on an option read it from the record.

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "quor/automation/snapshot_options.h"

namespace quor {

// A refused command line; the message is the text shown to the user.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Steps whose relative order matters, kept in command-line order.
enum class ScriptedActionKind : std::int32_t {
    Keys,
    Drag,
    Drop,
    Wait,
    Type,
    SubtitleSet,
    Transcribe,
    ExportSubtitles,
    ImportSubtitles,
    AiKey,
    GenerateSet,
    Generate,
    GenerateAdopt,
    GenerateRequest,
    ThenSet,
    ClipGrade,
    BeatGrid,
    Relink,
    OfxAllow,
    MotionEditor,
    Interchange,
    VideoWindowKeys,
    VideoWindowStill,
};

struct ScriptedAction {
    ScriptedActionKind kind = ScriptedActionKind::Keys;
    std::string text;

    bool operator==(const ScriptedAction&) const = default;
};

// Seconds from start to end.
struct SecondsRange {
    double start = 0;
    double end = 0;

    bool operator==(const SecondsRange&) const = default;
};

// The effect palette `--palette` opens.
struct PaletteTarget {
    std::string kind;              // clip, region, item, nfx or afx
    std::vector<std::string> ids;  // clips, one region or item, or one owner or target
    int entry = 1;                 // 1-based stack entry (clip, region, item)
    std::string id;                // effect uid (nfx) or audio effect id (afx)

    bool operator==(const PaletteTarget&) const = default;
};

struct QuorOptions {
    // Document, window and run.
    std::string file;
    std::string save;
    std::string templateName;
    std::string saveTemplate;
    std::string screenshot;
    std::string dumpFrame;
    bool exitAfterRender = false;
    bool showWindow = false;
    bool hideWindow = false;
    int windowWidth = 0;  // points; 0 when not given
    int windowHeight = 0;
    std::array<int, 4> visibleFrame{};  // x, y, w, h points
    std::string videoWindow;
    SnapshotOptions snapshot;
    bool mute = false;
    std::optional<double> volumeDb;
    int memoryBudgetMb = 0;  // 0 when not given
    std::string cacheDir;
    bool renderWait = false;
    bool play = false;
    std::optional<double> exitAfterSeconds;
    int proxySize = 0;  // -1 for "none"

    // Services, plug-ins, stabilization and side windows.
    int mcp = -1;  // tri-state: -1 not given, 0 off, 1 on
    int autoBeatGrid = -1;
    int sourcePreviews = -1;
    std::string cloudRequest;
    bool ofxInproc = false;
    double ofxTimeoutSeconds = 30;
    bool ofxChild = false;
    std::string ofxScan;
    std::string gyroInfo;
    std::vector<std::string> stabilize;
    std::vector<std::string> personMatte;
    std::string installLuts;
    std::vector<std::string> grant;
    bool feedbackOpen = false;
    std::vector<std::string> feedbackAttach;
    std::string feedbackSend;
    std::string feedbackScreenshot;
    std::string aboutScreenshot;
    std::string welcomeScreenshot;
    std::string musicScreenshot;
    std::string settingsScreenshot;

    // Edits and interface state, applied once the document is open.
    std::vector<std::string> trackSet;
    std::vector<std::string> masterSet;
    std::vector<std::string> cadrellSet;
    std::optional<SecondsRange> view;
    std::optional<double> timelineVzoom;
    std::optional<double> seek;
    std::string scope;
    std::vector<std::string> select;
    std::vector<std::string> slip;
    std::string addClip;
    int conformBeats = 0;
    std::string replaceMusic;
    std::vector<std::string> retime;
    std::string menu;
    std::vector<std::string> menuChoose;
    std::optional<PaletteTarget> palette;
    std::vector<std::pair<std::string, std::string>> paletteSet;
    std::string paletteDrag;
    std::string libraryBin;
    std::string browser;
    std::string browserFx;
    std::vector<std::string> nativeFx;
    std::vector<std::string> importProject;
    std::vector<std::string> audioFx;  // "add:" or "set:" and the value
    std::vector<std::string> librarySet;
    std::vector<std::vector<std::string>> colorPanel;  // "#RRGGBB" colours per option
    std::vector<std::string> alert;

    // Ordered scripted actions.
    std::vector<ScriptedAction> actions;
    bool interchange = false;

    // Exports.
    std::string exportMovie;
    std::string exportRange;
    bool exportAudio = true;
    bool exportNoMusic = false;
    std::string exportSelected;
    bool moviePerClip = false;
    std::optional<SecondsRange> movieRange;
    std::string movieCodec;
    double exportScale = 1.0;
    bool movieFrameDirect = true;
    bool movieHashes = false;
    bool moviePicturesGpu = true;
    bool burnSubtitles = true;
    std::string exportStill;
    std::string exportPanelScreenshot;

    // Whether the run is scripted: no window on screen, no sound, it ends by itself.
    bool scripted() const;

    bool operator==(const QuorOptions&) const = default;
};

// Reads argv[1..argc) into the launch options. `usageOnly` is set when -h or
// --help is seen. Throws UsageError with the refusal text.
QuorOptions parseArgs(int argc, const char* const* argv, bool& usageOnly);

// Writes the usage text to `out`.
void printUsage(std::FILE* out);

// The application's identifier, to which clipboard formats and the automation
// credential service append suffixes.
std::string appIdentifier();

}  // namespace quor
