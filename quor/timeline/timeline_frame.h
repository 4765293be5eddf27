#pragma once
// What the timeline panel gets from its window on every call, and what it
// asks the window to do: one record, built fresh for each call (a drawn
// frame, a key, a menu choice, a command, a scripted step) and never kept.
// Its pointers point at what the window owns and outlives the record.

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

struct NVGcontext;

namespace dravkit::sequence {
struct Item;
struct Sequence;
}  // namespace dravkit::sequence
namespace dravkit::ui {
class Ui;
struct Menu;
}  // namespace dravkit::ui

namespace quor {

class Document;
class CadrellItems;
class AudioCache;
class SoundStore;
class MediaCache;
struct FxOwner;
struct PeakSlots;

// One background render as the ruler's render bar shows it.
struct RenderSpan {
    enum State : uint32_t { kPending = 0, kRunning = 1, kFailed = 2, kDone = 3 };
    int64_t start = 0;
    int64_t end = 0;  // not after start: not shown
    uint32_t state = kPending;
    double progress = -1;  // 0..1 while running
    std::string label;
    std::string error;
    std::string itemId;   // a transition's item; empty for composites
    std::string ownerId;  // a composite's owner: "master" or a track id
    std::string kind;     // empty reads as "transition"
    std::string owner;
    std::string key;
    std::string file;
    std::string waitingFor;
    int32_t jobId = -1;
};

// The toolbar's settings that editing depends on.
struct ToolSettings {
    int32_t tool = 0;  // 0 select, 1 trim, 2 live, 3 position, 4 range, 5 cut, 6 slip, 7 slide, 8 zoom, 9 hand
    bool magnet = true;
    bool keepPairs = true;
    bool holdPositions = false;
    std::string tagColour;
};

struct TimelineFrame {
    dravkit::ui::Ui* ui = nullptr;
    NVGcontext* vg = nullptr;
    Document* document = nullptr;
    CadrellItems* cadrellItems = nullptr;
    AudioCache* audioCache = nullptr;
    SoundStore* soundStore = nullptr;
    MediaCache* mediaCache = nullptr;
    int64_t* playhead = nullptr;
    float pixelRatio = 1.0f;
    bool monoFace = false;
    std::vector<RenderSpan> renderSpans;
    std::function<void(const dravkit::ui::Menu& menu, float x, float y)> showMenu;
    std::function<void(const std::string& text, bool held)> showMessage;
    const ToolSettings* tools = nullptr;
    bool scripted = false;
    bool playing = false;
    // Peaks of the first 128 tracks: the audio thread raises them, the
    // track headers' meters take them; none without an audio output.
    PeakSlots* meters = nullptr;
    bool zoomHeld = false;
    // Seconds of a steady clock (the app's, replaceable in tests); empty: the monotonic clock.
    std::function<double()> clock;
    int32_t* cursorOut = nullptr;
    std::string* hintOut = nullptr;
    std::function<double(const dravkit::sequence::Item& item)> mediaSeconds;
    // Lengthens the Motion Graphics animations of clips that an edit made
    // longer than them; answers how many and describes them.
    std::function<int(dravkit::sequence::Sequence& after, const dravkit::sequence::Sequence& before,
                      std::string& description)>
        stretchAnimations;
    int64_t markIn = -1;
    int64_t markOut = -1;
    std::string destinationTrackId;
    std::function<std::string(const std::string& itemId, const std::string& key, const std::string& value,
                              const char* why, bool merge)>
        cadrellSet;
    std::function<std::string(const std::string& trackId, const char* why)> addFxClip;
    std::function<std::string(const std::string& trackId, const char* why)> closeGaps;
    std::function<std::string(const std::string& itemId, const char* why)> addFxClipFor;
    std::function<void(const std::string& itemId)> showCadrellSettings;
    std::function<std::string(const char* why)> toggleClipMute;
    std::function<std::string(const char* why)> attachDetachAudio;
    std::function<std::string()> attachDetachLabel;
    std::function<std::string(const char* why)> toggleClipsOn;
    std::function<std::string(const std::string& itemId, const char* why)> selectInPool;
    std::function<std::string(bool ripple)> removeSelected;
    std::function<std::string(const std::string& groupId, bool newGroup, const char* why)> groupItems;
    std::function<void(const std::string& itemId, const char* why)> openTimelineOf;
    std::function<void(const FxOwner& owner, const char* why)> showEffectsOf;
    std::function<std::string()> muteLabel;
    const std::set<std::string>* offlineFiles = nullptr;
    std::function<void(const std::string& itemId, const char* why)> relinkItem;
    std::function<int(const std::string& path, double seconds, bool tile, int& width, int& height)> cachedPreview;
    // Asked after the frame; the action runs on yes with a fresh record.
    std::function<void(const std::string& question, const std::string& detail, const std::string& button,
                       std::function<void(TimelineFrame&)> action)>
        confirm;
};

}  // namespace quor
