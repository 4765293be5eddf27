#pragma once
// The plain records of the edit model. Every record is a value: copying one
// copies everything below it, and none points back to its owner. The one
// shared member is a Motion Graphics clip's composition text.

#include "dravkit/sequence/json.h"
#include "dravkit/sequence/stamped_list.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dravkit::sequence {

enum class ItemKind : int32_t { clip = 0, cadrell = 1, title = 2, lottie = 3, subtitle = 4, fxregion = 5, generate = 6 };

enum class AnimParam : int32_t { gainDb = 0, scale = 1, x = 2, y = 3, rotationDeg = 4, opacity = 5 };

struct Rate {
    int64_t num = 25;
    int64_t den = 1;
};

struct Keyframe {
    int64_t frame = 0;
    double value = 0;
};

using KeyChannel = std::vector<Keyframe>;
using KeyframeMap = std::map<std::string, KeyChannel>;
using AnimChannels = std::array<KeyChannel, 6>;
using ValueMap = std::map<std::string, std::vector<double>>;

struct MediaRef {
    std::string path;
    std::string relative;
};

struct Transform {
    double scale = 1.0;
    double x = 0;
    double y = 0;
    double rotationDeg = 0;
    bool flipH = false;
    bool flipV = false;
};

// Scale 1, no offset, no rotation, no flip; a NaN anywhere is not the identity.
bool isIdentity(const Transform& t);

struct Marker {
    int64_t frame = 0;
    int64_t duration = 0;
    std::string name;
    std::string note;
    std::string keyword;
    std::string color = "Blue";
    Json extra;
};

struct NativeEffect {
    std::string uid;
    std::string effect;
    bool enabled = true;
    ValueMap values;
    KeyframeMap keyframes;
};

struct MasterOutput {
    double opacity = 1.0;
    Transform transform;
    Json grade;
    Json effects;
    double volumeDb = 0;
    double pan = 0;
    bool mute = false;
    Json audioEffects;
    std::vector<NativeEffect> nativeEffects;
    std::vector<std::string> fxOrder;
    KeyframeMap keyframes;
};

// Volume 0, pan 0, not muted, no audio effects and no volume or pan keys.
bool isNeutralAudio(const MasterOutput& m);

struct BeatInfo {
    std::array<double, 2> range{0, 0};
    double bpm = 0;
    int32_t downbeatPhase = 0;
    int32_t beatsPerBar = 4;
    std::vector<double> times;

    bool known() const { return !times.empty() || bpm > 0; }
};

struct ClipPart {
    MediaRef source;
    std::string timeline;
    bool picture = true;
    bool sound = true;
    bool soundApart = false;
    int64_t in = 0;
    int64_t tail = 0;
    double speed = 1.0;
    bool reverse = false;
    bool keepPitch = true;
    Transform transform;
    std::string fit = "movie";
    double desqueeze = 1.0;
    double opacity = 1.0;
    std::string blend = "normal";
    double gainDb = 0;
    double pan = 0;
    int64_t fadeIn = 0;
    int64_t fadeOut = 0;
    Json color;
    Json effects;
    Json audioEffects;
    std::vector<NativeEffect> nativeEffects;
    std::vector<std::string> fxOrder;
    BeatInfo beats;
    bool beatSource = false;
    double beatDivision = 1.0;
    std::string inputSpace;
    std::string inputLut;
    AnimChannels keyframes;

    // Signed count of media frames that n timeline frames cover.
    int64_t mediaFrames(int64_t n) const;
};

struct TextStyle {
    std::string font = "Avenir";
    std::string weight = "medium";
    double size = 6.0;
    std::string color = "#FFFFFF";
    double outline = 0.25;
    std::string outlineColor = "#000000";
    bool box = false;
    std::string boxColor = "#000000";
    double boxOpacity = 0.6;
    std::string align = "center";
    double position = 7.0;
    double margin = 10.0;
    Json extra;

    bool operator==(const TextStyle& other) const;
};

struct CadrellPart {
    std::string audioRef;
    double leadInSec = 0;
    std::string sourceGroup;
    Json settings;
};

struct TitleData {
    std::string templateName;  // "template" in the file
    Json params;
    Json keyframes;
};

struct LottiePart {
    MediaRef file;
    Json params;
    bool loop = true;
    std::array<int64_t, 2> segment{0, -1};
    std::shared_ptr<const std::string> animation;
};

struct SubtitlePart {
    std::string text;
    TextStyle style;
    std::array<int64_t, 2> cueMs{-1, -1};
};

struct FxPart {
    Json effects;
    std::string transition;
    Json transitionParams;
    bool hasSourceSec = false;
    std::array<double, 2> sourceSec{0, 0};
};

struct GeneratePart {
    std::string provider;
    std::string model;
    std::string prompt;
    int64_t seed = 0;
    MediaRef from;
    MediaRef result;
    Json params;
};

struct Item {
    std::string id;
    ItemKind kind = ItemKind::clip;
    int64_t start = 0;
    int64_t duration = 0;
    bool enabled = true;
    std::string name;
    std::string link;
    std::string color;
    std::string group;
    std::vector<std::string> flags;
    std::vector<Marker> markers;
    ClipPart clip;
    CadrellPart cadrell;
    TitleData title;
    LottiePart lottie;
    SubtitlePart subtitle;
    FxPart fx;
    GeneratePart generate;
    Json extra;

    double sourceTimeAt(double t) const;
    int64_t sourceFrameAt(int64_t f) const;
    double sourceSecondsAt(double seconds, const Rate& rate) const;
    void sourceSpan(int64_t& first, int64_t& end) const;
    double timelineFrameOf(double m) const;
    // Whether the item shows a picture: a clip when its media has one;
    // Auto Cadrell items, titles, Motion Graphics and AI prompt clips always;
    // subtitles and effect regions never.
    bool pictureKind() const;
    void extendLimits(int64_t mediaLength, int64_t& left, int64_t& right) const;
};

struct Track {
    std::string id;
    bool compound = false;
    std::string name;
    bool enabled = true;
    bool locked = false;
    bool autoSelect = true;
    bool solo = false;
    bool mute = false;
    double volumeDb = 0;
    double pan = 0;
    int32_t height = 0;
    bool burn = false;
    double opacity = 1.0;
    std::string blend = "normal";
    Transform transform;
    Json grade;
    Json effects;
    Json audioEffects;
    std::vector<NativeEffect> nativeEffects;
    std::vector<std::string> fxOrder;
    KeyframeMap keyframes;
    // Stamped, so that what keeps texts of the items knows which tracks changed.
    StampedList<Item> items;
    Json extra;

    // The stored row height in points; 58 when none is stored.
    float baseHeight() const { return height >= 1 ? float(height) : 58.0f; }
};

struct TimelineGroup {
    std::string id;
    std::string name;
    int32_t color = 0;
    std::vector<std::string> members;
    Json settings;
};

struct SourceGroup {
    std::string id;
    std::string name;
    std::string color;
    double opacity = 1.0;
    std::string blend = "normal";
    Json effects;
    std::vector<NativeEffect> nativeEffects;
    double volumeDb = 0;
    double pan = 0;
    Json audioEffects;
    KeyframeMap keyframes;
};

struct MediaRenders {
    std::string path;
    std::string mtime;
    int64_t size = -1;
};

struct MusicInfo {
    std::string status;
    std::string source;
    std::string licenseURL;
    std::string reason;
    std::string attribution;
};

struct MediaEntry {
    MediaRef source;
    bool rejected = false;
    GeneratePart generated;
    int64_t size = -1;
    double duration = -1;
    std::string mtime;
    MediaRenders renders;
    MusicInfo music;
    std::string bookmark;
};

struct StabilizationEntry {
    MediaRef source;
    Json settings;
};

struct SourceRange {
    MediaRef source;
    int64_t in = 0;
    int64_t out = 0;
};

struct FxPreset {
    std::string id;
    std::string name;
    std::string effect;
    ValueMap values;
    std::map<std::string, std::vector<std::pair<double, double>>> keyframes;
};

struct Bookmark {
    std::string path;
    std::string data;
};

struct Sequence {
    std::string name;
    int32_t width = 1920;
    int32_t height = 1080;
    Rate rate;
    int64_t startTimecode = 0;
    std::string workingSpace;
    std::string outputSpace;
    std::string toneMap;
    std::vector<Track> tracks;
    MasterOutput master;
    std::vector<Marker> markers;
    std::vector<TimelineGroup> groups;
    std::vector<SourceGroup> sourceGroups;
    std::vector<MediaEntry> media;
    std::vector<StabilizationEntry> stabilization;
    std::vector<SourceRange> ranges;
    std::vector<FxPreset> fxPresets;
    std::vector<Bookmark> bookmarks;
    Json state;
    Json extra;
    // Not stored in files: the highest item number that the project's other
    // timelines use, so that new ids stay unique across the project.
    int64_t itemNumberFloor = 0;

    Item* findItem(const std::string& id);
    const Item* findItem(const std::string& id) const;
    Track* findTrack(const std::string& id);
    const Track* findTrack(const std::string& id) const;
    // The first track holding an item with that id.
    Track* trackOfItem(const std::string& id);
    const Track* trackOfItem(const std::string& id) const;
    int64_t endFrame() const;
    // The items of the same track that end where it starts (`before`) and
    // start where it ends (`after`); the last one in track order wins.
    void neighboursOf(const Item& item, std::string& before, std::string& after) const;
    // The first clip group of sourceGroups with that id; null for an empty id.
    SourceGroup* findGroup(const std::string& id);
    const SourceGroup* findGroup(const std::string& id) const;
    int64_t highestItemNumber() const;
    std::string newItemId() const;
    std::string newTrackId() const;
    // The path joins the media list unless an entry, resolved against the
    // project's folder, already names it.
    void addMedia(const std::string& path, const std::string& projectPath);

    std::string trackLabel(const Track& track) const;
    std::string trackName(const Track& track) const;
    std::string trackTitle(const Track& track) const;
    bool setTrackName(const std::string& trackId, const std::string& name);

    std::vector<std::string> nestedTimelineIds() const;

    SourceRange* findRange(const std::string& path, const std::string& folder);
    bool setRange(const std::string& path, const std::string& folder, int64_t in, int64_t out);
};

struct Project {
    struct Timeline {
        std::string id;
        Sequence sequence;
    };
    std::vector<Timeline> timelines;
    std::string open;
    std::string cloudId;

    Timeline* find(const std::string& id);
    const Timeline* find(const std::string& id) const;
};

// Ids, names and kinds.
int64_t idNumber(const std::string& id, char letter);
const char* itemKindName(ItemKind kind);
bool parseItemKind(const std::string& word, ItemKind& out);

// Nesting of timelines inside timelines.
std::string nestingCycle(const Project& project);
std::vector<std::string> reachableTimelines(const std::string& rootId,
                                            const std::function<const Sequence*(const std::string&)>& lookup);

// Speed and time mapping of clips.
double signedSpeed(const ClipPart& clip);
bool isRetimed(const ClipPart& clip);
std::string speedLabel(const ClipPart& clip);
Rate rateFromFps(double fps);

// Title and Motion Graphics members kept in the clip part.
void writeClipTail(Json& object, const ClipPart& clip);
void readClipTail(const Json& object, ClipPart& clip);

}  // namespace dravkit::sequence
